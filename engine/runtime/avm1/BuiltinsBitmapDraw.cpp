// What joins a BitmapData to the display: MovieClip.attachBitmap, which
// shows the bitmap's pixels at a depth of the clip; BitmapData.draw, which
// has the renderer draw a clip (or another bitmap) into the bitmap; and the
// static BitmapData.loadBitmap, which copies an exported bitmap character.
// The rendering itself is the host's (Host::renderPicture): the runtime only
// records the display list and lays the picture into the pixels.

#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/ScriptBridge.h"
#include "runtime/avm1/Vm.h"
#include "runtime/Bitmap.h"
#include "runtime/BitmapDecoder.h"
#include "runtime/MovieClip.h"
#include "runtime/Player.h"
#include "runtime/ScriptBitmap.h"
#include "runtime/Stage.h"
#include "runtime/Timeline.h"
#include "gfx/DisplayList.h"

#include <algorithm>
#include <cmath>

namespace rt::avm1 {

namespace {

constexpr double kTwips = 20;

// attachBitmap(bitmap, depth, pixelSnapping, smoothing): the bitmap shows in
// the clip at that depth, replacing what was there. pixelSnapping does not
// change how it draws here (every placement is drawn where its matrix puts
// it). Anything but a bitmap, or a bad depth, attaches nothing.
Value mcAttachBitmap(CallInfo& c)
{
    Object* self = c.thisObject();
    DisplayObject* d = self ? self->clip() : nullptr;
    MovieClip* clip = d ? d->asClip() : nullptr;
    std::shared_ptr<ScriptBitmap> pixels = scriptBitmapOf(c.arg(0));
    if (!clip || !pixels || pixels->disposed || c.count() < 2)
        return Value();
    double depth = c.vm.toNumber(c.arg(1));
    if (!std::isfinite(depth))
        return Value();
    bool smoothing = c.count() > 3 && c.vm.toBoolean(c.arg(3));
    clip->attachBitmap(std::move(pixels), c.vm.toInt32(c.arg(1)) + kTimelineDepthOffset, smoothing);
    return Value();
}

// A flash.geom.Matrix argument (pixels to pixels); identity when it is not
// an object, and a field that is not a number counts as the identity's.
gfx::Matrix matrixArg(Vm& vm, const Value& m)
{
    if (!m.isObject())
        return gfx::Matrix::identity();
    auto num = [&](const char* n, double fallback) {
        double v = vm.toNumber(vm.getMember(m, n));
        return std::isfinite(v) ? v : fallback;
    };
    return {num("a", 1), num("b", 0), num("c", 0), num("d", 1), num("tx", 0), num("ty", 0)};
}

// A flash.geom.ColorTransform argument; identity when it is not an object.
gfx::ColorTransform colorTransformArg(Vm& vm, const Value& t)
{
    gfx::ColorTransform cx;
    if (!t.isObject())
        return cx;
    auto num = [&](const char* n, float fallback) {
        double v = vm.toNumber(vm.getMember(t, n));
        return std::isfinite(v) ? float(v) : fallback;
    };
    cx.rMult = num("redMultiplier", 1);
    cx.gMult = num("greenMultiplier", 1);
    cx.bMult = num("blueMultiplier", 1);
    cx.aMult = num("alphaMultiplier", 1);
    cx.rAdd = num("redOffset", 0);
    cx.gAdd = num("greenOffset", 0);
    cx.bAdd = num("blueOffset", 0);
    cx.aAdd = num("alphaOffset", 0);
    return cx;
}

// BlendMode names as draw() takes them (a number is the SWF value).
gfx::BlendMode blendArg(Vm& vm, const Value& v)
{
    static const char* const kNames[] = {"normal", "layer", "multiply", "screen", "lighten", "darken", "difference",
                                         "add", "subtract", "invert", "alpha", "erase", "overlay", "hardlight"};
    if (v.isNumber()) {
        int n = vm.toInt32(v);
        return n >= 1 && n <= 14 ? gfx::BlendMode(n) : gfx::BlendMode::Normal;
    }
    if (!v.isString())
        return gfx::BlendMode::Normal;
    std::string name = vm.toString(v);
    for (size_t i = 0; i < std::size(kNames); ++i)
        if (name == kNames[i])
            return gfx::BlendMode(i + 1);
    return gfx::BlendMode::Normal;
}

// draw(source, matrix, colorTransform, blendMode, clipRect, smoothing): the
// source (a clip, button or text field as it looks in its own space, or
// another BitmapData) is drawn into this bitmap through the matrix, only
// inside clipRect when one is given. The picture is made by the host's
// renderer over the bitmap's own pixels, the source in a layer of its
// blend mode, and the pixels inside the clip take the result. Returns -1
// for a disposed bitmap or no source, undefined otherwise.
Value bitmapDraw(CallInfo& c)
{
    Vm& vm = c.vm;
    std::shared_ptr<ScriptBitmap> dst = scriptBitmapOf(c.thisv);
    if (!dst || dst->disposed || c.count() < 1)
        return Value(-1);
    const gfx::Matrix m = matrixArg(vm, c.arg(1));
    const gfx::ColorTransform cx = colorTransformArg(vm, c.arg(2));
    const gfx::BlendMode blend = blendArg(vm, c.arg(3));
    const bool smooth = c.count() > 5 && vm.toBoolean(c.arg(5));

    // The part of the bitmap that may change.
    int x0 = 0, y0 = 0, x1 = dst->width, y1 = dst->height;
    if (Object* r = c.arg(4).asObject()) {
        auto num = [&](const char* n) {
            double v = vm.toNumber(vm.get(r, n));
            return std::isfinite(v) ? v : 0.0;
        };
        double rx = num("x"), ry = num("y"), rw = num("width"), rh = num("height");
        x0 = int(std::clamp(std::ceil(rx - 0.5), 0.0, double(dst->width)));
        y0 = int(std::clamp(std::ceil(ry - 0.5), 0.0, double(dst->height)));
        x1 = int(std::clamp(std::ceil(rx + rw - 0.5), 0.0, double(dst->width)));
        y1 = int(std::clamp(std::ceil(ry + rh - 0.5), 0.0, double(dst->height)));
    }
    if (x1 <= x0 || y1 <= y0)
        return Value();

    gfx::DisplayList list;
    list.background = gfx::Rgba(0, 0, 0, 0);
    list.stageScale = 1.0 / kTwips;
    if (ScriptBridge* bridge = vm.bridge())
        list.quality = renderQuality(bridge->player().qualityLevel());
    gfx::BitmapRef before = dst->frame();
    if (before)
        list.drawBitmap(before, gfx::Matrix::identity(), {}, false);
    list.beginLayer(blend);
    size_t contentStart = list.commands.size();
    if (std::shared_ptr<ScriptBitmap> src = scriptBitmapOf(c.arg(0))) {
        if (gfx::BitmapRef pixels = src->frame())
            list.drawBitmap(pixels, m, cx, smooth);
    } else if (Object* o = c.arg(0).asObject(); o && o->clip()) {
        // The source's content in its own space: twips, mapped by the matrix.
        appendContent(*o->clip(), m * gfx::Matrix::scale(1 / kTwips, 1 / kTwips), cx, list);
    } else {
        return Value(-1);
    }
    if (list.commands.size() == contentStart)
        return Value();
    list.endLayer();

    ScriptBridge* bridge = vm.bridge();
    if (!bridge)
        return Value();
    gfx::Bitmap picture(dst->width, dst->height);
    if (!bridge->player().host().renderPicture(list, picture.view()))
        return Value();
    // The pixels inside the clip take the picture; an opaque bitmap keeps
    // its alpha.
    ScriptBitmap& d = *dst;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            d.putPremultiplied(x, y, picture.pixel(x, y));
    return Value();
}

// BitmapData.loadBitmap(linkageId): a new bitmap holding a copy of the
// bitmap character exported under that name from the movie of the code
// that calls; undefined when there is none. Images with an alpha channel
// (DefineBitsLossless2, DefineBitsJPEG3/4) make transparent bitmaps.
Value bitmapLoadBitmap(CallInfo& c)
{
    Vm& vm = c.vm;
    if (c.count() < 1)
        return Value();
    Object* target = vm.currentTarget();
    DisplayObject* d = target ? target->clip() : nullptr;
    if (!d || !d->library())
        return Value();
    const Character* ch = d->library()->exported(vm.toString(c.arg(0)));
    if (!ch || ch->kind != CharacterKind::Bitmap)
        return Value();
    std::shared_ptr<const gfx::Bitmap> image = bitmapOfCharacter(*d->library(), *ch);
    if (!image || image->isEmpty())
        return Value();
    bool alpha = ch->as<swf::DefineBitsLossless2>() || ch->as<swf::DefineBitsJPEG3>() || ch->as<swf::DefineBitsJPEG4>();
    Value flash = vm.get(vm.global(), "flash");
    Value cls = vm.getMember(vm.getMember(flash, "display"), "BitmapData");
    std::vector<Value> args{image->width(), image->height(), alpha, 0.0};
    Value out = vm.construct(cls, args);
    std::shared_ptr<ScriptBitmap> pixels = scriptBitmapOf(out);
    if (!pixels || pixels->disposed)
        return Value();
    pixels->assignPremultiplied(*image);
    return out;
}

} // namespace

void installBitmapDisplay(Vm& vm, Object* bitmapProto, Object* bitmapCtor)
{
    vm.method(bitmapProto, "draw", bitmapDraw, 1);
    vm.method(bitmapCtor, "loadBitmap", bitmapLoadBitmap, 1);
    if (vm.movieClipProto)
        vm.method(vm.movieClipProto, "attachBitmap", mcAttachBitmap, 4);
}

} // namespace rt::avm1
