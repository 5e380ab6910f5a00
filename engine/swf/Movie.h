#pragma once
// A parsed SWF movie: its header and its tag list, each tag a typed record
// (Tags.h) or, for codes nobody parses, its raw bytes. parseMovie() reads a
// whole file of any container (FWS, CWS, ZWS); writeMovie() turns a Movie
// back into file bytes. Both are pure functions of their input: callable from
// any thread, no global state.

#include "base/Error.h"
#include "swf/TagCodes.h"
#include "swf/Tags.h"
#include "swf/Types.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace swf {

// A tag is as big as the largest record its variant holds inline. Records
// larger than this (morph shapes, PlaceObject3, DefineButtonSound: large and
// rare) are kept out of line, so the tag list of a movie, most of it frames,
// placements and shapes, is a third smaller.
inline constexpr size_t kInlineRecordBytes = 192;

// A record of the tag variant kept behind a pointer. Copies are deep; a
// moved-from one holds nothing and may only be destroyed or assigned.
template <typename T> class OutOfLine {
public:
    OutOfLine() : m_record(std::make_unique<T>()) {}
    explicit OutOfLine(T record) : m_record(std::make_unique<T>(std::move(record))) {}
    OutOfLine(const OutOfLine& o) : m_record(std::make_unique<T>(*o.m_record)) {}
    OutOfLine(OutOfLine&&) noexcept = default;
    OutOfLine& operator=(const OutOfLine& o)
    {
        m_record = std::make_unique<T>(*o.m_record);
        return *this;
    }
    OutOfLine& operator=(OutOfLine&&) noexcept = default;

    T& get() { return *m_record; }
    const T& get() const { return *m_record; }
    bool operator==(const OutOfLine& o) const { return get() == o.get(); }

private:
    std::unique_ptr<T> m_record;
};

template <typename T> inline constexpr bool kStoredOutOfLine = sizeof(T) > kInlineRecordBytes;
// How the tag variant holds a record of type T.
template <typename T> using StoredRecord = std::conditional_t<kStoredOutOfLine<T>, OutOfLine<T>, T>;

#define VELLUMO_SWF_TAG_ALTERNATIVE(code, name, version) , StoredRecord<name>
using TagBody = std::variant<UnknownTag VELLUMO_SWF_TAGS(VELLUMO_SWF_TAG_ALTERNATIVE)>;
#undef VELLUMO_SWF_TAG_ALTERNATIVE

// The record a tag body alternative holds, wherever it is stored.
template <typename T> T& recordOf(T& stored) { return stored; }
template <typename T> const T& recordOf(const T& stored) { return stored; }
template <typename T> T& recordOf(OutOfLine<T>& stored) { return stored.get(); }
template <typename T> const T& recordOf(const OutOfLine<T>& stored) { return stored.get(); }

// std::visit over a tag body that hands the visitor the record itself
// (DefineMorphShape&, not its out-of-line holder). Visit tag bodies with this.
template <typename F> decltype(auto) visitRecord(F&& f, TagBody& body)
{
    return std::visit([&](auto& stored) -> decltype(auto) { return f(recordOf(stored)); }, body);
}
template <typename F> decltype(auto) visitRecord(F&& f, const TagBody& body)
{
    return std::visit([&](const auto& stored) -> decltype(auto) { return f(recordOf(stored)); }, body);
}

// The record of type T in a tag body, or nullptr (std::get_if for records).
template <typename T> T* recordIf(TagBody& body)
{
    auto* stored = std::get_if<StoredRecord<T>>(&body);
    return stored ? &recordOf(*stored) : nullptr;
}
template <typename T> const T* recordIf(const TagBody& body)
{
    auto* stored = std::get_if<StoredRecord<T>>(&body);
    return stored ? &recordOf(*stored) : nullptr;
}

struct Tag {
    // Not an aggregate: a new tag builds its empty body and nothing else
    // (value-initialising would first zero the whole record).
    Tag() {}
    // A tag whose body starts out as an empty record of the alternative S.
    template <typename S> explicit Tag(std::in_place_type_t<S> alternative) : body(alternative) {}

    uint16_t code = 0;   // the tag code as stored (also for unknown tags)
    uint32_t offset = 0; // byte offset of the tag header in the uncompressed file
    uint32_t length = 0; // body length in the file it was read from (0 for built tags)
    TagBody body;

    template <typename T> const T* as() const { return recordIf<T>(body); }
    template <typename T> T* as() { return recordIf<T>(body); }
    bool isUnknown() const { return std::holds_alternative<UnknownTag>(body); }
    // Record and code agree; the offset is where the tag happened to be.
    bool operator==(const Tag& o) const { return code == o.code && body == o.body; }

    // A tag holding `record`, its code taken from the record's type.
    template <typename T> static Tag of(T record);
};

enum class Compression : uint8_t { None, Zlib, Lzma }; // FWS, CWS, ZWS

