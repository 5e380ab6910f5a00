// Golden pictures: small movies built from records, written with the swf
// writer and read back, played by the runtime and drawn by the renderer,
// compared with reference PNGs in tests/runtime/golden/ that were checked by
// eye. VELLUMO_REBASELINE=1 writes the references instead of comparing.

#include "Fixtures.h"

#include "render/Renderer.h"
#include "runtime/Player.h"
#include "runtime/Stage.h"
#include "runtime/avm1/MovieRunner.h"
#include "swf/avm1/Assembler.h"

#include <QImage>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>

using namespace fx;

namespace {

const std::string kGoldenDir = std::string(VELLUMO_SOURCE_DIR) + "/tests/runtime/golden/";

swf::GradRecord stop(uint8_t ratio, swf::RGBA c) { return {ratio, c}; }

// A 4x4 checker of red and translucent blue, straight RGBA rows.
uint16_t checkerBitmap(Maker& m)
{
    swf::DefineBitsLossless2 b;
    b.characterId = m.nextId();
    b.format = swf::BitmapFormat::Rgb24;
    b.width = 4;
    b.height = 4;
    std::vector<uint8_t> argb;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            bool red = (x + y) % 2 == 0;
            // premultiplied ARGB
            if (red)
                argb.insert(argb.end(), {255, 255, 0, 0});
            else
                argb.insert(argb.end(), {128, 0, 0, 128});
        }
    uLongf size = compressBound(uLong(argb.size()));
    b.zlibData.resize(size);
    compress(b.zlibData.data(), &size, argb.data(), uLong(argb.size()));
    b.zlibData.resize(size);
    return m.define(swf::Tag::of(b));
}

// Renders a movie (through the swf writer and parser) after `frames` frames.
QImage renderMovie(const Maker& m, int w, int h, const std::function<void(rt::Player&)>& setup = {}, int frames = 1)
{
    rt::RecordingHost host;
    rt::Player player(host);
    auto bytes = swf::writeMovie(*m.build());
    EXPECT_TRUE(bytes.hasValue());
    if (!bytes)
        return {};
    auto st = player.loadMovieBytes(0, *bytes, "/tmp/golden.swf");
    EXPECT_TRUE(st.hasValue()) << (st ? "" : st.error().describe());
    if (setup)
        setup(player);
    for (int i = 1; i < frames; ++i)
        player.advanceFrame();
    gfx::DisplayList list;
    rt::buildDisplayList(player, w, h, list);
    QImage img(w, h, QImage::Format_RGBA8888_Premultiplied);
    render::Renderer r;
    r.render(list, gfx::BitmapView{img.bits(), w, h, img.bytesPerLine()});
    return img;
}

void compareGolden(const std::string& name, const QImage& got)
{
    std::string path = kGoldenDir + name + ".png";
    if (std::getenv("VELLUMO_REBASELINE")) {
        ASSERT_TRUE(got.save(QString::fromStdString(path), "PNG")) << path;
        return;
    }
    QImage want(QString::fromStdString(path));
    ASSERT_FALSE(want.isNull()) << "missing reference " << path;
    want = want.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    ASSERT_EQ(want.size(), got.size()) << name;
    // Small differences in anti-aliasing are fine; a wrong colour or shape is not.
    int outliers = 0;
    for (int y = 0; y < got.height(); ++y) {
        auto* a = reinterpret_cast<const uint8_t*>(got.constScanLine(y));
        auto* b = reinterpret_cast<const uint8_t*>(want.constScanLine(y));
        for (int x = 0; x < got.width() * 4; x += 4) {
            int d = 0;
            for (int c = 0; c < 4; ++c)
                d = std::max(d, std::abs(int(a[x + c]) - int(b[x + c])));
            if (d > 6)
                ++outliers;
        }
    }
    EXPECT_LE(outliers, got.width() * got.height() / 500) << name << ": " << outliers << " pixels differ";
    if (outliers > got.width() * got.height() / 500)
        got.save(QString::fromStdString("/tmp/" + name + ".actual.png"), "PNG");
}

} // namespace

