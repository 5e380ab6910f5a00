// vellumo-cli render: runs a movie for some frames and writes what the stage
// shows as a PNG. Broken content draws what it can; what was skipped is
// reported on stderr.

#include "CommandRegistry.h"

#include "render/Renderer.h"
#include "runtime/Player.h"
#include "runtime/avm1/MovieRunner.h"
#include "runtime/Stage.h"

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Plays a movie for a number of frames and saves the resulting stage as a PNG. runRender checks
// the options, loads the movie into a MovieRunner and works on that runner's player, to which the
// two apply helpers hand the quality and scale mode. After the run the player's state becomes a
// display list, which a renderer draws into the memory of a QImage. Warnings and undrawn tags go
// to stderr and don't change the exit status.
bool parseSize(const std::string& s, int& w, int& h)
{
    int a = 0, b = 0;
    char x = 0;
    // All three parts must be read and each side must lie between 1 and 16384. On failure w and h
    // keep their values; 640x480 sets them to 640 and 480.
    if (std::sscanf(s.c_str(), "%d%c%d", &a, &x, &b) != 3 || (x != 'x' && x != 'X') || a <= 0 || b <= 0 || a > 16384 || b > 16384)
        return false;
    w = a;
    h = b;
    return true;
}

// A single digit from 0 to 3 is passed on as a number. Anything else, "4" included, is tried as a
// name, and SetQuality2 says whether it was accepted.
bool applyQuality(rt::Player& p, const std::string& q)
{
    if (q.size() == 1 && q[0] >= '0' && q[0] <= '3') {
        p.SetQuality(q[0] - '0');
        return true;
    }
    return p.SetQuality2(q);
}

// Accepts a digit or a name in any letter case, so "ShowAll" and "0" choose the same mode. An
// unknown text leaves the player as it was and returns false.
bool applyScaleMode(rt::Player& p, const std::string& m)
{
    static const std::pair<const char*, rt::StageScale> names[] = {
        {"0", rt::StageScale::ShowAll},       {"1", rt::StageScale::NoBorder},    {"2", rt::StageScale::ExactFit},
        {"3", rt::StageScale::NoScale},       {"showall", rt::StageScale::ShowAll}, {"noborder", rt::StageScale::NoBorder},
        {"exactfit", rt::StageScale::ExactFit}, {"noscale", rt::StageScale::NoScale},
    };
    std::string lower;
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // above 0x7F can be.
    for (char c : m)
        lower += char(std::tolower(uint8_t(c)));
    for (auto& [name, mode] : names)
        if (lower == name) {
            p.setStageScale(mode);
            return true;
        }
    return false;
}