// 8-bit strings of SWF 1-5 movies have no declared encoding.
enum class CodePage : uint8_t { Windows1252, Windows1251 };

struct Header {
    Compression compression = Compression::None;
    uint8_t version = 10;
    uint32_t fileLength = 0;  // uncompressed length the header states, header included
    Rect frameSize;           // twips
    uint16_t frameRate = 0;   // 8.8 frames a second
    uint16_t frameCount = 0;
    bool operator==(const Header&) const = default;

    double frameRateFps() const { return frameRate / 256.0; }
    int widthPixels() const { return int(frameSize.width() / 20); }
    int heightPixels() const { return int(frameSize.height() / 20); }
};

struct Movie {
    Header header;
    std::vector<Tag> tags;            // the main timeline, normally ending with End
    std::vector<base::Error> warnings; // what lenient parsing skipped or cut short
    // Where parseMovie() put the records' small lists (see RecordVector); the
    // tags are destroyed before it. A copy of a movie lives on the heap and
    // needs none.
    std::unique_ptr<base::Arena> arena;

    Movie() = default;
    Movie(const Movie& o) : header(o.header), tags(o.tags), warnings(o.warnings) {}
    Movie(Movie&&) noexcept = default;
    // Members are assigned in order, so the old tags go before the old arena.
    Movie& operator=(Movie&&) noexcept = default;
    Movie& operator=(const Movie& o)
    {
        // Copied element by element, the new records could land in the arena
        // about to be dropped; a fresh copy lands on the heap.
        if (this != &o)
            *this = Movie(o);
        return *this;
    }
    ~Movie() { tags.clear(); }
};

struct ParseOptions {
    CodePage codePage = CodePage::Windows1252;
    // Lenient parsing keeps a tag that does not decode as an UnknownTag and
    // stops quietly at a cut-off tag list, noting both in Movie::warnings; the
    // runtime plays what there is. Strict parsing fails on the first fault.
    bool lenient = false;
    // Largest uncompressed movie accepted, in bytes, whatever the header claims.
    size_t maxUncompressedSize = size_t(512) << 20;
    // Sprites nest only once in real movies; deeper nesting is refused.
    int maxSpriteDepth = 8;
    // Shape records (edges and style changes) decoded in the whole movie, glyphs
    // included; an edge costs 20 bytes and a style change 36, so this bounds
    // what a hostile movie of nothing but tiny edges can make the parser
    // allocate. Real movies stay far below it.
    size_t maxShapeRecords = size_t(16) << 20;
};

struct WriteOptions {
    CodePage codePage = CodePage::Windows1252;
    // Compression of the output; std::nullopt keeps the movie header's.
    std::optional<Compression> compression;
    int zlibLevel = 9; // 0..9; LZMA uses its default preset
};

base::Expected<Movie> parseMovie(std::span<const uint8_t> file, const ParseOptions& options = {});

// Reads the tag list of an uncompressed body (after the frame-size, rate and count
// fields), e.g. to parse a sprite's or a whole movie's tags again. `baseOffset`
// is the body's offset in the file, for messages and Tag::offset.
base::Expected<std::vector<Tag>> parseTags(std::span<const uint8_t> body, uint8_t version, int64_t baseOffset,
                                           const ParseOptions& options = {});

// Decodes one tag body into its record, as parseMovie does.
base::Expected<TagBody> parseTagBody(uint16_t code, std::span<const uint8_t> body, uint8_t version,
                                     int64_t bodyOffset, const ParseOptions& options = {});

base::Expected<std::vector<uint8_t>> writeMovie(const Movie& movie, const WriteOptions& options = {});

// The body bytes of one tag (without its tag header), as writeMovie writes it.
base::Expected<std::vector<uint8_t>> writeTagBody(const Tag& tag, uint8_t version, CodePage codePage = CodePage::Windows1252);

// --- helpers -----------------------------------------------------------------

enum class ImageFormat : uint8_t { Unknown, Jpeg, Png, Gif };
// The kind of image in DefineBitsJPEG2/3/4 data, by its first bytes.
ImageFormat imageFormatOf(std::span<const uint8_t> data);

// Number of ShowFrame tags in a tag list (the frames it really has).
int countFrames(const std::vector<Tag>& tags);

// The record-type to tag-code map behind Tag::of.
template <typename T> struct TagCodeOf;
#define VELLUMO_SWF_TAG_CODE_OF(code_, name, version) \
    template <> struct TagCodeOf<name> { static constexpr uint16_t code = code_; };
VELLUMO_SWF_TAGS(VELLUMO_SWF_TAG_CODE_OF)
#undef VELLUMO_SWF_TAG_CODE_OF

inline bool DefineSprite::operator==(const DefineSprite& o) const
{
    return spriteId == o.spriteId && frameCount == o.frameCount && tags == o.tags;
}

template <typename T> Tag Tag::of(T record)
{
    Tag t;
    t.code = TagCodeOf<T>::code;
    t.body = StoredRecord<T>(std::move(record));
    return t;
}

} // namespace swf