TEST(Golden, FillStyles)
{
    Maker m(240, 80);
    m.background({255, 255, 255, 255});
    uint16_t bmp = checkerBitmap(m);
    std::vector<swf::FillStyle> fills(12);
    auto gradient = [](uint8_t type, std::vector<swf::GradRecord> stops, double size = 800) {
        swf::FillStyle f;
        f.type = type;
        f.matrix = at(380, 380, size / 32768.0, size / 32768.0);
        f.gradient.records.assign(stops.begin(), stops.end());
        return f;
    };
    fills[0] = solid({200, 30, 30, 255});
    fills[1] = gradient(swf::FillType::LinearGradient, {stop(0, {255, 0, 0, 255}), stop(128, {0, 255, 0, 255}), stop(255, {0, 0, 255, 255})});
    fills[2] = gradient(swf::FillType::RadialGradient, {stop(0, {255, 255, 255, 255}), stop(255, {0, 0, 128, 255})});
    fills[3] = gradient(swf::FillType::FocalRadialGradient, {stop(0, {255, 255, 0, 255}), stop(255, {128, 0, 0, 255})});
    fills[3].gradient.focalPoint = 180; // 0.7 in 8.8
    fills[4].type = swf::FillType::NonSmoothedRepeatingBitmap;
    fills[4].bitmapId = bmp;
    fills[4].matrix = at(0, 0, 40, 40); // 2 px per bitmap pixel
    fills[5].type = swf::FillType::NonSmoothedClippedBitmap;
    fills[5].bitmapId = bmp;
    fills[5].matrix = at(200, 200, 80, 80);
    // Second row: spread modes, linear-RGB interpolation, translucent stops, a smoothed repeating bitmap.
    fills[6] = gradient(swf::FillType::LinearGradient, {stop(0, {0, 0, 0, 255}), stop(255, {255, 255, 255, 255})}, 250);
    fills[6].gradient.spreadMode = 1; // reflect
    fills[7] = gradient(swf::FillType::LinearGradient, {stop(0, {0, 0, 0, 255}), stop(255, {255, 255, 255, 255})}, 250);
    fills[7].gradient.spreadMode = 2; // repeat
    fills[8] = gradient(swf::FillType::LinearGradient, {stop(0, {255, 0, 0, 255}), stop(255, {0, 0, 255, 255})});
    fills[8].gradient.interpolationMode = 1; // linear RGB
    fills[9] = gradient(swf::FillType::RadialGradient, {stop(0, {0, 128, 0, 255}), stop(255, {255, 255, 0, 255})}, 300);
    fills[9].gradient.spreadMode = 1;
    fills[10] = gradient(swf::FillType::LinearGradient, {stop(0, {0, 0, 255, 255}), stop(255, {0, 0, 255, 0})});
    fills[11].type = swf::FillType::RepeatingBitmap;
    fills[11].bitmapId = bmp;
    fills[11].matrix = at(0, 0, 60, 60);
    for (int i = 0; i < 12; ++i) {
        swf::ShapeWithStyle s;
        s.styles.fills.push_back(fills[i]);
        polygon(s.shape, {{0, 0}, {760, 0}, {760, 760}, {0, 760}}, 1);
        uint16_t id = m.shape(s, {0, 760, 0, 760});
        m.place(id, uint16_t(i + 1), at(800 * (i % 6) + 40, i < 6 ? 40 : 840));
    }
    m.show();
    compareGolden("fill_styles", renderMovie(m, 240, 80));
}

TEST(Golden, LineStyles)
{
    Maker m(160, 100);
    swf::ShapeWithStyle s;
    s.styles.lines.push_back(lineStyle(0, {0, 0, 0, 255}));        // hairline
    s.styles.lines.push_back(lineStyle(20, {200, 0, 0, 255}));     // 1 px
    s.styles.lines.push_back(lineStyle(100, {0, 0, 200, 128}));    // 5 px, half transparent
    swf::LineStyle l4;
    l4.width = 160;
    l4.color = {0, 150, 0, 255};
    l4.startCapStyle = 1; // none
    l4.endCapStyle = 2;   // square
    l4.joinStyle = 2;     // miter
    l4.miterLimitFactor = 3 * 256;
    s.styles.lines.push_back(l4);
    auto open = [&](std::vector<std::pair<int32_t, int32_t>> pts, uint32_t line) {
        swf::StyleChange& r = s.shape.addChange();
        r.hasMove = true;
        r.moveX = pts[0].first;
        r.moveY = pts[0].second;
        r.hasLine = true;
        r.line = line;
        for (size_t i = 1; i < pts.size(); ++i)
            s.shape.addEdge(swf::ShapeEdge::straight(pts[i].first - pts[i - 1].first, pts[i].second - pts[i - 1].second));
    };
    open({{200, 200}, {3000, 200}}, 1);
    open({{200, 500}, {3000, 500}}, 2);
    open({{200, 900}, {3000, 900}}, 3);
    open({{400, 1900}, {1200, 1300}, {2000, 1900}}, 4);
    ellipse(s.shape, 2700, 1500, 300, 300, 0, 3);
    uint16_t id = m.shape4(s, {0, 3200, 0, 2000});
    m.place(id, 1).show();
    compareGolden("line_styles", renderMovie(m, 160, 100));
}

