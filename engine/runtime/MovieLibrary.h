#pragma once
// The character dictionary of one loaded movie: every DefineXxx record by
// character id, the timelines of its sprites and of its main timeline, its
// export names and its header facts. Built once per loaded movie by
// MovieLibrary::fromMovie; immutable afterwards except for the caches of
// converted shapes and decoded bitmaps, which fill on first use (UI thread
// only). Display objects hold a shared_ptr to their library, so a level that
// is replaced stays valid while its objects are still referenced.

#include "runtime/Timeline.h"
#include "swf/Movie.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gfx {
class Shape;
class Bitmap;
} // namespace gfx

namespace rt {

class MovieFonts;

enum class CharacterKind : uint8_t { Shape, MorphShape, Bitmap, Font, Text, EditText, Sprite, Button, Sound, Video, BinaryData };

struct Character {
    CharacterKind kind = CharacterKind::Shape;
    uint16_t id = 0;
    const swf::Tag* tag = nullptr;        // the defining tag
    std::unique_ptr<TimelineDef> timeline; // sprites only
    std::string exportName;               // empty when not exported

    // Button extras gathered from later tags.
    const swf::DefineButtonCxform* buttonCxform = nullptr;
    const swf::DefineButtonSound* buttonSound = nullptr;
    // Sprites (and buttons): the scale-9 grid of DefineScalingGrid, or null.
    const swf::DefineScalingGrid* scalingGrid = nullptr;
    // Texts: the anti-aliasing settings of CSMTextSettings, or null.
    const swf::CSMTextSettings* textSettings = nullptr;
    // Font extras.
    const swf::FontInfo* fontInfo = nullptr;

    // Caches filled by the drawing side on first use.
    mutable std::shared_ptr<const gfx::Shape> shapeCache;
    mutable std::shared_ptr<const gfx::Bitmap> bitmapCache;
    mutable bool bitmapFailed = false; // decoding failed once: do not retry each frame

    template <typename T> const T* as() const { return tag ? tag->as<T>() : nullptr; }
};

class MovieLibrary {
public:
    // Takes the parsed movie; url is where it came from (its folder resolves
    // relative loads; its query string is not part of it).
    static std::shared_ptr<MovieLibrary> fromMovie(std::shared_ptr<const swf::Movie> movie, std::string url);

    const Character* character(uint16_t id) const;
    // The character exported under name (ExportAssets), compared without case
    // as AVM1 does, or null.
    const Character* exported(const std::string& name) const;

    const TimelineDef& rootTimeline() const { return m_root; }
    const swf::Movie& movie() const { return *m_movie; }
    const std::string& url() const { return m_url; }
    // Bytes of the file as it arrived (compressed or not); the header's
    // length when the file itself was not seen.
    uint64_t fileSize() const { return m_fileSize ? m_fileSize : m_movie->header.fileLength; }
    void setFileSize(uint64_t bytes) { m_fileSize = bytes; }
    // Made to show a loaded image file (JPEG, PNG, GIF), not a movie: it has
    // no SWF version of its own to report.
    bool isImage() const { return m_isImage; }
    void setImage(bool image) { m_isImage = image; }
    // What an empty stand-in holds the place of: content a script unloaded,
    // or a load that found no file or nothing it could show. A clip holding
    // either reports no frames to scripts.
    enum class Stand : uint8_t { None, Unloaded, FailedLoad };
    Stand stand() const { return m_stand; }
    void setStand(Stand s) { m_stand = s; }
    uint8_t swfVersion() const { return m_movie->header.version; }
    double frameRate() const; // frames a second; 0 in the header means as fast as possible, we use 12... see cpp
    const swf::Rect& stageRect() const { return m_movie->header.frameSize; } // twips
    // SetBackgroundColor of the movie; white when none.
    swf::RGBA backgroundColor() const { return m_background; }
    bool hasBackgroundColor() const { return m_hasBackground; }
    const swf::JPEGTables* jpegTables() const { return m_jpegTables; }

    // Tag names the runtime reads but does not act on, each once, for
    // `vellumo-cli info` and for logs.
    const std::vector<std::string>& unsupportedTags() const { return m_unsupported; }

    // The movie's fonts for text drawing (made on first use).
    MovieFonts& fonts() const;

    MovieLibrary();
    ~MovieLibrary();

private:
    std::shared_ptr<const swf::Movie> m_movie;
    std::string m_url;
    uint64_t m_fileSize = 0;
    bool m_isImage = false;
    Stand m_stand = Stand::None;
    std::map<uint16_t, Character> m_characters;
    std::map<std::string, uint16_t> m_exports; // lower-case name -> id
    TimelineDef m_root;
    swf::RGBA m_background{255, 255, 255, 255};
    bool m_hasBackground = false;
    const swf::JPEGTables* m_jpegTables = nullptr;
    std::vector<std::string> m_unsupported;
    mutable std::unique_ptr<MovieFonts> m_fonts;

    void addDefinitions(std::span<const swf::Tag> tags, int depth);
};

} // namespace rt
