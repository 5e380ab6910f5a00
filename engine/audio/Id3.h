#pragma once
// The ID3 tags of an MP3 file, as the Sound object's `id3` property shows them.

#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace audio {

// Text frames of an ID3v2 tag (2.2, 2.3 or 2.4) at the front of the file
// and the fields of an ID3v1 tag at its end, all as UTF-8. Keys are the
// four-letter frame ids ("TIT2", "TPE1", "COMM", ...; 2.2's three-letter ids
// are mapped to them) and the Sound object's own names, filled from
// either tag version: songname, artist, album, year, comment, genre, track.
// ID3v2 wins where both say something. Read from untrusted bytes: every
// size is checked against what is there.
struct Id3Tags {
    std::map<std::string, std::string> fields;

    bool empty() const { return fields.empty(); }
    const std::string* find(const std::string& key) const
    {
        auto it = fields.find(key);
        return it == fields.end() ? nullptr : &it->second;
    }
};

Id3Tags readId3(std::span<const uint8_t> file);

} // namespace audio