TEST(Golden, MorphAtRatios)
{
    Maker m(180, 60);
    swf::DefineMorphShape mo;
    mo.characterId = m.nextId();
    swf::MorphFillStyle f;
    f.startColor = {255, 0, 0, 255};
    f.endColor = {0, 0, 255, 255};
    mo.fills.push_back(f);
    swf::MorphLineStyle l;
    l.startWidth = 20;
    l.endWidth = 80;
    l.startColor = {0, 0, 0, 255};
    l.endColor = {0, 160, 0, 255};
    mo.lines.push_back(l);
    // A square that morphs into a diamond: the same four edges.
    polygon(mo.startEdges, {{100, 100}, {1000, 100}, {1000, 1000}, {100, 1000}}, 1, 1);
    polygon(mo.endEdges, {{550, 50}, {1050, 550}, {550, 1050}, {50, 550}}, 0, 0);
    for (auto& r : mo.endEdges.changes)
        r.hasFill0 = r.hasFill1 = r.hasLine = false;
    mo.startBounds = {100, 1000, 100, 1000};
    mo.endBounds = {50, 1050, 50, 1050};
    uint16_t id = m.define(swf::Tag::of(mo));
    const uint16_t ratios[] = {0, 32768, 65535};
    for (int i = 0; i < 3; ++i) {
        swf::PlaceObject2 p;
        p.depth = uint16_t(i + 1);
        p.characterId = id;
        p.matrix = at(i * 1200, 0);
        p.ratio = ratios[i];
        m.placeRecord(p);
    }
    m.show();
    compareGolden("morph_ratios", renderMovie(m, 180, 60));
}

TEST(Golden, NestedSpritesMasksAndColourTransforms)
{
    Maker m(200, 100);
    m.background({240, 240, 240, 255});
    uint16_t red = m.rect(0, 0, 600, 600, {220, 0, 0, 255});
    uint16_t blue = m.rect(0, 0, 400, 400, {0, 0, 220, 255});
    // inner sprite: a blue square, rotated by its placement
    Frames innerF;
    innerF.place(blue, 1, at(100, 100)).show();
    uint16_t inner = m.sprite(innerF);
    Frames outerF;
    outerF.place(red, 1).place(inner, 2, at(300, 300, 1.5, 1.5)).show();
    uint16_t outer = m.sprite(outerF);
    m.place(outer, 1, at(100, 100));
    // the same sprite with a colour transform (half alpha, add green)
    swf::PlaceObject2 tinted;
    tinted.depth = 2;
    tinted.characterId = outer;
    tinted.matrix = at(1400, 100);
    swf::CXForm cx;
    cx.alphaMult = 128;
    cx.greenAdd = 120;
    tinted.cxform = cx;
    m.placeRecord(tinted);
    // a circle mask over stripes on the right
    swf::ShapeWithStyle circle;
    circle.styles.fills.push_back(solid({0, 0, 0, 255}));
    ellipse(circle.shape, 0, 0, 600, 600, 1);
    uint16_t mask = m.shape(circle, {-600, 600, -600, 600});
    m.mask(mask, 3, 10, at(3300, 1000));
    for (int i = 0; i < 6; ++i)
        m.place(i % 2 ? red : blue, uint16_t(4 + i), at(2600 + i * 240, 300, 0.4, 2.5));
    m.place(blue, 20, at(3600, 1500, 0.3, 0.3)); // above the masked range: not clipped
    m.show();
    compareGolden("nested_masks_cxform", renderMovie(m, 200, 100));
}

TEST(Golden, ScaleModes)
{
    // A 100x50 stage with a frame drawn at its edges, shown in a 120x90 viewport.
    Maker m(100, 50);
    m.background({255, 255, 200, 255});
    swf::ShapeWithStyle s;
    s.styles.fills.push_back(solid({0, 120, 0, 255}));
    polygon(s.shape, {{0, 0}, {2000, 0}, {2000, 1000}, {0, 1000}}, 1);
    polygon(s.shape, {{200, 200}, {200, 800}, {1800, 800}, {1800, 200}}, 1); // hole (even-odd)
    uint16_t id = m.shape(s, {0, 2000, 0, 1000});
    m.place(id, 1).show();
    for (auto [mode, name] : {std::pair{rt::StageScale::ShowAll, "scale_showall"}, std::pair{rt::StageScale::NoBorder, "scale_noborder"},
                              std::pair{rt::StageScale::ExactFit, "scale_exactfit"}, std::pair{rt::StageScale::NoScale, "scale_noscale"}}) {
        SCOPED_TRACE(name);
        compareGolden(name, renderMovie(m, 120, 90, [mode = mode](rt::Player& p) { p.setStageScale(mode); }));
    }
}

