// vellumo-cli info: what a movie's header and tag list say, for people or (--json) machines.

#include "CommandRegistry.h"

#include "base/Twips.h"
#include "swf/Movie.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

// Shared with CmdDump.cpp: reading a movie file and writing a command's output.
bool vellumoReadFile(const std::string& path, std::vector<uint8_t>& out, std::string& error)
{
    // Binary mode keeps the bytes as they are on disk; text mode would translate line ends on
    // Windows and damage a movie.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the file";
        return false;
    }
    // The empty braces make a default iterator, which marks the end of the stream. assign replaces
    // whatever the caller's vector held before.
    out.assign(std::istreambuf_iterator<char>(in), {});
    if (in.bad()) {
        error = "cannot read the file";
        return false;
    }
    return true;
}

// Writes `text` to `outPath`, or to stdout when it is empty. Returns the exit status.
int vellumoWriteOutput(const char* command, const std::string& outPath, const std::string& text)
{
    if (outPath.empty()) {
        // Written by length, not as a C string, so a zero byte in the text would not cut the
        // output short.
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    // An existing file is emptied first, and binary mode keeps the line ends as the command built
    // them.
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes what is still buffered, so a write that fails late, such as on a full disk,
    // is seen by the test below. Testing before the close would miss it.
    out.close();
    if (!out) {
        std::fprintf(stderr, "vellumo-cli %s: cannot write %s\n", command, outPath.c_str());
        return 1;
    }
    return 0;
}

// FILE plus the flags a command accepts; false (with a message) on a usage error.
bool vellumoParseFileArgs(const char* command, const cli::Args& args, const std::vector<std::string>& flags,
                          std::string& file, std::string& outPath, std::map<std::string, bool>& seen)
{
    // The caller passes file and outPath in empty, because an empty file is the sign that no FILE
    // was seen yet. The option -o is accepted for each command that calls this, without being
    // listed in flags; given twice, the last one wins.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-o") {
            if (i + 1 >= args.size()) {
                std::fprintf(stderr, "vellumo-cli %s: -o needs a file name\n", command);
                return false;
            }
            // The increment steps over the value, so the loop doesn't take the output name for
            // FILE.
            outPath = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" doesn't get here, since the branch asks for more than one character; it
            // is taken as a file name.
            bool known = false;
            for (const auto& f : flags)
                known |= f == a;
            if (!known) {
                std::fprintf(stderr, "vellumo-cli %s: unknown option %s (see --help)\n", command, a.c_str());
                return false;
            }
            // Only flags that were given get an entry. A caller that looks up a missing one with
            // operator[] gets false.
            seen[a] = true;
        } else if (file.empty()) {
            file = a;
        } else {
            std::fprintf(stderr, "vellumo-cli %s: more than one FILE given\n", command);
            return false;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "vellumo-cli %s: no FILE given (see --help)\n", command);
        return false;
    }
    return true;
}

namespace {

// The switch has no default, so a compiler can warn when an enumerator is added without a name
// here. The "?" is for a value outside the enumeration.
const char* compressionName(swf::Compression c)
{
    switch (c) {
    case swf::Compression::None: return "none";
    case swf::Compression::Zlib: return "zlib";
    case swf::Compression::Lzma: return "lzma";
    }
    return "?";
}

// Returns s as a quoted JSON string. Quotes, backslashes and control characters are escaped; bytes
// from 0x20 up pass unchanged, so UTF-8 text stays UTF-8.
std::string jsonString(const std::string& s)
{
    std::string out = "\"";
    // Read as unsigned char because bytes above 0x7F could be negative as plain char and would
    // then fall under the control character test.
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

// Totals for one tag code. Both start at zero because collect creates an entry the first time it
// meets a code.
struct TagStat {
    int count = 0;
    uint64_t bytes = 0;
};

// Counts tags by code, sprites' own tags included.
void collect(std::span<const swf::Tag> tags, std::map<uint16_t, TagStat>& stats)
{
    // A sprite is counted under its own code and its inner tags under theirs: one sprite holding
    // two ShowFrame tags adds one to the sprite's entry and two to ShowFrame's. The recursion
    // shares one map, and inserting into a std::map leaves references to other entries valid.
    for (const auto& t : tags) {
        auto& s = stats[t.code];
        ++s.count;
        s.bytes += t.length;
        if (const auto* sprite = t.as<swf::DefineSprite>())
            collect(sprite->tags, stats);
    }
}

// swf::tagName gives null for a code it has no name for, and a null pointer must not reach
// std::string.
std::string tagLabel(uint16_t code)
{
    const char* n = swf::tagName(code);
    return n ? n : "unknown";
}

// Parses the arguments, reads and parses the movie, gathers the statistics and then builds the
// whole report in memory. Nothing is written until the report is complete, so a movie that can't
// be parsed leaves the file named by -o alone.
int runInfo(const cli::Args& args)
{
    std::string file, outPath;
    std::map<std::string, bool> seen;
    if (!vellumoParseFileArgs("info", args, {"--json"}, file, outPath, seen))
        return 2;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!vellumoReadFile(file, bytes, error)) {
        std::fprintf(stderr, "vellumo-cli info: %s: %s\n", file.c_str(), error.c_str());
        return 1;
    }
    swf::ParseOptions options;
    // Lenient parsing lets a damaged movie still be described; what was found wrong is listed from
    // movie->warnings at the end of either output form.
    options.lenient = true;
    auto movie = swf::parseMovie(bytes, options);
    if (!movie) {
        std::fprintf(stderr, "vellumo-cli info: %s: %s\n", file.c_str(), movie.error().describe().c_str());
        return 1;
    }
    // A reference into movie, so movie must stay in place until the report is built.
    const swf::Header& h = movie->header;
    // The map is ordered by code, which gives both output forms their tag order.
    std::map<uint16_t, TagStat> stats;
    collect(movie->tags, stats);
    std::string background;
    // Only the main timeline's tags are searched, and the first background tag wins. The colour is
    // written as six hex digits, so 255, 128, 0 becomes FF8000.
    for (const auto& t : movie->tags)
        if (const auto* bg = t.as<swf::SetBackgroundColor>()) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%02X%02X%02X", bg->color.r, bg->color.g, bg->color.b);
            background = buf;
            break;
        }
    // The header holds the stage in twips, twenty to a pixel: a width of 11000 is shown as 550.
    const long long width = base::twipsToWholePixels(h.frameSize.width());
    const long long height = base::twipsToWholePixels(h.frameSize.height());
    // Counted from the tags themselves, so that it can be compared with the frame count the header
    // claims.
    const int shownFrames = swf::countFrames(movie->tags);

