#include "audio/Id3.h"
#include "base/Utf8.h"

#include <algorithm>
#include <cstring>

namespace audio {

namespace {

// 2.2's three-letter ids of the frames the Sound object names.
constexpr const char* kV22[][2] = {
    {"TT2", "TIT2"}, {"TP1", "TPE1"}, {"TAL", "TALB"}, {"TYE", "TYER"},
    {"COM", "COMM"}, {"TCO", "TCON"}, {"TRK", "TRCK"},
};
// The Sound object's names for frame ids.
constexpr const char* kNames[][2] = {
    {"TIT2", "songname"}, {"TPE1", "artist"}, {"TALB", "album"}, {"TYER", "year"},
    {"COMM", "comment"}, {"TCON", "genre"}, {"TRCK", "track"},
};

// A text in one of ID3v2's encodings (0 Latin-1, 1 UTF-16 with BOM,
// 2 UTF-16BE, 3 UTF-8), up to its first terminator.
std::string decodeText(uint8_t encoding, const uint8_t* p, size_t n)
{
    std::string out;
    if (encoding == 1 || encoding == 2) {
        bool bigEndian = encoding == 2;
        size_t i = 0;
        if (encoding == 1 && n >= 2) {
            if (p[0] == 0xFF && p[1] == 0xFE) {
                bigEndian = false;
                i = 2;
            } else if (p[0] == 0xFE && p[1] == 0xFF) {
                bigEndian = true;
                i = 2;
            }
        }
        for (; i + 1 < n; i += 2) {
            uint32_t u = bigEndian ? (p[i] << 8 | p[i + 1]) : (p[i + 1] << 8 | p[i]);
            if (u == 0)
                break;
            if (u >= 0xD800 && u < 0xDC00 && i + 3 < n) {
                const uint32_t lo = bigEndian ? (p[i + 2] << 8 | p[i + 3]) : (p[i + 3] << 8 | p[i + 2]);
                if (lo >= 0xDC00 && lo < 0xE000) {
                    u = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
                    i += 2;
                }
            }
            base::appendUtf8(out, u);
        }
        return out;
    }
    for (size_t i = 0; i < n && p[i] != 0; ++i) {
        if (encoding == 3)
            out += char(p[i]);
        else
            base::appendUtf8(out, p[i]);
    }
    return out;
}

// A Latin-1 field of ID3v1, its trailing blanks and zeros dropped.
std::string v1Field(const uint8_t* p, size_t n)
{
    while (n > 0 && (p[n - 1] == 0 || p[n - 1] == ' '))
        --n;
    return decodeText(0, p, n);
}

uint32_t syncsafe(const uint8_t* p) { return uint32_t(p[0] & 0x7F) << 21 | uint32_t(p[1] & 0x7F) << 14 | uint32_t(p[2] & 0x7F) << 7 | (p[3] & 0x7F); }
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void readV2(std::span<const uint8_t> file, Id3Tags& tags)
{
    if (file.size() < 10 || std::memcmp(file.data(), "ID3", 3) != 0)
        return;
    const uint8_t version = file[3];
    const uint8_t flags = file[5];
    const size_t size = std::min<size_t>(syncsafe(file.data() + 6), file.size() - 10);
    if (version < 2 || version > 4 || (flags & 0x80)) // unsynchronised tags are left alone
        return;
    const uint8_t* p = file.data() + 10;
    size_t at = 0;
    if ((flags & 0x40) && version >= 3 && size >= 4) { // an extended header comes first
        const size_t ext = version == 4 ? syncsafe(p) : be32(p) + 4;
        at = std::min(size, ext);
    }
    const size_t header = version == 2 ? 6 : 10;
    while (at + header <= size) {
        std::string id(reinterpret_cast<const char*>(p + at), version == 2 ? 3 : 4);
        if (id[0] == 0)
            break; // padding
        size_t len = version == 2 ? (size_t(p[at + 3]) << 16 | size_t(p[at + 4]) << 8 | p[at + 5])
                     : version == 4 ? syncsafe(p + at + 4) : be32(p + at + 4);
        at += header;
        if (len > size - at)
            break;
        if (version == 2) {
            std::string mapped;
            for (const auto& m : kV22)
                if (id == m[0])
                    mapped = m[1];
            id = mapped;
        }
        const uint8_t* body = p + at;
        if (!id.empty() && len >= 1 && (id[0] == 'T' || id == "COMM")) {
            const uint8_t enc = body[0];
            const uint8_t* text = body + 1;
            size_t textLen = len - 1;
            if (id == "COMM") {
                // Language (3 bytes), a description ending in a terminator, then the text.
                if (textLen < 3)
                    textLen = 0;
                else {
                    text += 3;
                    textLen -= 3;
                    const size_t unit = (enc == 1 || enc == 2) ? 2 : 1;
                    size_t i = 0;
                    while (i + unit <= textLen && !(text[i] == 0 && (unit == 1 || text[i + 1] == 0)))
                        i += unit;
                    i = std::min(textLen, i + unit);
                    text += i;
                    textLen -= i;
                }
            }
            std::string value = decodeText(enc, text, textLen);
            for (const auto& n : kNames)
                if (id == n[0])
                    tags.set(n[1], value);
            tags.set(id, std::move(value), id == "COMM");
        }
        at += len;
    }
}

void readV1(std::span<const uint8_t> file, Id3Tags& tags)
{
    if (file.size() < 128)
        return;
    const uint8_t* t = file.data() + file.size() - 128;
    if (std::memcmp(t, "TAG", 3) != 0)
        return;
    auto put = [&](const char* name, std::string value) {
        if (!value.empty() && !tags.find(name))
            tags.set(name, std::move(value));
    };
    put("songname", v1Field(t + 3, 30));
    put("artist", v1Field(t + 33, 30));
    put("album", v1Field(t + 63, 30));
    put("year", v1Field(t + 93, 4));
    // ID3v1.1: a zero byte before the last comment byte makes that byte the track.
    const bool hasTrack = t[125] == 0 && t[126] != 0;
    put("comment", v1Field(t + 97, hasTrack ? 28 : 30));
    if (hasTrack)
        put("track", std::to_string(t[126]));
    if (t[127] != 255)
        put("genre", std::to_string(t[127]));
}

} // namespace

void Id3Tags::set(const std::string& key, std::string value, bool append)
{
    if (auto it = m_index.find(key); it != m_index.end()) {
        Field& f = fields[it->second];
        if (append)
            f.values.push_back(std::move(value));
        else
            f.values.assign(1, std::move(value));
        return;
    }
    m_index.emplace(key, fields.size());
    fields.push_back(Field{key, {std::move(value)}});
}

Id3Tags readId3(std::span<const uint8_t> file)
{
    Id3Tags tags;
    readV2(file, tags);
    readV1(file, tags);
    return tags;
}

} // namespace audio