int runRender(const cli::Args& args)
{
    std::string file, out, quality, scale;
    // A width of 0 means that no size was given; parseSize never lets a zero through.
    int frames = 1, w = 0, h = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Steps i onto the option's value, or gives null when the option is the last argument. A
        // null makes that branch fail, and as the text starts with a dash it ends in the last
        // branch, which reports the option as unexpected.
        auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
        const std::string* v = nullptr;
        if (a == "--frame" && (v = value())) {
            frames = std::atoi(v->c_str());
            // atoi gives 0 for text that isn't a number, so the lower bound refuses "abc" as well
            // as 0.
            if (frames < 1 || frames > 1000000) {
                std::fprintf(stderr, "render: bad --frame %s\n", v->c_str());
                return 2;
            }
        } else if (a == "--size" && (v = value())) {
            if (!parseSize(*v, w, h)) {
                std::fprintf(stderr, "render: bad --size %s (want WxH)\n", v->c_str());
                return 2;
            }
        } else if (a == "--quality" && (v = value())) {
            quality = *v;
        } else if (a == "--scale-mode" && (v = value())) {
            scale = *v;
        } else if (a == "-o" && (v = value())) {
            out = *v;
        } else if (!a.empty() && a[0] != '-' && file.empty()) {
            file = a;
        } else {
            std::fprintf(stderr, "render: unexpected argument %s\n", a.c_str());
            return 2;
        }
    }
    if (file.empty() || out.empty()) {
        std::fprintf(stderr, "usage: vellumo-cli render FILE [--frame N] [--size WxH] [--quality Q] [--scale-mode M] -o OUT.png\n");
        return 2;
    }

    // The movie plays with its scripts, as in the window: what they draw,
    // place and filter is on the picture. Traces are not printed.
    rt::avm1::MovieRunner runner([](const std::string&) {});
    render::Renderer pictureRenderer;
    // The callback holds the renderer by reference, so pictureRenderer must exist whenever the
    // running movie asks for a picture.
    runner.setPictureRenderer([&](const gfx::DisplayList& list, const gfx::BitmapView& target) {
        pictureRenderer.render(list, target);
    });
    rt::Player& player = runner.player();
    if (!quality.empty() && !applyQuality(player, quality)) {
        std::fprintf(stderr, "render: unknown quality %s (High, Medium, Low, AutoHigh, AutoLow, 0-3)\n", quality.c_str());
        return 2;
    }
    std::error_code ec;
    // With the error code, absolute returns an empty path instead of throwing, and opening that
    // fails with the message below.
    std::string path = std::filesystem::absolute(file, ec).string();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "render: %s: not found or not readable\n", file.c_str());
        return 1;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (auto st = runner.load(std::move(bytes), path); !st) {
        std::fprintf(stderr, "render: %s: %s\n", file.c_str(), st.error().describe().c_str());
        return 1;
    }
    if (!scale.empty() && !applyScaleMode(player, scale)) {
        std::fprintf(stderr, "render: unknown scale mode %s (0 show all, 1 no border, 2 exact fit, 3 no scale)\n", scale.c_str());
        return 2;
    }
    // Level 0 is the loaded movie, so its library can be read only after load has succeeded.
    const rt::MovieLibrary& lib = *player.level(0)->library();
    for (const base::Error& e : lib.movie().warnings)
        std::fprintf(stderr, "render: skipped: %s\n", e.describe().c_str());
    for (const std::string& t : lib.unsupportedTags())
        std::fprintf(stderr, "render: not drawn: %s\n", t.c_str());

    runner.run(frames);

    swf::Rect stage = player.stageRect();
    // Testing w alone is enough because parseSize sets both sides together. Twenty twips make a
    // pixel, so a stage of 11000 by 8000 gives 550 by 400; the clamp keeps an empty or huge stage
    // within 1 to 8192.
    if (!w) {
        w = std::clamp(stage.width() / 20, 1, 8192);
        h = std::clamp(stage.height() / 20, 1, 8192);
    }
    gfx::DisplayList list;
    rt::buildDisplayList(player, w, h, list);
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    // The view borrows the image's memory, so drawing through it fills the image directly.
    // bytesPerLine is passed along because a row's length in memory is the image's to decide.
    gfx::BitmapView view{image.bits(), w, h, image.bytesPerLine()};
    render::Renderer renderer;
    renderer.render(list, view);
    // The format is named outright, so the output is a PNG whatever suffix the file name has.
    if (!image.save(QString::fromStdString(out), "PNG")) {
        std::fprintf(stderr, "render: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

} // namespace

VELLUMO_CLI_COMMAND(render, "render", "run a movie for some frames and write the stage as PNG",
                    "Usage: vellumo-cli render FILE [--frame N] [--size WxH] [--quality Q] [--scale-mode M] -o OUT.png\n"
                    "\n"
                    "Runs the movie for N frames (default 1: the first frame) and writes what the stage\n"
                    "shows. --size sets the picture size (default the movie's stage size); --quality is\n"
                    "High, Medium, Low, AutoHigh or AutoLow (default Medium); --scale-mode is 0 show all,\n"
                    "1 no border, 2 exact fit (default) or 3 no scale. Content that cannot be drawn is\n"
                    "reported on stderr and the rest is drawn.\n",
                    runRender);