TEST(Golden, Qualities)
{
    Maker m(60, 60);
    uint16_t bmp = checkerBitmap(m);
    swf::ShapeWithStyle s;
    swf::FillStyle bf;
    bf.type = swf::FillType::ClippedBitmap; // smoothed at High only
    bf.bitmapId = bmp;
    bf.matrix = at(0, 0, 140, 140);
    s.styles.fills.push_back(bf);
    s.styles.fills.push_back(solid({0, 0, 0, 255}));
    polygon(s.shape, {{0, 0}, {560, 0}, {560, 560}, {0, 560}}, 1);
    ellipse(s.shape, 900, 900, 250, 250, 2);
    uint16_t id = m.shape(s, {0, 1200, 0, 1200});
    m.place(id, 1, at(20, 20)).show();
    for (const char* q : {"Low", "Medium", "High", "AutoLow", "AutoHigh"}) {
        SCOPED_TRACE(q);
        std::string name = std::string("quality_") + q;
        compareGolden(name, renderMovie(m, 60, 60, [q](rt::Player& p) { p.SetQuality2(q); }));
    }
}

TEST(Golden, LevelsLieOverTheMovie)
{
    Maker base(100, 60);
    base.background({200, 220, 255, 255});
    uint16_t r = base.rect(0, 0, 1000, 1000, {255, 0, 0, 255});
    base.place(r, 1, at(100, 100)).show();
    Maker over(100, 60);
    uint16_t g = over.rect(0, 0, 1000, 600, {0, 160, 0, 200});
    over.place(g, 1, at(600, 500)).show();
    auto overBytes = swf::writeMovie(*over.build());
    ASSERT_TRUE(overBytes.hasValue());
    compareGolden("levels", renderMovie(base, 100, 60, [&](rt::Player& p) {
        ASSERT_TRUE(p.loadMovieBytes(3, *overBytes, "/tmp/over.swf").hasValue());
    }));
}

TEST(Golden, BlendModesAndFilters)
{
    Maker m(150, 60);
    m.background({255, 255, 255, 255});
    uint16_t yellow = m.rect(0, 0, 800, 800, {255, 220, 0, 255});
    uint16_t blue = m.rect(0, 0, 600, 600, {0, 80, 255, 255});
    auto place3 = [&](uint16_t id, uint16_t depth, swf::Matrix mx, uint8_t blend, std::vector<swf::Filter> filters) {
        swf::PlaceObject3 p;
        p.depth = depth;
        p.characterId = id;
        p.matrix = mx;
        if (blend)
            p.blendMode = blend;
        p.filters = std::move(filters);
        m.add(swf::Tag::of(p));
    };
    m.place(yellow, 1, at(100, 100));
    place3(blue, 2, at(500, 400), swf::BlendMode::Multiply, {}); // green where it overlaps yellow
    swf::Filter blur;
    blur.type = swf::FilterType::Blur;
    blur.blurX = blur.blurY = 6 << 16;
    blur.passes = 2;
    place3(blue, 3, at(1300, 300), 0, {blur});
    swf::Filter shadow;
    shadow.type = swf::FilterType::DropShadow;
    shadow.color = {0, 0, 0, 160};
    shadow.blurX = shadow.blurY = 4 << 16;
    shadow.distance = 5 << 16;
    shadow.angle = int32_t(0.785398 * 65536);
    shadow.strength = 256;
    shadow.compositeSource = true;
    place3(yellow, 4, at(2100, 200), 0, {shadow});
    m.show();
    compareGolden("blend_filters", renderMovie(m, 150, 60));
}

TEST(Golden, ButtonStates)
{
    // A push button: up is a blue pill with a dark outline, over lightens it
    // and shows a yellow dot, down darkens it and sinks it by two pixels.
    // Its hit area is the whole pill; the mouse moves the state along.
    Maker m(120, 60);
    m.background({235, 235, 235, 255});
    auto pill = [&](swf::RGBA fill, int32_t dy) {
        swf::ShapeWithStyle s;
        s.styles.fills.push_back(solid(fill));
        s.styles.lines.push_back(lineStyle(40, {20, 30, 60, 255}));
        polygon(s.shape, {{400, 300 + dy}, {2000, 300 + dy}, {2200, 600 + dy}, {2000, 900 + dy}, {400, 900 + dy}, {200, 600 + dy}}, 1, 1);
        return m.shape(s, {180, 2220, 280 + dy, 920 + dy});
    };
    uint16_t up = pill({60, 110, 220, 255}, 0);
    uint16_t over = pill({110, 160, 250, 255}, 0);
    uint16_t down = pill({30, 60, 150, 255}, 40);
    swf::ShapeWithStyle dot;
    dot.styles.fills.push_back(solid({255, 210, 0, 255}));
    ellipse(dot.shape, 1200, 600, 160, 160, 1);
    uint16_t dotId = m.shape(dot, {1040, 1360, 440, 760});
    namespace S = swf::ButtonState;
    swf::DefineButton2 b;
    b.buttonId = m.nextId();
    b.characters = {buttonRecord(S::Up | S::HitTest, up, 1), buttonRecord(S::Over, over, 1), buttonRecord(S::Down, down, 1),
                    buttonRecord(S::Over, dotId, 2)};
    uint16_t id = m.define(swf::Tag::of(b));
    m.place(id, 1, at(0, 0)).show();
    const auto state = [](bool move, bool press) {
        return [=](rt::Player& p) {
            if (move)
                p.mouseMove(1200, 600);
            if (press)
                p.mouseDown();
        };
    };
    compareGolden("button_up", renderMovie(m, 120, 60, state(false, false)));
    compareGolden("button_over", renderMovie(m, 120, 60, state(true, false)));
    compareGolden("button_down", renderMovie(m, 120, 60, state(true, true)));
}

