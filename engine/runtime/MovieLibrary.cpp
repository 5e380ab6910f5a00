#include "runtime/MovieLibrary.h"

#include "runtime/MovieFonts.h"

#include <cctype>
#include <set>

namespace rt {

namespace {

std::string lowerAscii(std::string s)
{
    for (auto& c : s)
        c = char(std::tolower(uint8_t(c)));
    return s;
}

} // namespace

std::shared_ptr<MovieLibrary> MovieLibrary::fromMovie(std::shared_ptr<const swf::Movie> movie, std::string url)
{
    auto lib = std::make_shared<MovieLibrary>();
    lib->m_movie = std::move(movie);
    lib->m_url = std::move(url);
    lib->addDefinitions(lib->m_movie->tags, 0);
    lib->m_root = buildTimeline(lib->m_movie->tags, lib->m_movie->header.frameCount);
    return lib;
}

MovieLibrary::MovieLibrary() = default;
MovieLibrary::~MovieLibrary() = default;

MovieFonts& MovieLibrary::fonts() const
{
    if (!m_fonts)
        m_fonts = std::make_unique<MovieFonts>(*this);
    return *m_fonts;
}

const Character* MovieLibrary::character(uint16_t id) const
{
    auto it = m_characters.find(id);
    return it == m_characters.end() ? nullptr : &it->second;
}

const Character* MovieLibrary::exported(const std::string& name) const
{
    auto it = m_exports.find(lowerAscii(name));
    return it == m_exports.end() ? nullptr : character(it->second);
}

double MovieLibrary::frameRate() const
{
    // A rate of 0 asks for "as fast as possible"; Flash Player then runs at
    // its top rate. We cap such movies at 120 frames a second.
    double fps = m_movie->header.frameRateFps();
    return fps <= 0.01 ? 120.0 : std::min(fps, 120.0);
}

void MovieLibrary::addDefinitions(std::span<const swf::Tag> tags, int depth)
{
    std::set<std::string> unsupported(m_unsupported.begin(), m_unsupported.end());
    auto define = [&](uint16_t id, CharacterKind kind, const swf::Tag& tag) -> Character& {
        // A second definition of an id is ignored, as Flash does.
        auto [it, inserted] = m_characters.try_emplace(id);
        if (inserted) {
            it->second.kind = kind;
            it->second.id = id;
            it->second.tag = &tag;
        }
        return it->second;
    };
    auto note = [&](uint16_t code) {
        const char* known = swf::tagName(code);
        std::string n = known ? known : "tag " + std::to_string(code);
        if (unsupported.insert(n).second)
            m_unsupported.push_back(n);
    };

    for (const swf::Tag& tag : tags) {
        swf::visitRecord(
            [&](const auto& r) {
                using T = std::decay_t<decltype(r)>;
                if constexpr (std::is_base_of_v<swf::ShapeDefinition, T>) {
                    define(r.shapeId, CharacterKind::Shape, tag);
                } else if constexpr (std::is_base_of_v<swf::MorphShapeDefinition, T>) {
                    define(r.characterId, CharacterKind::MorphShape, tag);
                } else if constexpr (std::is_same_v<T, swf::DefineBits> || std::is_same_v<T, swf::DefineBitsJPEG2>
                                     || std::is_same_v<T, swf::DefineBitsJPEG3> || std::is_same_v<T, swf::DefineBitsJPEG4>
                                     || std::is_base_of_v<swf::LosslessBitmap, T>) {
                    define(r.characterId, CharacterKind::Bitmap, tag);
                } else if constexpr (std::is_same_v<T, swf::JPEGTables>) {
                    if (!m_jpegTables)
                        m_jpegTables = &r;
                } else if constexpr (std::is_same_v<T, swf::DefineFont> || std::is_base_of_v<swf::FontDefinition, T>
                                     || std::is_same_v<T, swf::DefineFont4>) {
                    define(r.fontId, CharacterKind::Font, tag);
                } else if constexpr (std::is_base_of_v<swf::FontInfo, T>) {
                    if (auto it = m_characters.find(r.fontId); it != m_characters.end())
                        it->second.fontInfo = &r;
                } else if constexpr (std::is_base_of_v<swf::TextDefinition, T>) {
                    define(r.characterId, CharacterKind::Text, tag);
                } else if constexpr (std::is_same_v<T, swf::DefineEditText>) {
                    define(r.characterId, CharacterKind::EditText, tag);
                } else if constexpr (std::is_same_v<T, swf::DefineSprite>) {
                    Character& c = define(r.spriteId, CharacterKind::Sprite, tag);
                    if (!c.timeline) {
                        c.timeline = std::make_unique<TimelineDef>(buildTimeline(r.tags, r.frameCount));
                        // Sprites hold only control tags, but lenient movies put
                        // definitions there too; pick them up.
                        if (depth < 8)
                            addDefinitions(r.tags, depth + 1);
                    }
                } else if constexpr (std::is_same_v<T, swf::DefineButton> || std::is_same_v<T, swf::DefineButton2>) {
                    define(r.buttonId, CharacterKind::Button, tag);
                } else if constexpr (std::is_same_v<T, swf::DefineButtonCxform>) {
                    if (auto it = m_characters.find(r.buttonId); it != m_characters.end())
                        it->second.buttonCxform = &r;
                } else if constexpr (std::is_same_v<T, swf::CSMTextSettings>) {
                    if (auto it = m_characters.find(r.textId); it != m_characters.end())
                        it->second.textSettings = &r;
                } else if constexpr (std::is_same_v<T, swf::DefineScalingGrid>) {
                    if (auto it = m_characters.find(r.characterId); it != m_characters.end())
                        it->second.scalingGrid = &r;
                } else if constexpr (std::is_same_v<T, swf::DefineButtonSound>) {
                    if (auto it = m_characters.find(r.buttonId); it != m_characters.end())
                        it->second.buttonSound = &r;
                } else if constexpr (std::is_same_v<T, swf::DefineSound>) {
                    define(r.soundId, CharacterKind::Sound, tag);
                } else if constexpr (std::is_same_v<T, swf::DefineVideoStream>) {
                    define(r.characterId, CharacterKind::Video, tag);
                    note(tag.code); // FIXME: video frames are not decoded yet.
                } else if constexpr (std::is_same_v<T, swf::DefineBinaryData>) {
                    define(r.tag, CharacterKind::BinaryData, tag);
                } else if constexpr (std::is_same_v<T, swf::ExportAssets>) {
                    for (const auto& a : r.assets) {
                        m_exports[lowerAscii(a.name)] = a.id; // a later export of a name wins
                        if (auto it = m_characters.find(a.id); it != m_characters.end() && it->second.exportName.empty())
                            it->second.exportName = a.name;
                    }
                } else if constexpr (std::is_same_v<T, swf::SetBackgroundColor>) {
                    if (!m_hasBackground) {
                        m_background = r.color;
                        m_background.a = 255;
                        m_hasBackground = true;
                    }
                } else if constexpr (std::is_same_v<T, swf::ImportAssets> || std::is_same_v<T, swf::ImportAssets2>
                                     || std::is_same_v<T, swf::DoABC> || std::is_same_v<T, swf::VideoFrame>
                                     || std::is_same_v<T, swf::DefineFontAlignZones>) {
                    note(tag.code); // FIXME: read but not acted on.
                } else if constexpr (std::is_same_v<T, swf::UnknownTag>) {
                    note(tag.code);
                }
            },
            tag.body);
    }
    // Export names given before their definition (rare) attach now.
    for (const auto& [name, id] : m_exports)
        if (auto it = m_characters.find(id); it != m_characters.end() && it->second.exportName.empty())
            it->second.exportName = name;
}

} // namespace rt
