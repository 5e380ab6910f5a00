// The renderer on a busy 550 x 400 stage: 200 anti-aliased curved paths
// with linear and radial gradients, 120 solid shapes, 40 strokes and 20
// bitmap fills, per quality; a plain memset of the same buffer (the floor);
// and QPainter drawing the same scene into a QImage, for comparison.
//
// A second scene, filters and text, measures layers with filters and many
// tiny glyph shapes.
//
// Counters: fps (frames per second), ms_per_mpix (milliseconds per megapixel
// of coverage composited, or of buffer written for memset), cpu_ms (CPU time
// a frame of the whole process, all threads). QPainter hands part of each
// frame to a pooled thread of Qt's, which the benchmark's own CPU column (the
// calling thread only) leaves out: compare the renderers by cpu_ms, or by the
// time column with the process pinned to one core (taskset -c N).

#include "gfx/DisplayList.h"
#include "render/Renderer.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <time.h>

namespace {

using namespace gfx;

constexpr int kWidth = 550;
constexpr int kHeight = 400;

// One drawable of the scene, kept in a form both renderers can draw.
struct Item {
    enum Kind { Gradient, Solid, Stroke, BitmapFill } kind;
    Path path;
    FillStyle fill;
    LineStyle line;
    Matrix matrix;
};

BitmapRef makeBitmap()
{
    auto b = std::make_shared<Bitmap>(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            b->setPixel(x, y, Rgba(uint8_t(x * 4), uint8_t(y * 4), uint8_t(((x ^ y) & 8) ? 255 : 0), 255).premultiplied());
    return b;
}

Path blob(std::mt19937& rng, double r)
{
    // A closed curvy outline of 6 to 10 quadratic arcs around the origin.
    std::uniform_real_distribution<double> jitter(0.6, 1.2);
    const int n = 6 + int(rng() % 5);
    Path p;
    double px = r, py = 0;
    p.moveTo(px, py);
    for (int i = 1; i <= n; ++i) {
        const double a = 2 * M_PI * i / n, am = 2 * M_PI * (i - 0.5) / n;
        const double rr = i == n ? r : r * jitter(rng), rc = r * jitter(rng) * 1.2;
        p.quadTo(rc * std::cos(am), rc * std::sin(am), rr * std::cos(a), rr * std::sin(a));
    }
    p.close();
    return p;
}

std::vector<Item> buildScene()
{
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> X(0, kWidth), Y(0, kHeight), R(12, 60), A(0, 2 * M_PI);
    auto color = [&](uint8_t alpha) { return Rgba(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), alpha); };
    const BitmapRef bitmap = makeBitmap();
    std::vector<Item> items;
    for (int i = 0; i < 200; ++i) {
        Item it{Item::Gradient, blob(rng, R(rng)), {}, {}, Matrix::translate(X(rng), Y(rng)) * Matrix::rotate(A(rng))};
        it.fill.kind = i % 2 ? FillKind::LinearGradient : FillKind::RadialGradient;
        const double s = R(rng) / Gradient::kHalfSize;
        it.fill.gradient.matrix = Matrix::scale(s, s);
        it.fill.gradient.stops = {{0, color(255)}, {128, color(200)}, {255, color(255)}};
        items.push_back(std::move(it));
    }
    for (int i = 0; i < 120; ++i) {
        Item it{Item::Solid, {}, FillStyle::solid(color(i % 3 ? 255 : 160)), {}, Matrix::translate(X(rng), Y(rng))};
        it.path.addRect(-R(rng) / 2, -R(rng) / 2, R(rng) / 2, R(rng) / 2);
        items.push_back(std::move(it));
    }
    for (int i = 0; i < 40; ++i) {
        Item it{Item::Stroke, {}, {}, {}, Matrix::identity()};
        it.path.moveTo(X(rng), Y(rng));
        it.path.quadTo(X(rng), Y(rng), X(rng), Y(rng));
        it.path.lineTo(X(rng), Y(rng));
        it.line.width = 1 + i % 6;
        it.line.color = color(255);
        items.push_back(std::move(it));
    }
    for (int i = 0; i < 20; ++i) {
        Item it{Item::BitmapFill, {}, {}, {}, Matrix::translate(X(rng), Y(rng)) * Matrix::rotate(A(rng))};
        const double r = R(rng);
        it.path.addEllipse(0, 0, r, r * 0.7);
        it.fill.kind = FillKind::Bitmap;
        it.fill.bitmap = bitmap;
        it.fill.bitmapRepeat = i % 2;
        it.fill.bitmapMatrix = Matrix::translate(-r, -r) * Matrix::scale(r / 32, r / 32);
        items.push_back(std::move(it));
    }
    return items;
}

const std::vector<Item>& scene()
{
    static const std::vector<Item> items = buildScene();
    return items;
}

DisplayList displayList(Quality q)
{
    DisplayList l;
    l.quality = q;
    l.stageScale = 1;
    for (const Item& it : scene()) {
        auto s = std::make_shared<Shape>();
        if (it.kind == Item::Stroke)
            s->addStroke(it.path, it.line);
        else
            s->addFill(it.path, it.fill);
        l.drawShape(s, it.matrix);
    }
    return l;
}

// CPU seconds the whole process has used, every thread counted.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_Render(benchmark::State& state)
{
    const Quality q = Quality(state.range(0));
    const DisplayList list = displayList(q);
    Bitmap target(kWidth, kHeight);
    render::Renderer r;
    r.render(list, target.view());
    const uint64_t filled = r.pixelsFilled();
    double seconds = 0;
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        r.render(list, target.view());
        benchmark::DoNotOptimize(target.pixels());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double frames = double(state.iterations());
    state.counters["fps"] = frames / seconds;
    state.counters["cpu_ms"] = (processCpuSeconds() - cpu0) * 1e3 / frames;
    state.counters["mpix_filled"] = double(filled) / 1e6;
    state.counters["ms_per_mpix"] = seconds * 1e3 / (frames * double(filled) / 1e6);
    state.SetLabel(q == Quality::Low ? "low" : q == Quality::Medium ? "medium" : "high");
}
BENCHMARK(BM_Render)->Arg(int(Quality::Low))->Arg(int(Quality::Medium))->Arg(int(Quality::High))->Unit(benchmark::kMillisecond);

// The filters-and-text scene: 40 lines of 45 small glyph outlines (curved
// letters of 7 x 10 pixels, as text is drawn: one shape per glyph), and 12
// layers with a drop shadow, blur, glow or bevel over a few shapes each.
DisplayList filtersAndTextList(Quality q)
{
    std::mt19937 rng(777);
    DisplayList l;
    l.quality = q;
    l.stageScale = 1;
    std::vector<ShapeRef> glyphs;
    for (int g = 0; g < 26; ++g) {
        // A bowl and a stem of varying proportions, like a lowercase letter.
        Path p;
        const double w = 4 + g % 3, h = 6 + g % 4;
        p.addEllipse(w / 2, h - w / 2, w / 2, w / 2);
        p.addEllipse(w / 2, h - w / 2, w / 4, w / 4 + 0.5);
        p.addRect(w - 1.2, g % 2 ? -3 : h - w, w, h);
        auto s = std::make_shared<Shape>();
        s->addFill(p, FillStyle::solid(Rgba(20, 20, 20)), FillRule::EvenOdd);
        glyphs.push_back(s);
    }
    for (int line = 0; line < 40; ++line)
        for (int i = 0; i < 45; ++i)
            l.drawShape(glyphs[rng() % glyphs.size()], Matrix::translate(8 + i * 12, 8 + line * 10));
    const FilterKind kinds[4] = {FilterKind::DropShadow, FilterKind::Blur, FilterKind::Glow, FilterKind::Bevel};
    for (int k = 0; k < 12; ++k) {
        Filter f;
        f.kind = kinds[k % 4];
        f.blurX = f.blurY = 6;
        f.passes = 2;
        f.color = Rgba(0, 0, 0, 160);
        l.beginLayer(BlendMode::Normal, 1, {f});
        for (int j = 0; j < 3; ++j) {
            Path p;
            p.addEllipse(0, 0, 18 + j * 6, 12 + j * 4);
            auto s = std::make_shared<Shape>();
            s->addFill(p, FillStyle::solid(Rgba(uint8_t(rng()), uint8_t(rng()), uint8_t(rng()))));
            l.drawShape(s, Matrix::translate(40 + (k % 6) * 90 + j * 8, 100 + (k / 6) * 160 + j * 6));
        }
        l.endLayer();
    }
    return l;
}

void BM_RenderFiltersAndText(benchmark::State& state)
{
    const Quality q = Quality(state.range(0));
    const DisplayList list = filtersAndTextList(q);
    Bitmap target(kWidth, kHeight);
    render::Renderer r;
    r.render(list, target.view());
    double seconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        r.render(list, target.view());
        benchmark::DoNotOptimize(target.pixels());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["fps"] = double(state.iterations()) / seconds;
    state.SetLabel(q == Quality::Low ? "low" : q == Quality::Medium ? "medium" : "high");
}
BENCHMARK(BM_RenderFiltersAndText)->Arg(int(Quality::Low))->Arg(int(Quality::Medium))->Arg(int(Quality::High))->Unit(benchmark::kMillisecond);

void BM_Memset(benchmark::State& state)
{
    Bitmap target(kWidth, kHeight);
    double seconds = 0;
    int fill = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memset(target.pixels(), ++fill & 0xff, size_t(kWidth) * kHeight * 4);
        benchmark::DoNotOptimize(target.pixels());
        benchmark::ClobberMemory();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double mpix = double(kWidth) * kHeight / 1e6;
    state.counters["fps"] = double(state.iterations()) / seconds;
    state.counters["ms_per_mpix"] = seconds * 1e3 / (double(state.iterations()) * mpix);
}
BENCHMARK(BM_Memset)->Unit(benchmark::kMicrosecond);

QTransform qt(const Matrix& m) { return QTransform(m.a, m.b, m.c, m.d, m.tx, m.ty); }

QPainterPath qpath(const Path& p)
{
    QPainterPath q;
    const auto& pts = p.points();
    size_t i = 0;
    for (Path::Verb v : p.verbs()) {
        switch (v) {
        case Path::Verb::Move: q.moveTo(pts[i].x, pts[i].y); ++i; break;
        case Path::Verb::Line: q.lineTo(pts[i].x, pts[i].y); ++i; break;
        case Path::Verb::Quad: q.quadTo(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y); i += 2; break;
        case Path::Verb::Close: q.closeSubpath(); break;
        }
    }
    return q;
}

QColor qcolor(Rgba c) { return QColor(c.r, c.g, c.b, c.a); }

void BM_QPainter(benchmark::State& state)
{
    // The same items, converted once, as a Qt program would keep them.
    struct QItem {
        QPainterPath path;
        QBrush brush;
        QPen pen;
        QTransform transform;
        bool stroke;
    };
    const BitmapRef bm = scene().back().fill.bitmap;
    QImage texture(reinterpret_cast<const uchar*>(bm->pixels()), bm->width(), bm->height(), int(bm->stride()),
                   QImage::Format_RGBA8888_Premultiplied);
    std::vector<QItem> items;
    for (const Item& it : scene()) {
        QItem q{qpath(it.path), {}, Qt::NoPen, qt(it.matrix), it.kind == Item::Stroke};
        if (it.kind == Item::Solid) {
            q.brush = QBrush(qcolor(it.fill.color));
        } else if (it.kind == Item::Gradient) {
            const Gradient& g = it.fill.gradient;
            QGradient grad;
            if (it.fill.kind == FillKind::LinearGradient)
                grad = QLinearGradient(-Gradient::kHalfSize, 0, Gradient::kHalfSize, 0);
            else
                grad = QRadialGradient(0, 0, Gradient::kHalfSize);
            for (const GradientStop& s : g.stops)
                grad.setColorAt(s.ratio / 255.0, qcolor(s.color));
            q.brush = QBrush(grad);
            q.brush.setTransform(qt(g.matrix));
        } else if (it.kind == Item::BitmapFill) {
            q.brush = QBrush(texture);
            q.brush.setTransform(qt(it.fill.bitmapMatrix));
        } else {
            q.pen = QPen(qcolor(it.line.color), it.line.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        }
        items.push_back(std::move(q));
    }
    QImage target(kWidth, kHeight, QImage::Format_RGBA8888_Premultiplied);
    double seconds = 0;
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        target.fill(Qt::white);
        QPainter p(&target);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        for (const QItem& q : items) {
            p.setTransform(q.transform);
            if (q.stroke) {
                p.setPen(q.pen);
                p.setBrush(Qt::NoBrush);
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(q.brush);
            }
            p.drawPath(q.path);
        }
        p.end();
        benchmark::DoNotOptimize(target.constBits());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["fps"] = double(state.iterations()) / seconds;
    state.counters["cpu_ms"] = (processCpuSeconds() - cpu0) * 1e3 / double(state.iterations());
}
BENCHMARK(BM_QPainter)->Unit(benchmark::kMillisecond);

// VELLUMO_BENCH_DUMP=DIR writes both scenes as PNGs into DIR, the busy one
// at every quality, to look at and to compare before and after a change.
void dumpScenes()
{
    const char* dir = std::getenv("VELLUMO_BENCH_DUMP");
    if (!dir || !*dir)
        return;
    const std::pair<const char*, DisplayList> lists[] = {{"scene.png", displayList(Quality::High)},
                                                         {"scene_medium.png", displayList(Quality::Medium)},
                                                         {"scene_low.png", displayList(Quality::Low)},
                                                         {"filters_text.png", filtersAndTextList(Quality::High)}};
    for (const auto& [name, list] : lists) {
        Bitmap target(kWidth, kHeight);
        render::Renderer r;
        r.render(list, target.view());
        QImage(reinterpret_cast<const uchar*>(target.pixels()), kWidth, kHeight, int(target.stride()),
               QImage::Format_RGBA8888_Premultiplied)
            .save(QString::fromUtf8(dir) + "/" + name);
    }
}

// VELLUMO_BENCH_PROFILE="QUALITY FRAMES [text]" (quality 0 low, 1 medium,
// 2 high) renders the busy scene (or, with "text", the filters-and-text
// scene) FRAMES times and exits, without timing: a fixed workload for
// instruction counts under callgrind. Two runs with different frame counts
// give the steady-state cost of one frame by difference.
bool profileScene()
{
    const char* spec = std::getenv("VELLUMO_BENCH_PROFILE");
    if (!spec || !*spec)
        return false;
    char* end = nullptr;
    const long q = std::strtol(spec, &end, 10);
    const long frames = std::strtol(end, &end, 10);
    const Quality quality = Quality(std::clamp(q, 0L, 2L));
    const DisplayList list = std::strstr(end, "text") ? filtersAndTextList(quality) : displayList(quality);
    Bitmap target(kWidth, kHeight);
    render::Renderer r;
    for (long i = 0; i < frames; ++i)
        r.render(list, target.view());
    benchmark::DoNotOptimize(target.pixels());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    dumpScenes();
    if (profileScene())
        return 0;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