    std::ostringstream o;
    if (seen["--json"]) {
        // The casts to int make the version print as a number; a byte-sized field would go out as
        // a character. A missing background is the bare word null, while a colour is a quoted
        // string.
        o << "{\n  \"file\": " << jsonString(file) << ",\n  \"version\": " << int(h.version)
          << ",\n  \"compression\": \"" << compressionName(h.compression) << "\",\n  \"fileLength\": " << h.fileLength
          << ",\n  \"diskLength\": " << bytes.size() << ",\n  \"width\": " << width << ",\n  \"height\": " << height
          << ",\n  \"frameRate\": " << h.frameRateFps() << ",\n  \"frameCount\": " << h.frameCount
          << ",\n  \"showFrames\": " << shownFrames << ",\n  \"background\": " << (background.empty() ? "null" : jsonString(background))
          << ",\n  \"tags\": [";
        // The separator goes in front of each element: the first gets a line break alone and later
        // ones a comma as well, since JSON allows no comma after the last.
        bool first = true;
        for (const auto& [code, s] : stats) {
            o << (first ? "\n" : ",\n") << "    {\"code\": " << code << ", \"name\": " << jsonString(tagLabel(code))
              << ", \"parsed\": " << (swf::isParsedTag(code) ? "true" : "false") << ", \"count\": " << s.count
              << ", \"bytes\": " << s.bytes << "}";
            first = false;
        }
        o << "\n  ],\n  \"warnings\": [";
        first = true;
        for (const auto& w : movie->warnings) {
            o << (first ? "\n    " : ",\n    ") << jsonString(w.describe());
            first = false;
        }
        o << "\n  ]\n}\n";
    } else {
        char rate[32];
        // %g leaves out needless zeros, so 12 frames a second prints as 12 and 12.5 as 12.5.
        std::snprintf(rate, sizeof rate, "%g", h.frameRateFps());
        o << "File:         " << file << "\n"
          << "Version:      " << int(h.version) << "\n"
          << "Compression:  " << compressionName(h.compression) << "\n"
          << "Length:       " << h.fileLength << " bytes uncompressed (header), " << bytes.size() << " bytes on disk\n"
          << "Stage:        " << width << " x " << height << " pixels\n"
          << "Frame rate:   " << rate << " frames a second\n"
          << "Frames:       " << h.frameCount << " (" << shownFrames << " ShowFrame tags on the main timeline)\n"
          << "Background:   " << (background.empty() ? "none set" : background) << "\n"
          << "Tags:\n";
        for (const auto& [code, s] : stats) {
            char line[128];
            std::snprintf(line, sizeof line, "  %-30s %4u %7d %12llu bytes\n", tagLabel(code).c_str(), code, s.count,
                          (unsigned long long)s.bytes);
            o << line;
        }
        // Two lists, because a tag that isn't interpreted may still have a known name. Codes the
        // library parses are in neither.
        std::string unknown, unsupported;
        for (const auto& [code, s] : stats) {
            if (swf::isParsedTag(code))
                continue;
            // A named tag reads like "Name (code) x count"; a nameless code 777 seen twice reads
            // "code 777 x 2". The conditional below picks which of the two strings is appended to.
            std::string item = (swf::tagName(code) ? std::string(swf::tagName(code)) + " (" + std::to_string(code) + ")" : "code " + std::to_string(code)) +
                               " x " + std::to_string(s.count);
            (swf::tagName(code) ? unsupported : unknown) += "  " + item + "\n";
        }
        if (!unsupported.empty())
            o << "Kept raw (not interpreted):\n" << unsupported;
        if (!unknown.empty())
            o << "Unknown tags (kept raw):\n" << unknown;
        for (const auto& w : movie->warnings)
            o << "Warning: " << w.describe() << "\n";
    }
    return vellumoWriteOutput("info", outPath, o.str());
}

} // namespace

VELLUMO_CLI_COMMAND(info, "info", "show a movie's header facts and tag statistics",
                    "Usage: vellumo-cli info FILE [--json] [-o OUT]\n"
                    "\n"
                    "Reads a movie (FWS, CWS or ZWS) and prints its version, compression, length\n"
                    "(uncompressed, as the header states, and on disk), stage size in pixels,\n"
                    "frame rate, frame count, background colour and how many tags of each kind\n"
                    "it holds (sprites' own tags included) with their bytes. Tags the library\n"
                    "keeps raw, known or unknown, are listed apart; faults in the movie are\n"
                    "shown as warnings.\n"
                    "\n"
                    "  --json   print one JSON object instead of text\n"
                    "  -o OUT   write to OUT instead of standard output\n"
                    "\n"
                    "Exit status: 0 done, 1 the file could not be read or is not a movie, 2 usage.\n",
                    runInfo);
