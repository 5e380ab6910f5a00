// The drawing API of MovieClip: lineStyle, lineGradientStyle, beginFill, beginGradientFill,
// beginBitmapFill, moveTo, lineTo, curveTo, endFill and clear, over the clip's rt::Drawing.
// Coordinates arrive in pixels of the clip's space and are kept in whole twips.

#include "runtime/avm1/Builtins.h"
#include "runtime/MovieClip.h"
#include "runtime/ScriptBitmap.h"
#include "runtime/avm1/Vm.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace rt::avm1 {

namespace {

constexpr double kTwips = 20;

MovieClip* drawTarget(CallInfo& c)
{
    Object* o = c.thisObject();
    DisplayObject* d = o ? o->clip() : nullptr;
    return d ? d->asClip() : nullptr;
}

// A number argument, or `fallback` when it is missing or not a number.
double numberArg(CallInfo& c, size_t i, double fallback)
{
    if (i >= c.count() || c.arg(i).isUndefined())
        return fallback;
    double n = c.vm.toNumber(c.arg(i));
    return std::isnan(n) ? fallback : n;
}

gfx::Rgba colorArg(CallInfo& c, size_t rgbIndex, size_t alphaIndex)
{
    uint32_t rgb = toUint32(c.vm.toNumber(c.arg(rgbIndex)));
    double alpha = std::clamp(numberArg(c, alphaIndex, 100), 0.0, 100.0);
    gfx::Rgba color = gfx::Rgba::fromRgb(rgb & 0xFFFFFF);
    color.a = uint8_t(std::lround(alpha * 255 / 100));
    return color;
}

// Pixel coordinates (x, y) at argument i; false when either is missing.
bool pointArg(CallInfo& c, size_t i, gfx::Point& out)
{
    if (c.count() < i + 2)
        return false;
    double x = c.vm.toNumber(c.arg(i)), y = c.vm.toNumber(c.arg(i + 1));
    if (!std::isfinite(x) || !std::isfinite(y))
        return false;
    // Drawn coordinates are whole twips.
    out = {std::round(x * kTwips), std::round(y * kTwips)};
    return true;
}

Value drawLineStyle(CallInfo& c)
{
    MovieClip* clip = drawTarget(c);
    if (!clip)
        return Value();
    if (!c.count() || c.arg(0).isUndefined()) {
        clip->drawing().lineStyle(std::nullopt);
        return Value();
    }
    gfx::LineStyle ls;
    double thickness = std::clamp(numberArg(c, 0, 0), 0.0, 255.0);
    ls.width = thickness * kTwips;
    ls.hairline = thickness == 0;
    ls.color = colorArg(c, 1, 2);
    ls.pixelHinting = c.count() > 3 && c.vm.toBoolean(c.arg(3));
    std::string scale = c.count() > 4 ? c.vm.toString(c.arg(4)) : "normal";
    ls.noHScale = scale == "none" || scale == "vertical";
    ls.noVScale = scale == "none" || scale == "horizontal";
    if (c.count() > 5) {
        std::string caps = c.vm.toString(c.arg(5));
        ls.startCap = ls.endCap = caps == "none" ? gfx::LineCap::None : caps == "square" ? gfx::LineCap::Square : gfx::LineCap::Round;
    }
    if (c.count() > 6) {
        std::string joint = c.vm.toString(c.arg(6));
        ls.join = joint == "bevel" ? gfx::LineJoin::Bevel : joint == "miter" ? gfx::LineJoin::Miter : gfx::LineJoin::Round;
    }
    ls.miterLimit = std::clamp(numberArg(c, 7, 3), 1.0, 255.0);
    clip->drawing().lineStyle(ls);
    return Value();
}

Value drawBeginFill(CallInfo& c)
{
    MovieClip* clip = drawTarget(c);
    if (!clip)
        return Value();
    // Without a colour there is no fill: what was open just closes.
    if (!c.count() || c.arg(0).isUndefined()) {
        clip->drawing().endFill();
        return Value();
    }
    clip->drawing().beginFill(gfx::FillStyle::solid(colorArg(c, 0, 1)));
    return Value();
}

// The gradient box of beginGradientFill's matrix argument, mapping gradient
// units (+-16384) to twips. Three forms: {matrixType: "box", x, y, w, h, r},
// a flash.geom.Matrix-like {a, b, c, d, tx, ty}, and the 3x3 {a, b, d, e, g, h}
// whose unit square is the gradient square.
gfx::Matrix gradientMatrix(Vm& vm, const Value& m)
{
    auto num = [&](const char* n) { return vm.toNumber(vm.getMember(m, n)); };
    auto has = [&](const char* n) { Object* o = m.asObject(); return o && vm.has(o, n); };
    if (!m.isObject())
        return gfx::Matrix::identity();
    if (vm.toString(vm.getMember(m, "matrixType")) == "box") {
        double x = num("x"), y = num("y"), w = num("w"), h = num("h"), r = num("r");
        double cs = std::cos(r), sn = std::sin(r);
        return {cs * w / 1638.4, sn * h / 1638.4, -sn * w / 1638.4, cs * h / 1638.4, (x + w / 2) * kTwips, (y + h / 2) * kTwips};
    }
    if (has("tx") || has("ty"))
        return {num("a"), num("b"), num("c"), num("d"), num("tx") * kTwips, num("ty") * kTwips};
    const double k = kTwips / 32768;
    return {num("a") * k, num("b") * k, num("d") * k, num("e") * k, num("g") * kTwips, num("h") * kTwips};
}

// The gradient of beginGradientFill's and lineGradientStyle's arguments
// (type, colors, alphas, ratios, matrix, spread, interpolation, focal
// point); nullopt when they describe none.
std::optional<gfx::FillStyle> gradientArgs(CallInfo& c)
{
    Vm& vm = c.vm;
    std::string type = vm.toString(c.arg(0));
    Object* colors = c.arg(1).asObject();
    Object* alphas = c.arg(2).asObject();
    Object* ratios = c.arg(3).asObject();
    if ((type != "linear" && type != "radial") || !colors || !alphas || !ratios)
        return std::nullopt;
    auto length = [&](Object* a) { return std::max(0, vm.toInt32(vm.get(a, "length"))); };
    int n = std::min({length(colors), length(alphas), length(ratios), gfx::Gradient::kMaxStops});
    gfx::FillStyle fs;
    fs.kind = type == "linear" ? gfx::FillKind::LinearGradient : gfx::FillKind::RadialGradient;
    for (int i = 0; i < n; ++i) {
        std::string k = std::to_string(i);
        gfx::GradientStop stop;
        stop.color = gfx::Rgba::fromRgb(toUint32(vm.toNumber(vm.get(colors, k))) & 0xFFFFFF);
        double alpha = std::clamp(vm.toNumber(vm.get(alphas, k)), 0.0, 100.0);
        stop.color.a = uint8_t(std::isnan(alpha) ? 255 : std::lround(alpha * 255 / 100));
        double ratio = std::clamp(vm.toNumber(vm.get(ratios, k)), 0.0, 255.0);
        stop.ratio = uint8_t(std::isnan(ratio) ? 0 : ratio);
        fs.gradient.stops.push_back(stop);
    }
    std::stable_sort(fs.gradient.stops.begin(), fs.gradient.stops.end(),
                     [](const gfx::GradientStop& a, const gfx::GradientStop& b) { return a.ratio < b.ratio; });
    fs.gradient.matrix = gradientMatrix(vm, c.arg(4));
    std::string spread = c.count() > 5 ? vm.toString(c.arg(5)) : "pad";
    fs.gradient.spread = spread == "reflect" ? gfx::Spread::Reflect : spread == "repeat" ? gfx::Spread::Repeat : gfx::Spread::Pad;
    if (c.count() > 6 && vm.toString(c.arg(6)) == "linearRGB")
        fs.gradient.interpolation = gfx::Interpolation::LinearRgb;
    if (fs.kind == gfx::FillKind::RadialGradient && c.count() > 7) {
        double focal = std::clamp(numberArg(c, 7, 0), -1.0, 1.0);
        if (focal != 0) {
            fs.kind = gfx::FillKind::FocalGradient;
            fs.gradient.focalPoint = focal;
        }
    }
    if (fs.gradient.stops.empty())
        return std::nullopt;
    return fs;
}

Value drawBeginGradientFill(CallInfo& c)
{
    MovieClip* clip = drawTarget(c);
    if (!clip)
        return Value();
    if (auto fs = gradientArgs(c))
        clip->drawing().beginFill(*fs);
    else
        clip->drawing().endFill();
    return Value();
}

// beginBitmapFill(bitmap, matrix, repeat, smoothing): the fill paints the
// BitmapData's pixels as they are at each frame. The matrix (a
// flash.geom.Matrix or anything with its six fields) maps bitmap pixels to
// the clip's pixels; without one a bitmap pixel is a clip pixel. Repeat is
// on unless false is given; smoothing is off unless true is. Anything but a
// bitmap as the first argument closes what was open and starts no fill.
Value drawBeginBitmapFill(CallInfo& c)
{
    MovieClip* clip = drawTarget(c);
    if (!clip)
        return Value();
    std::shared_ptr<ScriptBitmap> pixels = scriptBitmapOf(c.arg(0));
    if (!pixels) {
        clip->drawing().endFill();
        return Value();
    }
    Vm& vm = c.vm;
    gfx::FillStyle fs;
    fs.kind = gfx::FillKind::Bitmap;
    fs.bitmapMatrix = gfx::Matrix::scale(kTwips, kTwips);
    if (Value m = c.arg(1); m.isObject()) {
        auto num = [&](const char* n, double fallback) {
            double v = vm.toNumber(vm.getMember(m, n));
            return std::isfinite(v) ? v : fallback;
        };
        fs.bitmapMatrix = {num("a", 1) * kTwips, num("b", 0) * kTwips, num("c", 0) * kTwips,
                           num("d", 1) * kTwips, num("tx", 0) * kTwips, num("ty", 0) * kTwips};
    }
    fs.bitmapRepeat = c.count() < 3 || c.arg(2).isUndefined() || vm.toBoolean(c.arg(2));
    fs.bitmapSmooth = c.count() > 3 && vm.toBoolean(c.arg(3));
    clip->drawing().beginBitmapFill(fs, std::move(pixels));
    return Value();
}

// lineGradientStyle paints the current line with a gradient; without a line
// style, or without a gradient, it changes nothing.
Value drawLineGradientStyle(CallInfo& c)
{
    MovieClip* clip = drawTarget(c);
    if (!clip || !clip->drawing().currentLine())
        return Value();
    auto fs = gradientArgs(c);
    if (!fs)
        return Value();
    gfx::LineStyle ls = *clip->drawing().currentLine();
    ls.hasFill = true;
    ls.fill = std::move(*fs);
    clip->drawing().lineStyle(ls);
    return Value();
}

Value drawMoveTo(CallInfo& c)
{
    MovieClip* clip = drawTarget(c);
    gfx::Point p;
    if (clip && pointArg(c, 0, p))
        clip->drawing().moveTo(p);
    return Value();
}

Value drawLineTo(CallInfo& c)
{
    MovieClip* clip = drawTarget(c);
    gfx::Point p;
    if (clip && pointArg(c, 0, p))
        clip->drawing().lineTo(p);
    return Value();
}

Value drawCurveTo(CallInfo& c)
{
    MovieClip* clip = drawTarget(c);
    gfx::Point control, p;
    if (clip && pointArg(c, 0, control) && pointArg(c, 2, p))
        clip->drawing().curveTo(control, p);
    return Value();
}

Value drawEndFill(CallInfo& c)
{
    if (MovieClip* clip = drawTarget(c))
        clip->drawing().endFill();
    return Value();
}

Value drawClear(CallInfo& c)
{
    if (MovieClip* clip = drawTarget(c))
        clip->drawing().clear();
    return Value();
}

} // namespace

void installDrawingApi(Vm& vm, Object* movieClipProto)
{
    struct { const char* n; NativeFn f; } fns[] = {
        {"lineStyle", drawLineStyle}, {"beginFill", drawBeginFill}, {"beginGradientFill", drawBeginGradientFill},
        {"lineGradientStyle", drawLineGradientStyle}, {"beginBitmapFill", drawBeginBitmapFill},
        {"moveTo", drawMoveTo},       {"lineTo", drawLineTo},       {"curveTo", drawCurveTo},
        {"endFill", drawEndFill},     {"clear", drawClear},
    };
    for (auto& f : fns)
        vm.method(movieClipProto, f.n, f.f);
}

} // namespace rt::avm1
