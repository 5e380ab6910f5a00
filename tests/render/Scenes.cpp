#include "Scenes.h"

#include <cmath>
#include <memory>

namespace render::test {

using namespace gfx;

gfx::ShapeRef solidShape(const gfx::Path& p, gfx::Rgba c, gfx::FillRule rule)
{
    auto s = std::make_shared<Shape>();
    s->addFill(p, FillStyle::solid(c), rule);
    return s;
}

gfx::BitmapRef checkerBitmap(int size, int cell)
{
    auto b = std::make_shared<Bitmap>(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const bool odd = ((x / cell) + (y / cell)) & 1;
            // Red / blue checks with a half-transparent green corner.
            Rgba c = odd ? Rgba(220, 40, 40) : Rgba(40, 40, 220);
            if (x < size / 4 && y < size / 4)
                c = Rgba(0, 200, 0, 128);
            b->setPixel(x, y, c.premultiplied());
        }
    return b;
}

gfx::Path star(double cx, double cy, double r)
{
    // A five-pointed star drawn in one stroke: its centre winds twice.
    Path p;
    for (int i = 0; i < 5; ++i) {
        const double a = -M_PI / 2 + i * 4 * M_PI / 5;
        const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
        if (i == 0)
            p.moveTo(x, y);
        else
            p.lineTo(x, y);
    }
    p.close();
    return p;
}

namespace {

DisplayList withBackground(Rgba bg = Rgba(255, 255, 255))
{
    DisplayList l;
    l.background = bg;
    l.stageScale = 1;
    return l;
}

Gradient gradient(FillKind kind, Spread spread, double scale, Interpolation interp = Interpolation::Normal)
{
    Gradient g;
    // 32768 gradient units across `scale * 2` pixels, centred at (48, 48).
    g.matrix = Matrix::translate(48, 48) * Matrix::scale(scale / 16384, scale / 16384);
    if (kind == FillKind::LinearGradient)
        g.matrix = Matrix::translate(48, 48) * Matrix::rotate(0.3) * Matrix::scale(scale / 16384, scale / 16384);
    g.spread = spread;
    g.interpolation = interp;
    g.stops = {{0, Rgba(255, 0, 0)}, {128, Rgba(255, 255, 0, 160)}, {255, Rgba(0, 0, 255)}};
    return g;
}

DisplayList gradientScene(FillKind kind, Spread spread, Interpolation interp = Interpolation::Normal, double focal = 0)
{
    DisplayList l = withBackground(Rgba(230, 230, 230));
    FillStyle f;
    f.kind = kind;
    f.gradient = gradient(kind, spread, 20, interp);
    f.gradient.focalPoint = focal;
    auto s = std::make_shared<Shape>();
    Path p;
    p.addRect(4, 4, 92, 92);
    s->addFill(p, f);
    l.drawShape(s, Matrix::identity());
    return l;
}

DisplayList bitmapScene(bool repeat, bool smooth, Quality q)
{
    DisplayList l = withBackground();
    l.quality = q;
    FillStyle f;
    f.kind = FillKind::Bitmap;
    f.bitmap = checkerBitmap(8, 2);
    f.bitmapRepeat = repeat;
    f.bitmapSmooth = smooth;
    // Eight-pixel bitmap scaled 5x, rotated a little, placed at (20, 14).
    f.bitmapMatrix = Matrix::translate(20, 14) * Matrix::rotate(0.2) * Matrix::scale(5, 5);
    auto s = std::make_shared<Shape>();
    Path p;
    p.addEllipse(48, 48, 44, 40);
    s->addFill(p, f);
    l.drawShape(s, Matrix::identity());
    return l;
}

ShapeRef strokeShape(const Path& p, LineStyle ls)
{
    auto s = std::make_shared<Shape>();
    s->addStroke(p, ls);
    return s;
}

Path zigzag(double y)
{
    Path p;
    p.moveTo(14, y + 10);
    p.lineTo(34, y - 6);
    p.lineTo(50, y + 10);
    p.lineTo(80, y - 2);
    return p;
}

DisplayList capsJoinsScene()
{
    DisplayList l = withBackground();
    const LineCap caps[3] = {LineCap::None, LineCap::Round, LineCap::Square};
    const LineJoin joins[3] = {LineJoin::Miter, LineJoin::Round, LineJoin::Bevel};
    for (int i = 0; i < 3; ++i) {
        LineStyle ls;
        ls.width = 9;
        ls.color = Rgba(30, 60, 160, 200);
        ls.startCap = ls.endCap = caps[i];
        ls.join = joins[i];
        ls.miterLimit = 4;
        l.drawShape(strokeShape(zigzag(18 + i * 30), ls), Matrix::identity());
        // The centre line, to see where the caps reach.
        LineStyle thin;
        thin.hairline = true;
        thin.color = Rgba(255, 0, 0);
        l.drawShape(strokeShape(zigzag(18 + i * 30), thin), Matrix::identity());
    }
    return l;
}

DisplayList strokeScene()
{
    DisplayList l = withBackground();
    // A closed rounded ring, a curve, and width under a non-uniform scale.
    LineStyle ring;
    ring.width = 6;
    ring.color = Rgba(0, 120, 0);
    Path circle;
    circle.addEllipse(30, 30, 20, 20);
    l.drawShape(strokeShape(circle, ring), Matrix::identity());
    LineStyle curve;
    curve.width = 4;
    curve.color = Rgba(200, 0, 120);
    Path c;
    c.moveTo(56, 50);
    c.quadTo(96, 0, 90, 50);
    c.quadTo(84, 90, 56, 88);
    l.drawShape(strokeShape(c, curve), Matrix::identity());
    // Hairline under 8x scale stays one pixel; a normal line scales.
    LineStyle hair;
    hair.hairline = true;
    hair.color = Rgba(0, 0, 0);
    LineStyle scaled;
    scaled.width = 0.5;
    scaled.color = Rgba(0, 0, 200, 180);
    Path seg;
    seg.moveTo(1, 7);
    seg.lineTo(6, 10);
    l.drawShape(strokeShape(seg, hair), Matrix::scale(8, 8));
    l.drawShape(strokeShape(seg, scaled), Matrix::translate(0, 8) * Matrix::scale(8, 8));
    // No-scale line: stays 2 px (stage scale 1) under the 8x transform.
    LineStyle noScale;
    noScale.width = 2;
    noScale.noHScale = noScale.noVScale = true;
    noScale.color = Rgba(240, 120, 0);
    l.drawShape(strokeShape(seg, noScale), Matrix::translate(0, 20) * Matrix::scale(8, 8));
    return l;
}

DisplayList filledStrokeScene()
{
    DisplayList l = withBackground();
    LineStyle ls;
    ls.width = 14;
    ls.hasFill = true;
    ls.fill.kind = FillKind::LinearGradient;
    ls.fill.gradient.matrix = Matrix::translate(48, 48) * Matrix::scale(40.0 / 16384, 40.0 / 16384);
    ls.fill.gradient.stops = {{0, Rgba(0, 160, 0)}, {255, Rgba(0, 0, 0)}};
    ls.join = LineJoin::Miter;
    ls.miterLimit = 10;
    Path p;
    p.moveTo(14, 20);
    p.lineTo(82, 20);
    p.lineTo(48, 80);
    p.close();
    l.drawShape(strokeShape(p, ls), Matrix::identity());
    return l;
}

DisplayList fillRuleScene()
{
    DisplayList l = withBackground();
    l.drawShape(solidShape(star(26, 30, 22), Rgba(200, 0, 0)), Matrix::identity());
    l.drawShape(solidShape(star(70, 30, 22), Rgba(200, 0, 0), FillRule::EvenOdd), Matrix::identity());
    // Two nested rings of the same direction: non-zero fills the middle.
    Path rings;
    rings.addEllipse(26, 72, 20, 20);
    rings.addEllipse(26, 72, 10, 10);
    l.drawShape(solidShape(rings, Rgba(0, 0, 160)), Matrix::identity());
    l.drawShape(solidShape(rings, Rgba(0, 0, 160), FillRule::EvenOdd), Matrix::translate(44, 0));
    return l;
}

DisplayList solidScene()
{
    DisplayList l = withBackground();
    Path r;
    r.addRect(8.5, 8.25, 60.5, 50.75);
    l.drawShape(solidShape(r, Rgba(0, 90, 200)), Matrix::identity());
    Path e;
    e.addEllipse(56, 56, 32, 24);
    l.drawShape(solidShape(e, Rgba(255, 140, 0, 140)), Matrix::identity());
    // A thin sliver, rotated: anti-aliasing must keep it visible.
    Path thin;
    thin.addRect(-40, -0.3, 40, 0.3);
    l.drawShape(solidShape(thin, Rgba(0, 0, 0)), Matrix::translate(48, 80) * Matrix::rotate(-0.15));
    return l;
}

DisplayList qualityScene(Quality q)
{
    DisplayList l = solidScene();
    l.quality = q;
    FillStyle f;
    f.kind = FillKind::Bitmap;
    f.bitmap = checkerBitmap(8, 2);
    f.bitmapRepeat = true;
    f.bitmapMatrix = Matrix::scale(3, 3);
    auto s = std::make_shared<Shape>();
    Path p;
    p.addRect(66, 4, 92, 30);
    s->addFill(p, f);
    l.drawShape(s, Matrix::identity());
    return l;
}

DisplayList colorTransformScene()
{
    DisplayList l = withBackground();
    Path r;
    r.addRect(4, 4, 44, 44);
    // Solid: swap towards cyan and half alpha.
    l.drawShape(solidShape(r, Rgba(200, 50, 50)), Matrix::identity(), ColorTransform{0, 1, 1, 0.5f, 0, 80, 200, 0});
    // Gradient stops: brightened.
    FillStyle g;
    g.kind = FillKind::LinearGradient;
    g.gradient.matrix = Matrix::translate(72, 24) * Matrix::scale(20.0 / 16384, 20.0 / 16384);
    g.gradient.stops = {{0, Rgba(0, 0, 0)}, {255, Rgba(0, 0, 255)}};
    auto gs = std::make_shared<Shape>();
    Path r2;
    r2.addRect(52, 4, 92, 44);
    gs->addFill(r2, g);
    l.drawShape(gs, Matrix::identity(), ColorTransform{1, 1, 1, 1, 120, 60, 0, 0});
    // Bitmap: inverted colours (mult -1, add 255).
    l.drawBitmap(checkerBitmap(8, 2), Matrix::translate(4, 52) * Matrix::scale(5, 5),
                 ColorTransform{-1, -1, -1, 1, 255, 255, 255, 0}, false);
    // Bitmap: alpha only.
    l.drawBitmap(checkerBitmap(8, 2), Matrix::translate(52, 52) * Matrix::scale(5, 5), ColorTransform::alpha(0.4f), false);
    return l;
}

DisplayList maskScene()
{
    DisplayList l = withBackground(Rgba(240, 240, 200));
    Path stripes;
    for (int i = 0; i < 8; ++i)
        stripes.addRect(0, i * 12, 96, i * 12 + 6);
    // The mask: a circle whose colour and alpha must not matter.
    Path circle;
    circle.addEllipse(40, 44, 30, 30);
    l.beginMask();
    l.drawShape(solidShape(circle, Rgba(0, 0, 0, 30)), Matrix::identity());
    l.beginMasked();
    l.drawShape(solidShape(stripes, Rgba(0, 100, 0)), Matrix::identity());
    // Nested: a smaller square inside clips the red overlay further.
    Path sq;
    sq.addRect(30, 30, 90, 90);
    l.beginMask();
    l.drawShape(solidShape(sq, Rgba(255, 255, 255)), Matrix::identity());
    l.beginMasked();
    Path all;
    all.addRect(0, 0, 96, 96);
    l.drawShape(solidShape(all, Rgba(220, 0, 0, 160)), Matrix::identity());
    l.endMask();
    l.endMask();
    // Outside any mask again.
    Path bar;
    bar.addRect(70, 4, 92, 20);
    l.drawShape(solidShape(bar, Rgba(0, 0, 200)), Matrix::identity());
    return l;
}

DisplayList blendScene(BlendMode mode)
{
    DisplayList l = withBackground(Rgba(255, 255, 255));
    // Backdrop: a horizontal grey ramp over a half-transparent blue bar.
    FillStyle ramp;
    ramp.kind = FillKind::LinearGradient;
    ramp.gradient.matrix = Matrix::translate(24, 24) * Matrix::scale(24.0 / 16384, 1);
    ramp.gradient.stops = {{0, Rgba(0, 0, 0)}, {255, Rgba(255, 255, 255)}};
    auto back = std::make_shared<Shape>();
    Path r;
    r.addRect(0, 0, 48, 48);
    back->addFill(r, ramp);
    Path bar;
    bar.addRect(0, 30, 48, 42);
    back->addFill(bar, FillStyle::solid(Rgba(0, 0, 255, 128)));
    // The object in its layer: three discs (red, green, half-transparent orange).
    auto discs = std::make_shared<Shape>();
    Path d1, d2, d3;
    d1.addEllipse(16, 16, 12, 12);
    d2.addEllipse(32, 16, 12, 12);
    d3.addEllipse(24, 32, 12, 12);
    discs->addFill(d1, FillStyle::solid(Rgba(255, 0, 0)));
    discs->addFill(d2, FillStyle::solid(Rgba(0, 200, 0)));
    discs->addFill(d3, FillStyle::solid(Rgba(255, 160, 0, 128)));
    // Alpha and erase work on the layer below them, so they sit in a layer.
    const bool needsParent = mode == BlendMode::Alpha || mode == BlendMode::Erase;
    if (needsParent)
        l.beginLayer(BlendMode::Layer);
    l.drawShape(back, Matrix::identity());
    l.beginLayer(mode);
    l.drawShape(discs, Matrix::identity());
    l.endLayer();
    if (needsParent)
        l.endLayer();
    return l;
}

DisplayList filterScene(const Filter& f)
{
    DisplayList l = withBackground(Rgba(230, 230, 240));
    auto s = std::make_shared<Shape>();
    Path p;
    p.addRect(26, 26, 70, 70);
    s->addFill(p, FillStyle::solid(Rgba(60, 140, 220)));
    Path dot;
    dot.addEllipse(48, 48, 10, 10);
    s->addFill(dot, FillStyle::solid(Rgba(250, 220, 40)));
    l.beginLayer(BlendMode::Normal, 1, {f});
    l.drawShape(s, Matrix::identity());
    l.endLayer();
    return l;
}

Filter filterOf(FilterKind k)
{
    Filter f;
    f.kind = k;
    f.blurX = f.blurY = 8;
    f.passes = 2;
    f.distance = 6;
    f.strength = 1.5;
    f.color = Rgba(0, 0, 0, 200);
    f.gradient = {{0, Rgba(255, 0, 0, 0)}, {128, Rgba(255, 255, 0, 128)}, {255, Rgba(255, 0, 255, 255)}};
    if (k == FilterKind::Glow || k == FilterKind::GradientGlow)
        f.color = Rgba(255, 0, 80, 255);
    if (k == FilterKind::Bevel || k == FilterKind::GradientBevel) {
        f.distance = 4;
        f.blurX = f.blurY = 4;
        f.inner = true;
        f.color = Rgba(0, 0, 60, 255);
        f.gradient = {{0, Rgba(0, 0, 0, 255)}, {128, Rgba(128, 128, 128, 0)}, {255, Rgba(255, 255, 255, 255)}};
    }
    if (k == FilterKind::Convolution) {
        // An emboss kernel.
        f.matrixX = f.matrixY = 3;
        f.matrix = {-2, -1, 0, -1, 1, 1, 0, 1, 2};
        f.divisor = 1;
        f.bias = 0;
    }
    if (k == FilterKind::ColorMatrix) {
        // Greyscale by luminance.
        f.colorMatrix = {0.3f, 0.59f, 0.11f, 0, 0, 0.3f, 0.59f, 0.11f, 0, 0, 0.3f, 0.59f, 0.11f, 0, 0, 0, 0, 0, 1, 0};
    }
    return f;
}

DisplayList scale9Scene()
{
    DisplayList l = withBackground();
    // A 40 x 30 rounded rectangle (corner radius 8) with a 2-unit outline
    // and a dot in the middle, grid inset 10 on every side.
    auto s = std::make_shared<Shape>();
    Path p;
    p.moveTo(8, 0);
    p.lineTo(32, 0);
    p.quadTo(40, 0, 40, 8);
    p.lineTo(40, 22);
    p.quadTo(40, 30, 32, 30);
    p.lineTo(8, 30);
    p.quadTo(0, 30, 0, 22);
    p.lineTo(0, 8);
    p.quadTo(0, 0, 8, 0);
    p.close();
    s->addFill(p, FillStyle::solid(Rgba(250, 200, 60)));
    LineStyle ls;
    ls.width = 2;
    ls.color = Rgba(90, 40, 0);
    s->addStroke(p, ls);
    Path dot;
    dot.addEllipse(20, 15, 4, 4);
    s->addFill(dot, FillStyle::solid(Rgba(0, 90, 200)));
    // Top: stretched as a whole. Bottom: the same placement through the grid.
    const Matrix m = Matrix::translate(4, 4) * Matrix::scale(2.2, 1.3);
    l.drawShape(s, m);
    DrawShape cmd{s, Matrix::translate(4, 50) * Matrix::scale(2.2, 1.3), {}, {true, Rect{10, 10, 30, 20}}};
    l.commands.emplace_back(cmd);
    return l;
}

std::vector<Scene> buildScenes()
{
    std::vector<Scene> v;
    v.push_back({"solid", 96, 96, solidScene});
    v.push_back({"fill_rules", 96, 96, fillRuleScene});
    const std::pair<const char*, Spread> spreads[] = {{"pad", Spread::Pad}, {"reflect", Spread::Reflect}, {"repeat", Spread::Repeat}};
    for (auto [name, spread] : spreads) {
        v.push_back({std::string("linear_") + name, 96, 96, [spread] { return gradientScene(FillKind::LinearGradient, spread); }});
        v.push_back({std::string("radial_") + name, 96, 96, [spread] { return gradientScene(FillKind::RadialGradient, spread); }});
    }
    v.push_back({"focal_pad", 96, 96, [] { return gradientScene(FillKind::FocalGradient, Spread::Pad, Interpolation::Normal, 0.75); }});
    v.push_back({"linear_rgb", 96, 96, [] { return gradientScene(FillKind::LinearGradient, Spread::Pad, Interpolation::LinearRgb); }});
    v.push_back({"bitmap_clipped_smooth", 96, 96, [] { return bitmapScene(false, true, Quality::High); }});
    v.push_back({"bitmap_repeat_nearest", 96, 96, [] { return bitmapScene(true, false, Quality::High); }});
    v.push_back({"bitmap_repeat_medium", 96, 96, [] { return bitmapScene(true, true, Quality::Medium); }});
    v.push_back({"caps_joins", 96, 96, capsJoinsScene});
    v.push_back({"strokes", 96, 96, strokeScene});
    v.push_back({"filled_stroke", 96, 96, filledStrokeScene});
    v.push_back({"color_transform", 96, 96, colorTransformScene});
    v.push_back({"mask", 96, 96, maskScene});
    v.push_back({"scale9", 96, 96, scale9Scene});
    v.push_back({"quality_low", 96, 96, [] { return qualityScene(Quality::Low); }});
    v.push_back({"quality_medium", 96, 96, [] { return qualityScene(Quality::Medium); }});
    v.push_back({"quality_high", 96, 96, [] { return qualityScene(Quality::High); }});
    const std::pair<const char*, BlendMode> modes[] = {
        {"normal", BlendMode::Normal}, {"layer", BlendMode::Layer}, {"multiply", BlendMode::Multiply},
        {"screen", BlendMode::Screen}, {"lighten", BlendMode::Lighten}, {"darken", BlendMode::Darken},
        {"difference", BlendMode::Difference}, {"add", BlendMode::Add}, {"subtract", BlendMode::Subtract},
        {"invert", BlendMode::Invert}, {"alpha", BlendMode::Alpha}, {"erase", BlendMode::Erase},
        {"overlay", BlendMode::Overlay}, {"hardlight", BlendMode::Hardlight}};
    for (auto [name, mode] : modes)
        v.push_back({std::string("blend_") + name, 48, 48, [mode] { return blendScene(mode); }});
    const std::pair<const char*, FilterKind> filters[] = {
        {"drop_shadow", FilterKind::DropShadow}, {"blur", FilterKind::Blur}, {"glow", FilterKind::Glow},
        {"bevel", FilterKind::Bevel}, {"gradient_glow", FilterKind::GradientGlow},
        {"gradient_bevel", FilterKind::GradientBevel}, {"convolution", FilterKind::Convolution},
        {"color_matrix", FilterKind::ColorMatrix}};
    for (auto [name, kind] : filters)
        v.push_back({std::string("filter_") + name, 96, 96, [kind] { return filterScene(filterOf(kind)); }});
    // Options of the shadow family.
    v.push_back({"filter_inner_shadow", 96, 96, [] { Filter f = filterOf(FilterKind::DropShadow); f.inner = true; return filterScene(f); }});
    v.push_back({"filter_knockout_glow", 96, 96, [] { Filter f = filterOf(FilterKind::Glow); f.knockout = true; return filterScene(f); }});
    return v;
}

} // namespace

const std::vector<Scene>& scenes()
{
    static const std::vector<Scene> all = buildScenes();
    return all;
}

} // namespace render::test