TEST(Golden, ScalingGrid)
{
    // A 40 x 40 pixel panel with a border and corner marks, its grid 8 pixels
    // in, placed at three sizes: the border and marks keep their width.
    Maker m(200, 100);
    m.background({255, 255, 255, 255});
    swf::ShapeWithStyle s;
    s.styles.fills = {solid({40, 40, 40, 255}), solid({250, 200, 80, 255}), solid({220, 40, 40, 255})};
    polygon(s.shape, {{0, 0}, {800, 0}, {800, 800}, {0, 800}}, 1);
    polygon(s.shape, {{80, 80}, {720, 80}, {720, 720}, {80, 720}}, 2);
    polygon(s.shape, {{0, 0}, {120, 0}, {120, 120}, {0, 120}}, 3);
    polygon(s.shape, {{680, 680}, {800, 680}, {800, 800}, {680, 800}}, 3);
    uint16_t shape = m.shape(s, {0, 800, 0, 800});
    Frames f;
    f.place(shape, 1).show();
    uint16_t sprite = m.sprite(f);
    swf::DefineScalingGrid g;
    g.characterId = sprite;
    g.splitter = {160, 640, 160, 640};
    m.define(swf::Tag::of(g));
    m.place(sprite, 1, at(100, 100)).place(sprite, 2, at(1100, 100, 3, 1)).place(sprite, 3, at(100, 1100, 1.5, 0.8)).show();
    compareGolden("scaling_grid", renderMovie(m, 200, 100));
}

// Runs a movie with its scripts for one frame and draws the stage.
QImage renderScripted(const Maker& m, int w, int h)
{
    auto bytes = swf::writeMovie(*m.build());
    EXPECT_TRUE(bytes.hasValue());
    if (!bytes)
        return {};
    rt::avm1::MovieRunner runner([](const std::string&) {});
    EXPECT_TRUE(runner.load(*bytes, "/tmp/scripted.swf").hasValue());
    runner.run(1);
    gfx::DisplayList list;
    rt::buildDisplayList(runner.player(), w, h, list);
    QImage img(w, h, QImage::Format_RGBA8888_Premultiplied);
    render::Renderer r;
    r.render(list, gfx::BitmapView{img.bits(), w, h, img.bytesPerLine()});
    return img;
}

void addScript(Maker& m, const std::string& text)
{
    auto code = swf::avm1::assemble(text);
    EXPECT_TRUE(code) << code.error().describe();
    swf::DoAction a;
    if (code)
        a.actions.assign(code->begin(), code->end());
    m.add(swf::Tag::of(a));
}

// A script-set filter draws as a PlaceObject3 one does: the glow shows
// around the square in the colour it had when the array was assigned
// (changing the filter object later does not reach the clip), and an
// empty array takes it away.
TEST(Golden, ScriptSetFiltersDrawLikePlacedOnes)
{
    // f = new flash.filters.GlowFilter(0x0000FF, 1, 8, 8, 4, 2); a.filters = [f]; f.color = 0xFF0000
    const std::string glow =
        "Push \"f\" 2 4 8 8 1 255 6 \"flash\"\nGetVariable\nPush \"filters\"\nGetMember\n"
        "Push \"GlowFilter\"\nNewMethod\nSetVariable\n"
        "Push \"a\"\nGetVariable\nPush \"filters\" \"f\"\nGetVariable\nPush 1\nInitArray\nSetMember\n"
        "Push \"f\"\nGetVariable\nPush \"color\" 16711680\nSetMember\n";
    auto picture = [&](const std::string& script) -> QImage {
        Maker m(60, 60);
        m.background({255, 255, 255, 255});
        Frames inner;
        inner.place(m.rect(0, 0, 400, 400, {0, 0, 0, 255}), 1).show();
        uint16_t clip = m.sprite(inner);
        m.place(clip, 1, at(400, 400), "a");
        addScript(m, script);
        m.show();
        return renderScripted(m, 60, 60);
    };
    auto rgb = [](const QImage& img, int x, int y) { return img.pixelColor(x, y).rgb() & 0xFFFFFF; };

    QImage lit = picture(glow);
    ASSERT_FALSE(lit.isNull());
    EXPECT_EQ(rgb(lit, 30, 30), 0x000000u); // the square itself
    EXPECT_EQ(rgb(lit, 5, 5), 0xFFFFFFu);   // far from it
    QColor near = lit.pixelColor(18, 30);   // 2 px left of the square
    EXPECT_GT(near.blue(), 200);
    EXPECT_LT(near.red(), 80);
    EXPECT_LT(near.green(), 80);

    QImage cleared = picture(glow + "Push \"a\"\nGetVariable\nPush \"filters\" 0\nInitArray\nSetMember\n");
    EXPECT_EQ(rgb(cleared, 18, 30), 0xFFFFFFu);
    EXPECT_EQ(rgb(cleared, 30, 30), 0x000000u);
}

