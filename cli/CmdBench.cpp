// vellumo-cli bench: advances and renders frames of a movie as fast as it
// can on one thread and prints the time taken.

#include "CommandRegistry.h"

#include "render/Renderer.h"
#include "runtime/Player.h"
#include "runtime/Stage.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

namespace {

// Loads one movie, then times a loop that builds a display list and renders it into a memory
// buffer. The player reports to a recording host whose trace override drops the text, so a chatty
// script does not fill the output. The quality is set before the movie loads, and the default
// picture size is taken from the stage afterwards. Both clocks start once loading and buffer
// allocation are done, so neither counts towards the printed times.
class QuietHost : public rt::RecordingHost {
public:
    void trace(const std::string&) override {}
};

// Returns 2 for bad arguments or an unknown quality, 1 when the movie does not load, and 0 after
// printing the times.
int runBench(const cli::Args& args)
{
    std::string file, quality;
    int frames = 0, w = 0, h = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasValue = i + 1 < args.size();
        if (a == "--frames" && hasValue) {
            frames = std::atoi(args[++i].c_str());
        } else if (a == "--quality" && hasValue) {
            quality = args[++i];
        } else if (a == "--size" && hasValue) {
            char x = 0;
            // All three conversions must succeed: "640x480" gives w = 640, x = 'x' and h = 480,
            // while "640" alone stops after the first and is refused.
            if (std::sscanf(args[++i].c_str(), "%d%c%d", &w, &x, &h) != 3 || w <= 0 || h <= 0 || w > 16384 || h > 16384) {
                std::fprintf(stderr, "bench: bad --size %s (want WxH)\n", args[i].c_str());
                return 2;
            }
        } else if (!a.empty() && a[0] != '-' && file.empty()) {
            file = a;
        } else {
            std::fprintf(stderr, "bench: unexpected argument %s\n", a.c_str());
            return 2;
        }
    }
    // atoi gives 0 for text that is not a number, so "--frames abc" ends here just as a missing
    // --frames does.
    if (file.empty() || frames <= 0) {
        std::fprintf(stderr, "usage: vellumo-cli bench FILE --frames N [--quality Q] [--size WxH]\n");
        return 2;
    }
    QuietHost host;
    rt::Player player(host);
    if (!quality.empty() && !player.SetQuality2(quality)) {
        std::fprintf(stderr, "bench: unknown quality %s\n", quality.c_str());
        return 2;
    }
    std::error_code ec;
    if (auto st = player.LoadMovie(0, std::filesystem::absolute(file, ec).string()); !st) {
        std::fprintf(stderr, "bench: %s: %s\n", file.c_str(), st.error().describe().c_str());
        return 1;
    }
    swf::Rect stage = player.stageRect();
    // An accepted --size is positive, so w is 0 only when none was given. The stage is measured in
    // twentieths of a pixel: 11000 by 8000 becomes 550 by 400. The lower clamp keeps an empty
    // stage from giving a buffer without pixels.
    if (!w) {
        w = std::clamp(stage.width() / 20, 1, 8192);
        h = std::clamp(stage.height() / 20, 1, 8192);
    }
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    // The view borrows the vector's memory, at four bytes a pixel and w * 4 bytes a row, so pixels
    // must not be resized while the view is in use.
    gfx::BitmapView view{reinterpret_cast<uint8_t*>(pixels.data()), w, h, ptrdiff_t(w) * 4};
    render::Renderer renderer;
    gfx::DisplayList list;

    std::clock_t cpu0 = std::clock();
    auto wall0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        // The first pass draws the movie as loaded, so --frames 3 means three renders but two
        // advances.
        if (i > 0)
            player.advanceFrame();
        rt::buildDisplayList(player, w, h, list);
        renderer.render(list, view);
    }
    double cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC;
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    std::printf("frames %d cpu_s %.3f wall_s %.3f fps %.1f\n", frames, cpu, wall, wall > 0 ? frames / wall : 0.0);
    return 0;
}

} // namespace

VELLUMO_CLI_COMMAND(bench, "bench", "advance and render frames as fast as possible and time them",
                    "Usage: vellumo-cli bench FILE --frames N [--quality Q] [--size WxH]\n"
                    "\n"
                    "Advances and renders every one of N frames on one thread, writes no picture, and\n"
                    "prints \"frames N cpu_s X wall_s Y fps Z\".\n",
                    runBench);
