// vellumo-cli dump: every tag of a movie, one line each with its main fields;
// with --actions the action records of DoAction, DoInitAction, buttons and clip events.

#include "CommandRegistry.h"

#include "swf/Movie.h"
#include "swf/avm1/Assembler.h"

#include <cstdio>
#include <map>
#include <sstream>

// Parses a movie and turns its tags into an indented text listing. For each tag dumpTags writes a
// header, then the facts that summarize obtains by handing the decoded body to the matching
// Summary overload; a sprite makes dumpTags call itself one level deeper. When actions are wanted,
// the code blocks a tag carries are disassembled beneath it. Everything gathers in one string
// stream that runDump passes on at the end, so a file that cannot be read or parsed produces no
// partial listing.
bool vellumoReadFile(const std::string& path, std::vector<uint8_t>& out, std::string& error);
// What this returns becomes the exit status of the command once the listing is complete.
int vellumoWriteOutput(const char* command, const std::string& outPath, const std::string& text);
bool vellumoParseFileArgs(const char* command, const cli::Args& args, const std::vector<std::string>& flags,
                          std::string& file, std::string& outPath, std::map<std::string, bool>& seen);

namespace {

using namespace swf;

// Coordinates are printed as the record holds them, in twentieths of a pixel: a 550 by 400 frame
// reads "[0,0 .. 11000,8000]".
std::string rect(const Rect& r)
{
    return "[" + std::to_string(r.xMin) + "," + std::to_string(r.yMin) + " .. " + std::to_string(r.xMax) + "," + std::to_string(r.yMax) + "]";
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// One line of facts per record kind; kinds without one print only their header.
struct Summary {
    std::string operator()(const UnknownTag& t) const { return std::to_string(t.data.size()) + " raw bytes"; }
    std::string operator()(const ShapeDefinition& s) const
    {
        return "id " + std::to_string(s.shapeId) + " bounds " + rect(s.bounds) + " fills " + std::to_string(s.shape.styles.fills.size()) +
               " lines " + std::to_string(s.shape.styles.lines.size()) + " records " + std::to_string(s.shape.shape.recordCount());
    }
    std::string operator()(const MorphShapeDefinition& m) const
    {
        return "id " + std::to_string(m.characterId) + " start " + rect(m.startBounds) + " end " + rect(m.endBounds);
    }
    std::string operator()(const PlaceObject& p) const
    {
        return "depth " + std::to_string(p.depth) + " id " + std::to_string(p.characterId);
    }
    // The part common to the newer placement records. Optional fields are tested for presence, not
    // value, so a ratio of 0 that is present still prints. A record with depth 3, id 7 and ratio 0
    // gives "depth 3 id 7 ratio 0".
    std::string operator()(const PlaceObjectRecord& p) const
    {
        std::string s = "depth " + std::to_string(p.depth) + (p.move ? " move" : "");
        if (p.characterId)
            s += " id " + std::to_string(*p.characterId);
        if (p.name)
            s += " name " + quoted(*p.name);
        if (p.ratio)
            s += " ratio " + std::to_string(*p.ratio);
        if (p.clipDepth)
            s += " clipDepth " + std::to_string(*p.clipDepth);
        // Only the translation is shown; scale and rotation are left out of the line.
        if (p.matrix)
            s += " at " + std::to_string(p.matrix->translateX) + "," + std::to_string(p.matrix->translateY);
        if (p.clipActions)
            s += " clipActions " + std::to_string(p.clipActions->records.size());
        return s;
    }
    std::string operator()(const PlaceObject3& p) const
    {
        // The cast selects the base overload above. Without it the call would resolve to this same
        // overload and recurse without end.
        std::string s = (*this)(static_cast<const PlaceObjectRecord&>(p));
        if (p.className)
            s += " class " + quoted(*p.className);
        if (!p.filters.empty())
            s += " filters " + std::to_string(p.filters.size());
        // Presence decides here as well, and the mode is printed as its number, not by name.
        if (p.blendMode)
            s += " blend " + std::to_string(*p.blendMode);
        if (p.bitmapCache)
            s += " cacheAsBitmap";
        return s;
    }
    std::string operator()(const RemoveObject& r) const { return "depth " + std::to_string(r.depth) + " id " + std::to_string(r.characterId); }
    std::string operator()(const RemoveObject2& r) const { return "depth " + std::to_string(r.depth); }
    std::string operator()(const FrameLabel& l) const { return quoted(l.name) + (l.namedAnchor ? " (anchor)" : ""); }
    std::string operator()(const SetBackgroundColor& b) const
    {
        // Six hex digits and the terminator need seven bytes. Red 255, green 128, blue 0 prints as
        // "FF8000".
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02X%02X%02X", b.color.r, b.color.g, b.color.b);
        return buf;
    }
    std::string operator()(const DefineSprite& s) const
    {
        // The tag count covers the sprite's direct tags; dumpTags lists them on lines of their own
        // below this one.
        return "id " + std::to_string(s.spriteId) + " frames " + std::to_string(s.frameCount) + " tags " + std::to_string(s.tags.size());
    }
    std::string operator()(const DoAction& a) const { return std::to_string(a.actions.size()) + " action bytes"; }
    std::string operator()(const DoInitAction& a) const
    {
        return "sprite " + std::to_string(a.spriteId) + ", " + std::to_string(a.actions.size()) + " action bytes";
    }
    std::string operator()(const DoABC& a) const { return quoted(a.name) + " " + std::to_string(a.abcData.size()) + " bytes"; }
    std::string operator()(const DefineButton& b) const
    {
        return "id " + std::to_string(b.buttonId) + " records " + std::to_string(b.characters.size());
    }
    std::string operator()(const DefineButton2& b) const
    {
        return "id " + std::to_string(b.buttonId) + " records " + std::to_string(b.characters.size()) + " conditions " +
               std::to_string(b.conditions.size()) + (b.trackAsMenu ? " menu" : "");
    }
    std::string operator()(const DefineBits& b) const { return "id " + std::to_string(b.characterId) + " " + std::to_string(b.jpegData.size()) + " bytes"; }
    std::string operator()(const DefineBitsJPEG2& b) const { return "id " + std::to_string(b.characterId) + " " + image(b.imageData); }
    // The alpha data is held apart from the image data, so the two sizes are reported separately.
    std::string operator()(const DefineBitsJPEG3& b) const
    {
        return "id " + std::to_string(b.characterId) + " " + image(b.imageData) + ", alpha " + std::to_string(b.alphaData.size()) + " bytes";
    }
    std::string operator()(const DefineBitsJPEG4& b) const
    {
        return "id " + std::to_string(b.characterId) + " " + image(b.imageData) + ", alpha " + std::to_string(b.alphaData.size()) + " bytes";
    }
    std::string operator()(const LosslessBitmap& b) const
    {
        return "id " + std::to_string(b.characterId) + " format " + std::to_string(b.format) + " " + std::to_string(b.width) + "x" + std::to_string(b.height);
    }
    std::string operator()(const DefineFont& f) const { return "id " + std::to_string(f.fontId) + " glyphs " + std::to_string(f.glyphs.size()); }
    std::string operator()(const FontInfo& f) const { return "font " + std::to_string(f.fontId) + " " + quoted(f.name); }
    std::string operator()(const FontDefinition& f) const
    {
        return "id " + std::to_string(f.fontId) + " " + quoted(f.name) + " glyphs " + std::to_string(f.glyphs.size()) +
               (f.bold ? " bold" : "") + (f.italic ? " italic" : "") + (f.layout ? " layout" : "");
    }
    std::string operator()(const DefineFont4& f) const { return "id " + std::to_string(f.fontId) + " " + quoted(f.name); }
    std::string operator()(const TextDefinition& t) const
    {
        return "id " + std::to_string(t.characterId) + " bounds " + rect(t.bounds) + " records " + std::to_string(t.records.size());
    }
    // The variable name counts as absent when it is empty, while the font and the initial text are
    // tested for presence, so an initial text that is present but empty still prints as a pair of
    // quotes. The height appears only together with a font id.
    std::string operator()(const DefineEditText& t) const
    {
        std::string s = "id " + std::to_string(t.characterId) + " bounds " + rect(t.bounds);
        if (!t.variableName.empty())
            s += " var " + quoted(t.variableName);
        if (t.fontId)
            s += " font " + std::to_string(*t.fontId) + " height " + std::to_string(t.fontHeight);
        if (t.initialText)
            s += " text " + quoted(*t.initialText);
        return s;
    }
    std::string operator()(const DefineSound& s) const
    {
        return "id " + std::to_string(s.soundId) + " format " + std::to_string(s.format) + " rate " + std::to_string(s.rate) +
               (s.stereo ? " stereo" : " mono") + " samples " + std::to_string(s.sampleCount);
    }
    // The sound is named by id only, with " stop" added when the record asks for it to be stopped
    // instead of started.
    std::string operator()(const StartSound& s) const { return "sound " + std::to_string(s.soundId) + (s.info.syncStop ? " stop" : ""); }
    std::string operator()(const SoundStreamHeadRecord& s) const
    {
        return "format " + std::to_string(s.compression) + " rate " + std::to_string(s.streamRate) + " samples " + std::to_string(s.sampleCount);
    }
    std::string operator()(const SoundStreamBlock& s) const { return std::to_string(s.data.size()) + " bytes"; }
    std::string operator()(const DefineVideoStream& v) const
    {
        return "id " + std::to_string(v.characterId) + " " + std::to_string(v.width) + "x" + std::to_string(v.height) + " codec " + std::to_string(v.codecId);
    }
    std::string operator()(const VideoFrame& v) const { return "stream " + std::to_string(v.streamId) + " frame " + std::to_string(v.frameNum); }
    std::string operator()(const ExportAssets& e) const { return assets(e.assets); }
    std::string operator()(const ImportAssets& e) const { return quoted(e.url) + " " + assets(e.assets); }
    std::string operator()(const ImportAssets2& e) const { return quoted(e.url) + " " + assets(e.assets); }
    std::string operator()(const SymbolClass& e) const { return assets(e.symbols); }
    std::string operator()(const FileAttributes& f) const
    {
        return std::string(f.actionScript3 ? "AS3" : "AS1/2") + (f.useNetwork ? " network" : " local") + (f.hasMetadata ? " metadata" : "");
    }
    std::string operator()(const ScriptLimits& s) const
    {
        return "recursion " + std::to_string(s.maxRecursionDepth) + " timeout " + std::to_string(s.scriptTimeoutSeconds) + " s";
    }
    std::string operator()(const Metadata& m) const { return std::to_string(m.xml.size()) + " characters"; }
    // Catches the record kinds that have no overload, and the empty string tells dumpTags to leave
    // out the colon. For a derived record this template is an exact match and beats an overload
    // that takes its base, so such a record would silently lose its facts if summarize did not
    // cast it first. A new family of derived records therefore needs a branch there, not just an
    // overload here.
    template <typename T> std::string operator()(const T&) const { return {}; }

    // The kind comes from the image bytes themselves and not from the tag's name, because the JPEG
    // tags may also carry PNG or GIF data. Unrecognised data keeps the initial text, so the size
    // is still printed.
    static std::string image(const std::vector<uint8_t>& d)
    {
        const char* kind = "unknown image";
        switch (imageFormatOf(d)) {
        case ImageFormat::Jpeg: kind = "JPEG"; break;
        case ImageFormat::Png: kind = "PNG"; break;
        case ImageFormat::Gif: kind = "GIF"; break;
        case ImageFormat::Unknown: break;
        }
        return std::string(kind) + " " + std::to_string(d.size()) + " bytes";
    }
    // Shared by the export, import and symbol tags. Ids 1 and 2 named a and b give 1="a", 2="b";
    // an empty list gives an empty string.
    static std::string assets(const std::vector<AssetName>& a)
    {
        std::string s;
        for (const auto& x : a)
            s += (s.empty() ? "" : ", ") + std::to_string(x.id) + "=" + quoted(x.name);
        return s;
    }
};

// Dispatches to the family overload: derived records use their base's line.
std::string summarize(const TagBody& body)
{
    // The generic lambda is instantiated for each record type the body can hold. The branches are
    // chosen at compile time, so a cast is compiled only for types where it is valid.
    return visitRecord(
        [](const auto& rec) -> std::string {
            using T = std::decay_t<decltype(rec)>;
            Summary s;
            // Each cast turns a derived record into the base that Summary has an overload for.
            // PlaceObject2 is matched exactly, not through its base, because PlaceObject3 shares
            // that base and a wider test would take it too, dropping its class, filters and blend
            // mode. It reaches its own overload through the last branch.
            if constexpr (std::is_base_of_v<ShapeDefinition, T>)
                return s(static_cast<const ShapeDefinition&>(rec));
            else if constexpr (std::is_base_of_v<MorphShapeDefinition, T>)
                return s(static_cast<const MorphShapeDefinition&>(rec));
            else if constexpr (std::is_same_v<T, PlaceObject2>)
                return s(static_cast<const PlaceObjectRecord&>(rec));
            else if constexpr (std::is_base_of_v<LosslessBitmap, T>)
                return s(static_cast<const LosslessBitmap&>(rec));
            else if constexpr (std::is_base_of_v<FontInfo, T>)
                return s(static_cast<const FontInfo&>(rec));
            else if constexpr (std::is_base_of_v<FontDefinition, T>)
                return s(static_cast<const FontDefinition&>(rec));
            else if constexpr (std::is_base_of_v<TextDefinition, T>)
                return s(static_cast<const TextDefinition&>(rec));
            else if constexpr (std::is_base_of_v<SoundStreamHeadRecord, T>)
                return s(static_cast<const SoundStreamHeadRecord&>(rec));
            else
                return s(rec);
        },
        body);
}

// The action records of a block in the AVM1 assembler's text form, one per line.
void listActions(std::ostringstream& o, const std::string& indent, std::span<const uint8_t> code)
{
    // The disassembler returns the whole block as one text; it is split so that each line can
    // carry the indent. getline drops the line ends, hence the "\n" put back on output.
    std::istringstream lines(avm1::disassemble(code));
    for (std::string line; std::getline(lines, line);)
        o << indent << line << "\n";
}

// Writes the tags in file order and calls itself for the contents of sprites. depth affects only
// the indent, and actions is handed down unchanged so that code inside sprites is listed too.
void dumpTags(std::ostringstream& o, std::span<const Tag> tags, int depth, bool actions)
{
    // Two spaces a level, and four more for action lines: at depth 2 a tag's name is indented by 4
    // and its actions by 8.
    const std::string indent(size_t(depth) * 2, ' ');
    const std::string actionIndent = indent + "    ";
    for (const auto& t : tags) {
        // A code without a known name gives null, which is printed as "Unknown"; the number in
        // brackets still identifies the tag.
        const char* name = tagName(t.code);
        char head[96];
        // The offset is right-aligned in eight columns ahead of the indent, so offsets line up at
        // every depth and only the names shift. snprintf cuts a header that would outgrow the
        // buffer.
        std::snprintf(head, sizeof head, "%8u %s%s (%u) %u bytes", t.offset, indent.c_str(), name ? name : "Unknown", t.code, t.length);
        o << head;
        std::string s = summarize(t.body);
        // Without facts the line ends after the byte count, with no dangling colon.
        if (!s.empty())
            o << ": " << s;
        o << "\n";
        // Comes before the check on actions, so the tags inside a sprite are listed even without
        // --actions.
        if (const auto* sprite = t.as<DefineSprite>())
            dumpTags(o, sprite->tags, depth + 1, actions);
        if (!actions)
            continue;
        // as<T>() gives null unless the body is of that kind, so at most one of these branches
        // runs for a tag. Tags without code fall to the last branch, where both lookups give null.
        if (const auto* a = t.as<DoAction>()) {
            listActions(o, actionIndent, a->actions);
        } else if (const auto* a = t.as<DoInitAction>()) {
            listActions(o, actionIndent, a->actions);
        } else if (const auto* b = t.as<DefineButton>()) {
            listActions(o, actionIndent, b->actions);
        } else if (const auto* b = t.as<DefineButton2>()) {
            // These buttons hold several code blocks, each with its own condition mask. The mask
            // is printed as raw hex, so 8 appears as 0x0008, and the code sits two spaces deeper
            // than that heading.
            for (const auto& c : b->conditions) {
                char buf[48];
                std::snprintf(buf, sizeof buf, "on conditions 0x%04X:\n", c.conditions);
                o << actionIndent << buf;
                listActions(o, actionIndent + "  ", c.actions);
            }
        } else {
            // The two kinds are looked up separately but meet in a pointer to their common base,
            // so one loop serves the clip events of both.
            const PlaceObjectRecord* p = t.as<PlaceObject2>();
            if (!p)
                p = t.as<PlaceObject3>();
            // Most placements carry no handlers, so the presence of the clip actions is tested
            // apart from the record kind.
            if (p && p->clipActions) {
                for (const auto& c : p->clipActions->records) {
                    char buf[48];
                    // Event masks get eight digits where button conditions get four; a mask of 2
                    // appears as 0x00000002.
                    std::snprintf(buf, sizeof buf, "on events 0x%08X:\n", c.events);
                    o << actionIndent << buf;
                    listActions(o, actionIndent + "  ", c.actions);
                }
            }
        }
    }
}

// Returns 2 when the arguments are refused, 1 when the file cannot be read or parsed, and
// otherwise whatever the output helper returns.
int runDump(const cli::Args& args)
{
    std::string file, outPath;
    std::map<std::string, bool> seen;
    if (!vellumoParseFileArgs("dump", args, {"--actions", "--cp1251"}, file, outPath, seen))
        return 2;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!vellumoReadFile(file, bytes, error)) {
        std::fprintf(stderr, "vellumo-cli dump: %s: %s\n", file.c_str(), error.c_str());
        return 1;
    }
    ParseOptions options;
    // Lets parsing continue past tags that do not decode. They stay in the listing as raw bytes,
    // and their warnings follow at the end.
    options.lenient = true;
    // Looking up an option that is not in the map inserts false, so this works whether or not the
    // parser recorded options that were not given.
    if (seen["--cp1251"])
        options.codePage = CodePage::Windows1251;
    auto movie = parseMovie(bytes, options);
    if (!movie) {
        std::fprintf(stderr, "vellumo-cli dump: %s: %s\n", file.c_str(), movie.error().describe().c_str());
        return 1;
    }
    // A reference into the parsed movie, not a copy, so it is valid only as long as movie is.
    const Header& h = movie->header;
    std::ostringstream o;
    char head[160];
    // The tag count covers the top level only, so a movie with sprites can list more lines than it
    // says. Any compression other than none or zlib is reported as lzma.
    std::snprintf(head, sizeof head, "SWF %d, %s, frame %s, %g fps, %d frames, %zu tags\n", h.version,
                  h.compression == Compression::None ? "uncompressed" : h.compression == Compression::Zlib ? "zlib" : "lzma",
                  rect(h.frameSize).c_str(), h.frameRateFps(), h.frameCount, movie->tags.size());
    o << head;
    dumpTags(o, movie->tags, 0, seen["--actions"]);
    // Warnings go into the same stream as the listing, so with -o they land in the file and not on
    // the terminal.
    for (const auto& w : movie->warnings)
        o << "warning: " << w.describe() << "\n";
    return vellumoWriteOutput("dump", outPath, o.str());
}

} // namespace

VELLUMO_CLI_COMMAND(dump, "dump", "list a movie's tags, optionally with their actions",
                    "Usage: vellumo-cli dump FILE [--actions] [--cp1251] [-o OUT]\n"
                    "\n"
                    "Prints the movie's header and then one line per tag: its offset in the\n"
                    "uncompressed file, name, code, length and main fields. Sprites' own tags\n"
                    "follow their sprite, indented. Tags that do not decode are shown raw and\n"
                    "listed as warnings at the end.\n"
                    "\n"
                    "  --actions  also disassemble the actions of DoAction, DoInitAction,\n"
                    "             buttons and clip events (the assembler's text form)\n"
                    "  --cp1251   read the 8-bit strings of SWF 1-5 movies as Windows-1251\n"
                    "             (the default is Windows-1252)\n"
                    "  -o OUT     write to OUT instead of standard output\n"
                    "\n"
                    "Exit status: 0 done, 1 the file could not be read or is not a movie, 2 usage.\n",
                    runDump);