// lineGradientStyle paints the current line with the gradient: red where
// the box starts, blue where it ends.
TEST(Golden, LineGradientStylePaintsTheStroke)
{
    Maker m(60, 60);
    m.background({255, 255, 255, 255});
    addScript(m,
              "Push 100 0 10 3 \"_root\"\nGetVariable\nPush \"lineStyle\"\nCallMethod\nPop\n"
              "Push \"matrixType\" \"box\" \"x\" 0 \"y\" 0 \"w\" 60 \"h\" 60 \"r\" 0 6\nInitObject\n"
              "Push 255 0 2\nInitArray\nPush 100 100 2\nInitArray\nPush 255 16711680 2\nInitArray\n"
              "Push \"linear\" 5 \"_root\"\nGetVariable\nPush \"lineGradientStyle\"\nCallMethod\nPop\n"
              "Push 30 0 2 \"_root\"\nGetVariable\nPush \"moveTo\"\nCallMethod\nPop\n"
              "Push 30 60 2 \"_root\"\nGetVariable\nPush \"lineTo\"\nCallMethod\nPop\n");
    m.show();
    QImage img = renderScripted(m, 60, 60);
    ASSERT_FALSE(img.isNull());
    QColor left = img.pixelColor(4, 30), right = img.pixelColor(56, 30);
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.blue(), 60);
    EXPECT_GT(right.blue(), 200);
    EXPECT_LT(right.red(), 60);
    EXPECT_EQ(img.pixelColor(30, 10).rgb() & 0xFFFFFF, 0xFFFFFFu); // off the stroke
}

