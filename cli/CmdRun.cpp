// vellumo-cli run: plays a movie headless and prints its trace output.

#include "CommandRegistry.h"

#include "runtime/MovieLibrary.h"
#include "runtime/sound/MovieSound.h"
#include "render/Renderer.h"
#include "runtime/avm1/MovieRunner.h"
#include "swf/Movie.h"
#include "swf/avm1/Assembler.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <iterator>

namespace {

// Prints the text form of every action block of one timeline.
void disassembleTimeline(const rt::TimelineDef& t, const std::string& where, std::FILE* out)
{
    // Frames are stored from 0 and printed from 1. For each frame the init actions come first,
    // then the frame's actions, then the clip events of the objects it places.
    for (size_t f = 0; f < t.frames.size(); ++f) {
        const auto& fr = t.frames[f];
        for (auto& ia : fr.initActions)
            std::fprintf(out, "// %s frame %zu: DoInitAction for %d\n%s", where.c_str(), f + 1, ia.spriteId,
                         swf::avm1::disassemble(*ia.actions).c_str());
        for (auto* a : fr.actions)
            std::fprintf(out, "// %s frame %zu: DoAction\n%s", where.c_str(), f + 1, swf::avm1::disassemble(*a).c_str());
        // Other kinds of command, and placements without clip actions, are passed over. The depth
        // is printed with kTimelineDepthOffset taken off again.
        for (auto& cmd : fr.commands)
            if (auto* pc = std::get_if<rt::PlaceCommand>(&cmd); pc && pc->clipActions)
                for (auto& r : pc->clipActions->records)
                    std::fprintf(out, "// %s frame %zu: clip event 0x%x at depth %d\n%s", where.c_str(), f + 1, r.events,
                                 pc->depth - rt::kTimelineDepthOffset, swf::avm1::disassemble(r.actions).c_str());
    }
}

// Reads the options, then either prints the action blocks and stops or plays the movie. For
// playing, the input script is parsed and the outputs are opened before the movie is loaded; the
// run follows, and then the trace file and the sound are finished.
int runMovie(const cli::Args& args)
{
    std::string file, traceFile, audioOut, inputFile, socketScript;
    // A value of -1 means that the option wasn't given, which keeps an explicit 0 apart from the
    // default.
    long frames = -1, ticks = -1;
    bool disassemble = false, logRequests = false;
    int viewW = 0, viewH = 0;
    double viewScale = 1;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Steps i onto the option's value; at the end of the arguments it gives an empty string,
        // which strtol reads as 0.
        auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
        if (a == "--frames")
            frames = std::strtol(next().c_str(), nullptr, 10);
        else if (a == "--ticks")
            ticks = std::strtol(next().c_str(), nullptr, 10);
        else if (a == "--trace-file")
            traceFile = next();
        else if (a == "--audio-out")
            audioOut = next();
        else if (a == "--log-requests")
            logRequests = true;
        else if (a == "--socket")
            socketScript = next();
        else if (a == "--disassemble")
            disassemble = true;
        else if (a == "--input")
            inputFile = next();
        else if (a == "--viewport") {
            // WxH, or WxH@SCALE for a screen scaled by SCALE.
            std::string v = next();
            char* end = nullptr;
            // For 800x600@2, the first call reads 800 and stops at the x, the second reads 600 and
            // stops at the @, and strtod reads 2 and stops at the end of the text. Without an x
            // the height becomes 0, which the check below refuses.
            viewW = int(std::strtol(v.c_str(), &end, 10));
            viewH = *end == 'x' ? int(std::strtol(end + 1, &end, 10)) : 0;
            if (*end == '@')
                viewScale = std::strtod(end + 1, &end);
            // end must have reached the terminator, so trailing text is refused. The scale test is
            // written as a negation so that a NaN fails it too.
            if (viewW <= 0 || viewH <= 0 || viewW > 100000 || viewH > 100000 || *end || !(viewScale > 0)) {
                std::fprintf(stderr, "vellumo-cli run: --viewport takes WxH or WxH@SCALE, not \"%s\"\n", v.c_str());
                return 2;
            }
        }
        else if (file.empty())
            file = a;
        else {
            std::fprintf(stderr, "vellumo-cli run: unexpected argument \"%s\"\n", a.c_str());
            return 2;
        }
    }
    if (file.empty()) {
        std::fprintf(stderr, "vellumo-cli run: no movie given\n");
        return 2;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "vellumo-cli run: cannot open \"%s\"\n", file.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // This path prints to standard output and returns, so the options for playing have no effect
    // on it.
    if (disassemble) {
        swf::ParseOptions options;
        options.lenient = true;
        auto movie = swf::parseMovie(bytes, options);
        if (!movie) {
            std::fprintf(stderr, "vellumo-cli run: %s\n", movie.error().describe().c_str());
            return 1;
        }
        // The parsed movie is moved into shared, constant ownership for the library, so movie must
        // not be used after this line.
        auto lib = rt::MovieLibrary::fromMovie(std::make_shared<const swf::Movie>(std::move(*movie)), file);
        disassembleTimeline(lib->rootTimeline(), "root", stdout);
        // Character ids have 16 bits, so trying each one finds every sprite, in order of id. The
        // counter is an int because a 16-bit one would wrap from 65535 to 0 and never end the
        // loop.
        for (int id = 0; id < 65536; ++id)
            if (const rt::Character* c = lib->character(uint16_t(id)); c && c->timeline)
                disassembleTimeline(*c->timeline, "sprite " + std::to_string(id), stdout);
        return 0;
    }
    // The scripted events, read before anything is written.
    std::optional<rt::input::InputScript> script;
    if (!inputFile.empty()) {
        std::ifstream inputStream(inputFile, std::ios::binary);
        if (!inputStream) {
            std::fprintf(stderr, "vellumo-cli run: cannot open \"%s\"\n", inputFile.c_str());
            return 1;
        }
        std::string json((std::istreambuf_iterator<char>(inputStream)), std::istreambuf_iterator<char>());
        // The parser returns either a script or an error. A bad script ends the run here, before
        // an existing trace file is emptied.
        auto parsed = rt::input::InputScript::parse(json);
        if (!parsed) {
            std::fprintf(stderr, "vellumo-cli run: %s: %s\n", inputFile.c_str(), parsed.error().describe().c_str());
            return 1;
        }
        script = std::move(*parsed);
    }
    // Trace lines go through this one pointer. It is closed only where it isn't stdout, which this
    // function doesn't own.
    std::FILE* out = stdout;
    if (!traceFile.empty()) {
        out = std::fopen(traceFile.c_str(), "wb");
        if (!out) {
            std::fprintf(stderr, "vellumo-cli run: cannot write \"%s\"\n", traceFile.c_str());
            return 1;
        }
    }
    // The callback keeps a copy of the file pointer, so the trace file has to stay open while the
    // movie runs; it is closed after run returns. Each line gets its line break here.
    rt::avm1::MovieRunner runner([out](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), out);
        std::fputc('\n', out);
    });
    runner.setLogRequests(logRequests);
    // viewW stays 0 without --viewport, and the runner then keeps its own default.
    if (viewW > 0)
        runner.setViewport(viewW, viewH, viewScale);
    // What BitmapData.draw draws is rendered as the window renders.
    render::Renderer pictureRenderer;
    // The renderer is held by reference and has to exist as long as the movie can ask for a
    // picture.
    runner.setPictureRenderer([&](const gfx::DisplayList& list, const gfx::BitmapView& target) {
        pictureRenderer.render(list, target);
    });
    if (!socketScript.empty()) {
        std::ifstream script(socketScript, std::ios::binary);
        if (!script) {
            std::fprintf(stderr, "vellumo-cli run: cannot open \"%s\"\n", socketScript.c_str());
            return 1;
        }
        // The file is handed over as text; unlike the --input script, it isn't parsed here.
        runner.setSocketScript(std::string((std::istreambuf_iterator<char>(script)), std::istreambuf_iterator<char>()));
    }
    // What the movie would have played, as a WAV file.
    std::unique_ptr<rt::MovieSound> sound;
    if (!audioOut.empty()) {
        auto s = rt::MovieSound::toWavFile(audioOut);
        if (!s) {
            std::fprintf(stderr, "vellumo-cli run: %s\n", s.error().describe().c_str());
            return 1;
        }
        // sound owns the writer while the player gets only a plain pointer to it, so the hooks
        // have to be taken off before sound goes away.
        sound = std::move(*s);
        runner.player().setSoundHooks(sound.get());
    }
    // Hands the bytes over to the runner; the vector must not be read after this. The sound hooks
    // are already set, so they are in place from the start.
    auto st = runner.load(std::move(bytes), file);
    if (!st) {
        std::fprintf(stderr, "vellumo-cli run: %s\n", st.error().describe().c_str());
        if (out != stdout)
            std::fclose(out);
        return 1;
    }
    if (script)
        runner.setInput(std::move(*script));
    // --ticks wins over --frames, and without either one frame is played: --ticks 5 --frames 10
    // runs 5. Both end up as the same count for run.
    runner.run(ticks >= 0 ? ticks : frames >= 0 ? frames : 1);
    if (out != stdout)
        std::fclose(out);
    if (sound) {
        // sound is declared after runner and so is destroyed first; without this the player would
        // be left pointing at a destroyed object.
        runner.player().setSoundHooks(nullptr);
        // Finishing the WAV file can fail even when the run went well, and that alone makes the
        // status 1.
        if (auto f = sound->finish(); !f) {
            std::fprintf(stderr, "vellumo-cli run: %s\n", f.error().describe().c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace

VELLUMO_CLI_COMMAND(run, "run", "play a movie headless and print its trace output",
    "Usage: vellumo-cli run FILE [--frames N | --ticks N] [--trace-file F] [--input F] [--viewport WxH[@S]] [--socket F] [--log-requests] [--audio-out OUT.wav] [--disassemble]\n\n"
    "Plays FILE without a window for N frames (or N ticks of one frame interval,\n"
    "timers advancing with them) and prints every trace line to standard output,\n"
    "or to F with --trace-file. fscommand(\"quit\") ends the run after that frame.\n"
    "--input F replays the mouse and key events of a JSON list (the corpus's input.json form)\n"
    "after the frames, one Wait ending each frame's batch.\n"
    "--viewport WxH[@S] shows the stage in W x H device pixels of a screen scaled by S (default 1):\n"
    "the movie's viewport and screen measure W/S x H/S pixels; scripted positions are device pixels.\n"
    "--audio-out OUT.wav writes the sound those frames would have played (16-bit stereo, 44.1 kHz).\n"
    "--log-requests writes the pages and requests the movie sends out into the output.\n"
    "--socket F gives XMLSocket connections a scripted far end (a JSON list of Receive, Send and\n"
    "Disconnect steps with byte arrays); without it no socket connects.\n"
    "--disassemble prints the movie's action blocks in the assembler's text form instead.\n",
    runMovie);