// Script-made bitmaps on the stage. Frame 1 makes a 4x4 red bitmap with a
// blue top-left quarter, attaches it to a clip scaled 5 times (20x20 px at
// 4,4), paints a 40x20 rectangle at 30,4 with it as a repeating bitmap fill
// at twice its size, and attaches a copy of the exported checker bitmap
// (BitmapData.loadBitmap) scaled 4 times at 74,4. Frame 2 sets the bitmap's
// last pixel green: the attached clip and the fill both show it. Frame 3
// disposes of it: both are gone.
TEST(Golden, ScriptBitmapsAttachedAndFilled)
{
    Maker m(100, 30);
    m.background({255, 255, 255, 255});
    m.exportAs(checkerBitmap(m), "checker");
    auto call = [](const std::string& target, const std::string& method, const std::string& args, int n) {
        return "Push " + args + (args.empty() ? "" : " ") + std::to_string(n) + " \"" + target + "\"\nGetVariable\nPush \"" + method
               + "\"\nCallMethod\nPop\n";
    };
    auto set = [](const std::string& target, const std::string& prop, int v) {
        return "Push \"" + target + "\"\nGetVariable\nPush \"" + prop + "\" " + std::to_string(v) + "\nSetMember\n";
    };
    std::string frame1 =
        // b = new flash.display.BitmapData(4, 4, false, 0xFF0000)
        "Push \"b\" 16711680 false 4 4 4 \"flash\"\nGetVariable\nPush \"display\"\nGetMember\nPush \"BitmapData\"\nNewMethod\nSetVariable\n"
        // b.fillRect(new flash.geom.Rectangle(0, 0, 2, 2), 0x0000FF)
        "Push 255 2 2 0 0 4 \"flash\"\nGetVariable\nPush \"geom\"\nGetMember\nPush \"Rectangle\"\nNewMethod\n"
        "Push 2 \"b\"\nGetVariable\nPush \"fillRect\"\nCallMethod\nPop\n"
        // m = new flash.geom.Matrix(2, 0, 0, 2, 30, 4)
        "Push \"m\" 4 30 2 0 0 2 6 \"flash\"\nGetVariable\nPush \"geom\"\nGetMember\nPush \"Matrix\"\nNewMethod\nSetVariable\n"
        // c = flash.display.BitmapData.loadBitmap("checker")
        "Push \"c\" \"checker\" 1 \"flash\"\nGetVariable\nPush \"display\"\nGetMember\nPush \"BitmapData\"\nGetMember\n"
        "Push \"loadBitmap\"\nCallMethod\nSetVariable\n";
    frame1 += call("_root", "createEmptyMovieClip", "1 \"holder\"", 2);
    frame1 += "Push 1 \"b\"\nGetVariable\nPush 2 \"holder\"\nGetVariable\nPush \"attachBitmap\"\nCallMethod\nPop\n";
    frame1 += set("holder", "_x", 4) + set("holder", "_y", 4) + set("holder", "_xscale", 500) + set("holder", "_yscale", 500);
    frame1 += call("_root", "createEmptyMovieClip", "2 \"f\"", 2);
    frame1 += "Push false true \"m\"\nGetVariable\nPush \"b\"\nGetVariable\nPush 4 \"f\"\nGetVariable\n"
              "Push \"beginBitmapFill\"\nCallMethod\nPop\n";
    frame1 += call("f", "moveTo", "4 30", 2) + call("f", "lineTo", "4 70", 2) + call("f", "lineTo", "24 70", 2)
              + call("f", "lineTo", "24 30", 2) + call("f", "endFill", "", 0);
    frame1 += call("_root", "createEmptyMovieClip", "3 \"checker\"", 2);
    frame1 += "Push 1 \"c\"\nGetVariable\nPush 2 \"checker\"\nGetVariable\nPush \"attachBitmap\"\nCallMethod\nPop\n";
    frame1 += set("checker", "_x", 74) + set("checker", "_y", 4) + set("checker", "_xscale", 400) + set("checker", "_yscale", 400);
    // The attached bitmap gives its clip a size: trace(holder._width).
    frame1 += "Push \"holder\"\nGetVariable\nPush \"_width\"\nGetMember\nTrace\n";
    addScript(m, frame1);
    m.show();
    addScript(m, call("b", "setPixel", "65280 3 3", 3));
    m.show();
    addScript(m, call("b", "dispose", "", 0));
    m.show();

    auto bytes = swf::writeMovie(*m.build());
    ASSERT_TRUE(bytes.hasValue());
    std::string traced;
    rt::avm1::MovieRunner runner([&](const std::string& line) { traced += line + "\n"; });
    ASSERT_TRUE(runner.load(*bytes, "/tmp/scripted.swf").hasValue());
    render::Renderer r;
    auto picture = [&] {
        gfx::DisplayList list;
        rt::buildDisplayList(runner.player(), 100, 30, list);
        QImage img(100, 30, QImage::Format_RGBA8888_Premultiplied);
        r.render(list, gfx::BitmapView{img.bits(), 100, 30, img.bytesPerLine()});
        return img;
    };
    auto rgb = [](const QImage& img, int x, int y) { return img.pixelColor(x, y).rgb() & 0xFFFFFF; };

    runner.run(1);
    EXPECT_EQ(traced, "20\n");
    QImage first = picture();
    compareGolden("script_bitmaps", first);
    EXPECT_EQ(rgb(first, 6, 6), 0x0000FFu);   // attached: the blue quarter
    EXPECT_EQ(rgb(first, 21, 21), 0xFF0000u); // attached: its red last pixel
    EXPECT_EQ(rgb(first, 31, 5), 0x0000FFu);  // fill: the blue quarter of the first tile
    EXPECT_EQ(rgb(first, 37, 11), 0xFF0000u); // fill: the tile's last pixel
    EXPECT_EQ(rgb(first, 45, 19), 0xFF0000u); // fill: the next tile's last pixel
    EXPECT_EQ(rgb(first, 75, 5), 0xFF0000u);  // loaded checker: red corner

    runner.player().advanceFrame();
    QImage second = picture();
    EXPECT_EQ(rgb(second, 21, 21), 0x00FF00u);
    EXPECT_EQ(rgb(second, 37, 11), 0x00FF00u);
    EXPECT_EQ(rgb(second, 45, 19), 0x00FF00u);
    EXPECT_EQ(rgb(second, 6, 6), 0x0000FFu);

    runner.player().advanceFrame();
    QImage third = picture();
    EXPECT_EQ(rgb(third, 6, 6), 0xFFFFFFu);
    EXPECT_EQ(rgb(third, 31, 5), 0xFFFFFFu);
    EXPECT_EQ(rgb(third, 75, 5), 0xFF0000u); // the other bitmap stays
}

// BitmapData.draw renders a clip's content in its own space (the clip's own
// position does not count) through the matrix; applyFilter with a blur
// spreads the copy past the square's edge. Both bitmaps are attached and
// looked at on the stage.
TEST(Golden, BitmapDrawAndApplyFilterUseTheRenderer)
{
    Maker m(100, 30);
    m.background({255, 255, 255, 255});
    auto call = [](const std::string& target, const std::string& method, const std::string& args, int n) {
        return "Push " + args + (args.empty() ? "" : " ") + std::to_string(n) + " \"" + target + "\"\nGetVariable\nPush \"" + method
               + "\"\nCallMethod\nPop\n";
    };
    auto make = [](const std::string& var, const std::string& args, int n, const std::string& pkg, const std::string& cls) {
        return "Push \"" + var + "\" " + args + " " + std::to_string(n) + " \"flash\"\nGetVariable\nPush \"" + pkg
               + "\"\nGetMember\nPush \"" + cls + "\"\nNewMethod\nSetVariable\n";
    };
    std::string s = call("_root", "createEmptyMovieClip", "1 \"src\"", 2);
    s += call("src", "beginFill", "16711680", 1) + call("src", "moveTo", "0 0", 2) + call("src", "lineTo", "0 10", 2)
         + call("src", "lineTo", "10 10", 2) + call("src", "lineTo", "10 0", 2) + call("src", "endFill", "", 0);
    s += "Push \"src\"\nGetVariable\nPush \"_x\" 80\nSetMember\n";
    s += make("b", "0 true 20 20", 4, "display", "BitmapData");
    s += make("mx", "5 5 1 0 0 1", 6, "geom", "Matrix");
    s += "Push \"mx\"\nGetVariable\nPush \"src\"\nGetVariable\nPush 2 \"b\"\nGetVariable\nPush \"draw\"\nCallMethod\nPop\n";
    s += make("c", "0 true 20 20", 4, "display", "BitmapData");
    s += make("f", "1 4 4", 3, "filters", "BlurFilter");
    s += make("pt", "0 0", 2, "geom", "Point");
    s += "Push \"f\"\nGetVariable\nPush \"pt\"\nGetVariable\nPush \"b\"\nGetVariable\nPush \"rectangle\"\nGetMember\n"
         "Push \"b\"\nGetVariable\nPush 4 \"c\"\nGetVariable\nPush \"applyFilter\"\nCallMethod\nPop\n";
    s += call("_root", "createEmptyMovieClip", "2 \"h\"", 2);
    s += "Push 1 \"b\"\nGetVariable\nPush 2 \"h\"\nGetVariable\nPush \"attachBitmap\"\nCallMethod\nPop\n";
    s += call("_root", "createEmptyMovieClip", "3 \"k\"", 2);
    s += "Push 1 \"c\"\nGetVariable\nPush 2 \"k\"\nGetVariable\nPush \"attachBitmap\"\nCallMethod\nPop\n";
    s += "Push \"k\"\nGetVariable\nPush \"_x\" 30\nSetMember\n";
    addScript(m, s);
    m.show();

    auto bytes = swf::writeMovie(*m.build());
    ASSERT_TRUE(bytes.hasValue());
    rt::avm1::MovieRunner runner([](const std::string&) {});
    render::Renderer r;
    runner.setPictureRenderer([&](const gfx::DisplayList& list, const gfx::BitmapView& target) { r.render(list, target); });
    ASSERT_TRUE(runner.load(*bytes, "/tmp/scripted.swf").hasValue());
    runner.run(1);
    gfx::DisplayList list;
    rt::buildDisplayList(runner.player(), 100, 30, list);
    QImage img(100, 30, QImage::Format_RGBA8888_Premultiplied);
    r.render(list, gfx::BitmapView{img.bits(), 100, 30, img.bytesPerLine()});
    compareGolden("bitmap_draw_filter", img);
    auto rgb = [&](int x, int y) { return img.pixelColor(x, y).rgb() & 0xFFFFFF; };
    EXPECT_EQ(rgb(85, 5), 0xFF0000u);  // the clip itself, where it was moved to
    EXPECT_EQ(rgb(10, 10), 0xFF0000u); // drawn: at 5..15 through the matrix
    EXPECT_EQ(rgb(2, 2), 0xFFFFFFu);
    EXPECT_EQ(rgb(17, 10), 0xFFFFFFu);
    EXPECT_EQ(rgb(40, 10), 0xFF0000u); // blurred copy: the middle stays red
    QColor edge = img.pixelColor(34, 10); // one pixel outside the square
    EXPECT_GT(edge.green(), 60);
    EXPECT_LT(edge.green(), 250);
    EXPECT_EQ(rgb(31, 10), 0xFFFFFFu);
}
