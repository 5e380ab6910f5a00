// flash.display.BitmapData: a script-owned ARGB pixel buffer and the pixel
// operations Flash Player 8 gives it. The pixels live in an rt::ScriptBitmap
// (which keeps them as Flash's premultiplied store would), shared with the
// clips they are attached to and the fills that paint with them.
//
// A method called on a disposed bitmap, on an object that is not one, or
// with too few arguments returns -1, as Flash does; the methods taking a
// source bitmap and a rectangle answer -2 for a source that is no bitmap,
// -3 for a disposed one and -4 for a rectangle lacking a field. Sizes are bounded (2880 pixels a side before
// SWF 10; 8191 a side and 16777215 pixels from SWF 10 on), so one bitmap
// holds at most 64 MiB, and all live bitmaps together at most 1 GiB.

#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/ScriptBridge.h"
#include "runtime/avm1/Vm.h"
#include "runtime/DisplayObject.h"
#include "runtime/Player.h"
#include "runtime/ScriptBitmap.h"
#include "gfx/DisplayList.h"
#include "gfx/Filter.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <optional>
#include <vector>

namespace rt::avm1 {

namespace {

// Pixels held by all live bitmaps of the process. A movie that keeps making
// bitmaps gets refused ones (as an oversized one is) past kPixelBudget,
// instead of taking all the memory: 256 Mi pixels, 1 GiB.
std::atomic<int64_t> g_livePixels{0};
constexpr int64_t kPixelBudget = int64_t(1) << 28;

// What a BitmapData object carries: its pixels, shared with the clips and
// fills that show them, and their share of the budget.
struct BitmapHandle : Object::NativeData {
    ~BitmapHandle() override { release(); }
    // Takes `count` pixels from the budget; false when it is spent.
    bool reserve(int64_t count)
    {
        if (g_livePixels.fetch_add(count) + count > kPixelBudget) {
            g_livePixels.fetch_sub(count);
            return false;
        }
        reserved = count;
        return true;
    }
    void release()
    {
        g_livePixels.fetch_sub(reserved);
        reserved = 0;
    }
    int64_t reserved = 0; // pixels taken from the budget
    std::shared_ptr<ScriptBitmap> bitmap = std::make_shared<ScriptBitmap>();
};

BitmapHandle* handleOf(const Value& v)
{
    Object* o = v.asObject();
    return o ? dynamic_cast<BitmapHandle*>(o->native.get()) : nullptr;
}

ScriptBitmap* live(const Value& v)
{
    BitmapHandle* h = handleOf(v);
    return h && !h->bitmap->disposed ? h->bitmap.get() : nullptr;
}


Value classIn(Vm& vm, const char* pkg, const char* name)
{
    Value flash = vm.get(vm.global(), "flash");
    return vm.getMember(vm.getMember(flash, pkg), name);
}

int intOf(Vm& vm, const Value& v)
{
    return vm.toInt32(v);
}

uint32_t colorOf(Vm& vm, const Value& v)
{
    return toUint32(vm.toNumber(v));
}

// A rectangle argument clipped to the bitmap; empty when it misses.
struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
};

Box boxOf(Vm& vm, const Value& r)
{
    Box b;
    b.x = intOf(vm, vm.getMember(r, "x"));
    b.y = intOf(vm, vm.getMember(r, "y"));
    b.w = intOf(vm, vm.getMember(r, "width"));
    b.h = intOf(vm, vm.getMember(r, "height"));
    return b;
}

// An object carrying all four of a rectangle's fields (a Rectangle or not).
bool isRectLike(Vm& vm, const Value& v)
{
    Object* o = v.asObject();
    return o && vm.has(o, "x") && vm.has(o, "y") && vm.has(o, "width") && vm.has(o, "height");
}

// The checks of the methods that take a source bitmap and a rectangle
// (copyChannel, threshold, merge): 0 when the call may go on, with the
// destination and the source; else the code Flash returns: -1 for a bad
// this or fewer than `minArgs` arguments, -2 when the source is no bitmap,
// -3 when it is disposed, -4 for a bad rectangle.
int sourceCall(CallInfo& c, size_t minArgs, ScriptBitmap*& d, ScriptBitmap*& s)
{
    d = live(c.thisv);
    if (!d || c.count() < minArgs)
        return -1;
    if (!handleOf(c.arg(0)))
        return -2;
    s = live(c.arg(0));
    if (!s)
        return -3;
    if (!isRectLike(c.vm, c.arg(1)))
        return -4;
    return 0;
}

Box clip(Box b, int width, int height)
{
    int x0 = std::max(b.x, 0), y0 = std::max(b.y, 0);
    int64_t x1 = std::min<int64_t>(int64_t(b.x) + b.w, width), y1 = std::min<int64_t>(int64_t(b.y) + b.h, height);
    return {x0, y0, int(std::max<int64_t>(0, x1 - x0)), int(std::max<int64_t>(0, y1 - y0))};
}

// Source rectangle and destination point of the copy operations, clipped to
// both bitmaps: `sx, sy` in the source, `dx, dy` in the destination.
struct Span {
    int sx = 0, sy = 0, dx = 0, dy = 0, w = 0, h = 0;
};

Span copySpan(Vm& vm, const ScriptBitmap& src, const ScriptBitmap& dst, const Value& rect, const Value& point)
{
    Box r = boxOf(vm, rect);
    int px = intOf(vm, vm.getMember(point, "x")), py = intOf(vm, vm.getMember(point, "y"));
    int64_t sx = r.x, sy = r.y, dx = px, dy = py, w = r.w, h = r.h;
    auto trim = [](int64_t& s, int64_t& d, int64_t& len, int64_t sLimit, int64_t dLimit) {
        if (s < 0) { d -= s; len += s; s = 0; }
        if (d < 0) { s -= d; len += d; d = 0; }
        len = std::min({len, sLimit - s, dLimit - d});
    };
    trim(sx, dx, w, src.width, dst.width);
    trim(sy, dy, h, src.height, dst.height);
    if (w <= 0 || h <= 0)
        return {};
    return {int(sx), int(sy), int(dx), int(dy), int(w), int(h)};
}

Value makeRect(Vm& vm, int x, int y, int w, int h)
{
    std::vector<Value> a{x, y, w, h};
    return vm.construct(classIn(vm, "geom", "Rectangle"), a);
}

Value makeBitmap(Vm& vm, int w, int h, bool transparent, uint32_t fill)
{
    std::vector<Value> a{w, h, transparent, double(fill)};
    return vm.construct(classIn(vm, "display", "BitmapData"), a);
}

// ---- construction and the simple properties ----

Value bitmapCtor(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    Vm& vm = c.vm;
    int w = intOf(vm, c.arg(0)), h = intOf(vm, c.arg(1));
    bool ok = w > 0 && h > 0;
    if (vm.swfVersion() >= 10)
        ok = ok && w <= 8191 && h <= 8191 && int64_t(w) * h <= 16777215;
    else
        ok = ok && w <= 2880 && h <= 2880;
    // A refused size makes `new` yield undefined; the object made for it
    // is left without pixels and without its prototype.
    auto handle = std::make_unique<BitmapHandle>();
    ScriptBitmap* b = handle->bitmap.get();
    if (!ok || !handle->reserve(int64_t(w) * h)) {
        o->setProto(nullptr);
        c.refused = true;
        return Value();
    }
    b->width = w;
    b->height = h;
    b->transparent = c.count() < 3 || vm.toBoolean(c.arg(2));
    uint32_t fill = c.count() < 4 ? 0xFFFFFFFFu : colorOf(vm, c.arg(3));
    b->pixels.assign(size_t(w) * size_t(h), b->normalise(fill));
    o->native = std::move(handle);
    return Value();
}

Value bitmapWidth(CallInfo& c)
{
    ScriptBitmap* b = live(c.thisv);
    return b ? Value(b->width) : Value(-1);
}

Value bitmapHeight(CallInfo& c)
{
    ScriptBitmap* b = live(c.thisv);
    return b ? Value(b->height) : Value(-1);
}

Value bitmapTransparent(CallInfo& c)
{
    ScriptBitmap* b = live(c.thisv);
    return b ? Value(b->transparent) : Value(-1);
}

Value bitmapRectangle(CallInfo& c)
{
    ScriptBitmap* b = live(c.thisv);
    return b ? makeRect(c.vm, 0, 0, b->width, b->height) : Value(-1);
}

// ---- single pixels ----

Value bitmapGetPixel(CallInfo& c)
{
    ScriptBitmap* b = live(c.thisv);
    if (!b)
        return Value(-1);
    if (c.count() < 2)
        return Value(-1);
    int x = intOf(c.vm, c.arg(0)), y = intOf(c.vm, c.arg(1));
    return b->inside(x, y) ? Value(double(b->get(x, y) & 0xFFFFFF)) : Value(0);
}

Value bitmapGetPixel32(CallInfo& c)
{
    ScriptBitmap* b = live(c.thisv);
    if (!b)
        return Value(-1);
    if (c.count() < 2)
        return Value(-1);
    int x = intOf(c.vm, c.arg(0)), y = intOf(c.vm, c.arg(1));
    return b->inside(x, y) ? Value(double(int32_t(b->get(x, y)))) : Value(0);
}

Value bitmapSetPixel(CallInfo& c)
{
    ScriptBitmap* b = live(c.thisv);
    if (!b)
        return Value(-1);
    if (c.count() < 3)
        return Value(-1);
    int x = intOf(c.vm, c.arg(0)), y = intOf(c.vm, c.arg(1));
    if (b->inside(x, y))
        b->put(x, y, (b->get(x, y) & 0xFF000000u) | (colorOf(c.vm, c.arg(2)) & 0xFFFFFF));
    return Value(0);
}

Value bitmapSetPixel32(CallInfo& c)
{
    ScriptBitmap* b = live(c.thisv);
    if (!b)
        return Value(-1);
    if (c.count() < 3)
        return Value(-1);
    int x = intOf(c.vm, c.arg(0)), y = intOf(c.vm, c.arg(1));
    if (b->inside(x, y))
        b->put(x, y, colorOf(c.vm, c.arg(2)));
    return Value(0);
}

// ---- whole-area operations ----

Value bitmapFillRect(CallInfo& c)
{
    // A rectangle lacking any of x, y, width and height gives -1.
    ScriptBitmap* b = live(c.thisv);
    if (!b || c.count() < 2 || !isRectLike(c.vm, c.arg(0)))
        return Value(-1);
    // A negative width or height reaches back from x or y.
    Box r = boxOf(c.vm, c.arg(0));
    if (r.w < 0) {
        r.x = int(std::clamp<int64_t>(int64_t(r.x) + r.w, INT32_MIN, INT32_MAX));
        r.w = int(std::min<int64_t>(-int64_t(r.w), INT32_MAX));
    }
    if (r.h < 0) {
        r.y = int(std::clamp<int64_t>(int64_t(r.y) + r.h, INT32_MIN, INT32_MAX));
        r.h = int(std::min<int64_t>(-int64_t(r.h), INT32_MAX));
    }
    r = clip(r, b->width, b->height);
    uint32_t color = b->normalise(colorOf(c.vm, c.arg(1)));
    for (int y = r.y; y < r.y + r.h; ++y)
        std::fill_n(&b->at(r.x, y), r.w, color);
    return Value(0);
}

Value bitmapClone(CallInfo& c)
{
    ScriptBitmap* b = live(c.thisv);
    if (!b)
        return Value(-1);
    Value copy = makeBitmap(c.vm, b->width, b->height, b->transparent, 0);
    if (ScriptBitmap* d = live(copy)) {
        d->pixels = b->pixels;
        d->touch();
    }
    return copy;
}

Value bitmapDispose(CallInfo& c)
{
    ScriptBitmap* b = live(c.thisv);
    if (!b)
        return Value(-1);
    b->disposed = true;
    b->pixels.clear();
    b->pixels.shrink_to_fit();
    b->touch();
    handleOf(c.thisv)->release();
    b->width = b->height = 0;
    return Value();
}

// Source-over of `src` onto `dst`, both unpremultiplied, worked out on the
// premultiplied values the store holds as Flash does: the destination's
// share (of alpha and of each colour) is truncated.
uint32_t blend(uint32_t dst, uint32_t src)
{
    uint32_t sa = src >> 24, da = dst >> 24;
    if (sa == 0xFF)
        return src;
    if (sa == 0)
        return dst;
    auto pre = [](uint32_t c, uint32_t a) { return (c * a + 127) / 255; };
    uint32_t oa = sa + da * (255 - sa) / 255;
    if (oa == 0)
        return 0;
    uint32_t out = oa << 24;
    for (int shift = 16; shift >= 0; shift -= 8) {
        uint32_t p = pre((src >> shift) & 0xFF, sa) + pre((dst >> shift) & 0xFF, da) * (255 - sa) / 255;
        out |= (oa == 255 ? std::min<uint32_t>(255, p) : ScriptBitmap::unpremultiply(std::min(p, oa), oa)) << shift;
    }
    return out;
}

Value bitmapCopyPixels(CallInfo& c)
{
    Vm& vm = c.vm;
    ScriptBitmap* d = live(c.thisv);
    ScriptBitmap* s = live(c.arg(0));
    if (!d)
        return Value(-1);
    if (!s)
        return Value();
    Span sp = copySpan(vm, *s, *d, c.arg(1), c.arg(2));
    // An opaque alpha bitmap has nothing to say: the copy is a plain one.
    ScriptBitmap* alpha = live(c.arg(3));
    if (alpha && !alpha->transparent)
        alpha = nullptr;
    int ax = intOf(vm, vm.getMember(c.arg(4), "x")), ay = intOf(vm, vm.getMember(c.arg(4), "y"));
    bool mergeAlpha = c.count() >= 6 ? vm.toBoolean(c.arg(5)) : false;
    // Rows are read before any is written, so a bitmap may copy onto itself.
    std::vector<uint32_t> row(size_t(std::max(sp.w, 0)));
    for (int y = 0; y < sp.h; ++y) {
        for (int x = 0; x < sp.w; ++x)
            row[size_t(x)] = s->get(sp.sx + x, sp.sy + y);
        for (int x = 0; x < sp.w; ++x) {
            uint32_t p = row[size_t(x)];
            if (alpha) {
                // Only what the alpha bitmap covers is copied.
                int qx = ax + x, qy = ay + y;
                if (!alpha->inside(qx, qy))
                    continue;
                uint32_t m = alpha->get(qx, qy) >> 24;
                p = (p & 0xFFFFFF) | (((p >> 24) * m / 255) << 24);
            }
            uint32_t& out = d->at(sp.dx + x, sp.dy + y);
            // An opaque bitmap has nowhere to keep the source's alpha: the
            // copy is drawn over what it holds.
            if (mergeAlpha || !d->transparent)
                out = d->normalise(blend(out, p));
            else
                out = d->normalise(p);
        }
    }
    return Value();
}

int channelShift(int channel)
{
    switch (channel) {
    case 1: return 16;
    case 2: return 8;
    case 4: return 0;
    case 8: return 24;
    default: return -1;
    }
}

Value bitmapCopyChannel(CallInfo& c)
{
    Vm& vm = c.vm;
    // -1 for a bad this or fewer than five arguments and when done, -2
    // when the source is no bitmap, -3 when it is disposed, -4 for a bad
    // rectangle.
    ScriptBitmap *d = nullptr, *s = nullptr;
    if (int code = sourceCall(c, 5, d, s))
        return Value(code);
    // A destination that is not one channel leaves the pixels alone; a
    // source that is not one reads as 0.
    int from = channelShift(intOf(vm, c.arg(3))), to = channelShift(intOf(vm, c.arg(4)));
    if (to < 0)
        return Value(-1);
    Span sp = copySpan(vm, *s, *d, c.arg(1), c.arg(2));
    std::vector<uint32_t> src;
    src.reserve(size_t(sp.w) * size_t(sp.h));
    for (int y = 0; y < sp.h; ++y)
        for (int x = 0; x < sp.w; ++x)
            src.push_back(s->get(sp.sx + x, sp.sy + y));
    size_t i = 0;
    for (int y = 0; y < sp.h; ++y)
        for (int x = 0; x < sp.w; ++x) {
            uint32_t v = from < 0 ? 0 : (src[i] >> from) & 0xFF;
            ++i;
            uint32_t& out = d->at(sp.dx + x, sp.dy + y);
            out = d->normalise((out & ~(0xFFu << to)) | (v << to));
        }
    return Value(-1);
}

Value bitmapColorTransform(CallInfo& c)
{
    Vm& vm = c.vm;
    ScriptBitmap* b = live(c.thisv);
    if (!b)
        return Value(-1);
    if (c.count() < 2)
        return Value(-1);
    // A rectangle lacking a field gives -2 and anything but a real
    // ColorTransform -3, leaving the pixels alone; a transform done gives -1.
    if (!isRectLike(vm, c.arg(0)))
        return Value(-2);
    Object* ctCtor = classIn(vm, "geom", "ColorTransform").asObject();
    if (!ctCtor || !vm.instanceOf(c.arg(1), ctCtor))
        return Value(-3);
    static constexpr const char* kNames[8] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                                              "redOffset",     "greenOffset",     "blueOffset",     "alphaOffset"};
    double t[8];
    for (int i = 0; i < 8; ++i) {
        t[i] = vm.toNumber(vm.getMember(c.arg(1), kNames[i]));
        if (std::isnan(t[i]))
            t[i] = 0;
    }
    Box r = clip(boxOf(vm, c.arg(0)), b->width, b->height);
    const int shifts[4] = {16, 8, 0, 24};
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            uint32_t p = b->get(x, y), out = 0;
            for (int k = 0; k < 4; ++k) {
                double v = double((p >> shifts[k]) & 0xFF) * t[k] + t[4 + k];
                out |= uint32_t(std::clamp(v, 0.0, 255.0)) << shifts[k];
            }
            b->put(x, y, out);
        }
    return Value(-1);
}

Value bitmapGetColorBoundsRect(CallInfo& c)
{
    Vm& vm = c.vm;
    ScriptBitmap* b = live(c.thisv);
    if (!b)
        return Value(-1);
    if (c.count() < 2)
        return Value(-1);
    // In a transparent bitmap a mask of 0 matches every pixel, whatever the
    // colour; otherwise the masked pixel must equal the colour as given. An
    // opaque bitmap compares the colour channels alone: the alpha of the
    // mask and of the colour count for nothing.
    uint32_t mask = colorOf(vm, c.arg(0)), color = colorOf(vm, c.arg(1));
    if (mask == 0 && b->transparent)
        color = 0;
    if (!b->transparent) {
        mask &= 0xFFFFFF;
        color &= 0xFFFFFF;
    }
    bool find = c.count() < 3 || vm.toBoolean(c.arg(2));
    int x0 = b->width, y0 = b->height, x1 = -1, y1 = -1;
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x)
            if (((b->get(x, y) & mask) == color) == find) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    // Flash reports nothing found when the only pixel found is the top-left
    // one (its search tells "found" by the far corner having moved off 0, 0).
    if (x1 <= 0 && y1 <= 0)
        return makeRect(vm, 0, 0, 0, 0);
    return makeRect(vm, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

// Four-way fill of the region of the start pixel's colour; the work list
// holds at most one entry per pixel. 1 when something was filled, 0 when
// the start is outside or already has the colour.
Value bitmapFloodFill(CallInfo& c)
{
    Vm& vm = c.vm;
    ScriptBitmap* b = live(c.thisv);
    if (!b)
        return Value(-1);
    if (c.count() < 3)
        return Value(-1);
    int x = intOf(vm, c.arg(0)), y = intOf(vm, c.arg(1));
    if (!b->inside(x, y))
        return Value(0);
    uint32_t from = b->at(x, y), to = b->normalise(colorOf(vm, c.arg(2)));
    if (from == to)
        return Value(0);
    std::vector<std::pair<int, int>> work{{x, y}};
    b->at(x, y) = to;
    while (!work.empty()) {
        auto [px, py] = work.back();
        work.pop_back();
        const int nx[4] = {px + 1, px - 1, px, px}, ny[4] = {py, py, py + 1, py - 1};
        for (int k = 0; k < 4; ++k)
            if (b->inside(nx[k], ny[k]) && b->at(nx[k], ny[k]) == from) {
                b->at(nx[k], ny[k]) = to;
                work.push_back({nx[k], ny[k]});
            }
    }
    return Value(1);
}

Value bitmapScroll(CallInfo& c)
{
    ScriptBitmap* b = live(c.thisv);
    if (!b || c.count() < 2)
        return Value(-1);
    int dx = intOf(c.vm, c.arg(0)), dy = intOf(c.vm, c.arg(1));
    if (std::abs(int64_t(dx)) >= b->width || std::abs(int64_t(dy)) >= b->height)
        return Value(0);
    std::vector<uint32_t> old = b->pixels;
    for (int y = 0; y < b->height; ++y)
        for (int x = 0; x < b->width; ++x) {
            int sx = x - dx, sy = y - dy;
            if (b->inside(sx, sy))
                b->at(x, y) = old[size_t(sy) * size_t(b->width) + size_t(sx)];
        }
    return Value(0);
}

Value bitmapThreshold(CallInfo& c)
{
    Vm& vm = c.vm;
    // -1 for a bad this or fewer than five arguments, -2 when the source
    // is no bitmap, -3 when it is disposed, -4 for a bad rectangle;
    // otherwise the number of pixels that passed.
    ScriptBitmap *d = nullptr, *s = nullptr;
    if (int code = sourceCall(c, 5, d, s))
        return Value(code);
    std::string op = vm.toString(c.arg(3));
    uint32_t threshold = colorOf(vm, c.arg(4));
    uint32_t color = c.count() > 5 ? colorOf(vm, c.arg(5)) : 0;
    uint32_t mask = c.count() > 6 ? colorOf(vm, c.arg(6)) : 0xFFFFFFFFu;
    bool copySource = c.count() > 7 && vm.toBoolean(c.arg(7));
    auto test = [&](uint32_t v) {
        uint32_t a = v & mask, t = threshold & mask;
        if (op == "<") return a < t;
        if (op == "<=") return a <= t;
        if (op == ">") return a > t;
        if (op == ">=") return a >= t;
        if (op == "==") return a == t;
        if (op == "!=") return a != t;
        return a < t; // an operation Flash does not know compares as "<"
    };
    // An opaque destination takes the premultiplied colour as it is, alpha
    // and all (so it can read back translucent), as Flash's does.
    auto premultiplied = [](uint32_t argb) {
        uint32_t a = argb >> 24, out = a << 24;
        for (int shift = 16; shift >= 0; shift -= 8)
            out |= ((((argb >> shift) & 0xFF) * a + 127) / 255) << shift;
        return out;
    };
    auto store = [&](int x, int y, uint32_t argb) {
        if (d->transparent)
            d->put(x, y, argb);
        else
            d->at(x, y) = premultiplied(argb);
    };
    Span sp = copySpan(vm, *s, *d, c.arg(1), c.arg(2));
    std::vector<uint32_t> src;
    src.reserve(size_t(sp.w) * size_t(sp.h));
    for (int y = 0; y < sp.h; ++y)
        for (int x = 0; x < sp.w; ++x)
            src.push_back(s->get(sp.sx + x, sp.sy + y));
    int count = 0;
    size_t i = 0;
    for (int y = 0; y < sp.h; ++y)
        for (int x = 0; x < sp.w; ++x) {
            // The test sees the source as stored, premultiplied.
            uint32_t v = src[i++];
            if (test(premultiplied(v))) {
                store(sp.dx + x, sp.dy + y, color);
                ++count;
            } else if (copySource)
                store(sp.dx + x, sp.dy + y, v);
        }
    return Value(count);
}

// Per channel: (source * multiplier + destination * (256 - multiplier)) / 256.
Value bitmapMerge(CallInfo& c)
{
    Vm& vm = c.vm;
    // -1 both when done and for a bad this or too few arguments (nothing
    // happens without the blue multiplier); -2 when the source is no
    // bitmap, -3 when it is disposed, -4 for a bad rectangle.
    ScriptBitmap *d = nullptr, *s = nullptr;
    if (int code = sourceCall(c, 6, d, s))
        return Value(code);
    uint32_t mult[4];
    for (int k = 0; k < 4; ++k)
        mult[k] = size_t(3 + k) < c.count() ? uint32_t(std::clamp(intOf(vm, c.arg(3 + size_t(k))), 0, 256)) : 256;
    const int shifts[4] = {16, 8, 0, 24};
    Span sp = copySpan(vm, *s, *d, c.arg(1), c.arg(2));
    std::vector<uint32_t> src;
    for (int y = 0; y < sp.h; ++y)
        for (int x = 0; x < sp.w; ++x)
            src.push_back(s->get(sp.sx + x, sp.sy + y));
    size_t i = 0;
    for (int y = 0; y < sp.h; ++y)
        for (int x = 0; x < sp.w; ++x) {
            uint32_t sv = src[i++], dv = d->at(sp.dx + x, sp.dy + y), out = 0;
            for (int k = 0; k < 4; ++k) {
                uint32_t a = (sv >> shifts[k]) & 0xFF, b = (dv >> shifts[k]) & 0xFF;
                out |= ((a * mult[k] + b * (256 - mult[k])) / 256) << shifts[k];
            }
            d->put(sp.dx + x, sp.dy + y, out);
        }
    return Value(-1);
}

// Replaces each channel through the script's lookup arrays; a missing array
// keeps that channel.
Value bitmapPaletteMap(CallInfo& c)
{
    Vm& vm = c.vm;
    ScriptBitmap* d = live(c.thisv);
    if (!d)
        return Value(-1);
    ScriptBitmap* s = live(c.arg(0));
    if (!s)
        return Value();
    const int shifts[4] = {16, 8, 0, 24};
    bool have[4];
    uint32_t table[4][256];
    for (int k = 0; k < 4; ++k) {
        Value arr = c.arg(3 + size_t(k));
        have[k] = arr.isObject();
        for (int i = 0; i < 256 && have[k]; ++i)
            table[k][i] = colorOf(vm, vm.getMember(arr, std::to_string(i)));
    }
    Span sp = copySpan(vm, *s, *d, c.arg(1), c.arg(2));
    std::vector<uint32_t> src;
    for (int y = 0; y < sp.h; ++y)
        for (int x = 0; x < sp.w; ++x)
            src.push_back(s->get(sp.sx + x, sp.sy + y));
    size_t i = 0;
    for (int y = 0; y < sp.h; ++y)
        for (int x = 0; x < sp.w; ++x) {
            uint32_t v = src[i++], out = 0, keep = 0;
            for (int k = 0; k < 4; ++k) {
                uint32_t ch = (v >> shifts[k]) & 0xFF;
                if (have[k])
                    out += table[k][ch];
                else
                    keep |= ch << shifts[k];
            }
            d->put(sp.dx + x, sp.dy + y, out + keep);
        }
    return Value();
}

// 0 when equal, -3/-4 for differing width/height, -1 for a bad this, -2
// for a bad argument; otherwise a bitmap of the per-pixel differences.
Value bitmapCompare(CallInfo& c)
{
    ScriptBitmap* a = live(c.thisv);
    if (!a || !c.count())
        return Value(-1);
    ScriptBitmap* b = live(c.arg(0));
    if (!b)
        return Value(-2);
    if (a->width != b->width)
        return Value(-3);
    if (a->height != b->height)
        return Value(-4);
    if (a->pixels == b->pixels)
        return Value(0);
    Value out = makeBitmap(c.vm, a->width, a->height, true, 0);
    ScriptBitmap* o = live(out);
    if (!o)
        return Value(0);
    for (size_t i = 0; i < a->pixels.size(); ++i) {
        uint32_t p = a->pixels[i], q = b->pixels[i];
        uint32_t d = 0;
        if ((p & 0xFFFFFF) != (q & 0xFFFFFF)) {
            d = 0xFF000000u;
            for (int shift = 16; shift >= 0; shift -= 8)
                d |= ((((p >> shift) & 0xFF) - ((q >> shift) & 0xFF)) & 0xFF) << shift;
        } else if (p != q)
            d = ((((p >> 24) - (q >> 24)) & 0xFF) << 24) | 0xFFFFFF;
        o->pixels[i] = d;
    }
    o->touch();
    return out;
}

bool hasXY(Vm& vm, const Value& v)
{
    Object* o = v.asObject();
    return o && vm.has(o, "x") && vm.has(o, "y");
}

// Pixel-level hit test of this bitmap (placed at firstPoint) against a
// point, a rectangle or another bitmap; a pixel counts when its alpha is
// at least the threshold (against a point or a bitmap, a pixel of alpha 0
// never counts). Bad arguments give Flash's codes: -2
// for the first point, -3 for the second object, -4 for its point.
Value bitmapHitTest(CallInfo& c)
{
    Vm& vm = c.vm;
    ScriptBitmap* b = live(c.thisv);
    if (!b || c.count() < 3)
        return Value(-1);
    if (!hasXY(vm, c.arg(0)))
        return Value(-2);
    int fx = intOf(vm, vm.getMember(c.arg(0), "x")), fy = intOf(vm, vm.getMember(c.arg(0), "y"));
    uint32_t t1 = uint32_t(std::clamp(intOf(vm, c.arg(1)), 0, 255));
    auto solid = [&](ScriptBitmap& bm, int x, int y, uint32_t t) {
        if (!bm.inside(x, y))
            return false;
        uint32_t a = bm.get(x, y) >> 24;
        return a != 0 && a >= t;
    };
    Value other = c.arg(2);
    Object* otherObj = other.asObject();
    if (otherObj && handleOf(c.arg(2))) {
        ScriptBitmap* o = live(other);
        if (!o)
            return Value(-3);
        // Without its point the other bitmap sits at the origin, with
        // threshold 1; a point given that is not one is -4 (-2 when the
        // threshold after it is undefined as well).
        int sx = 0, sy = 0;
        if (c.count() > 3) {
            if (!hasXY(vm, c.arg(3)))
                return Value(c.arg(3).isUndefined() && c.arg(4).isUndefined() ? -2 : -4);
            sx = intOf(vm, vm.getMember(c.arg(3), "x"));
            sy = intOf(vm, vm.getMember(c.arg(3), "y"));
        }
        uint32_t t2 = c.count() > 4 ? uint32_t(std::clamp(intOf(vm, c.arg(4)), 0, 255)) : 1;
        int64_t x0 = std::max<int64_t>(fx, sx), y0 = std::max<int64_t>(fy, sy);
        int64_t x1 = std::min<int64_t>(int64_t(fx) + b->width, int64_t(sx) + o->width);
        int64_t y1 = std::min<int64_t>(int64_t(fy) + b->height, int64_t(sy) + o->height);
        for (int64_t y = y0; y < y1; ++y)
            for (int64_t x = x0; x < x1; ++x)
                if (solid(*b, int(x - fx), int(y - fy), t1) && solid(*o, int(x - sx), int(y - sy), t2))
                    return Value(true);
        return Value(false);
    }
    if (!hasXY(vm, other))
        return Value(-3);
    if (vm.has(otherObj, "width") && vm.has(otherObj, "height")) {
        Box r = boxOf(vm, other);
        r.x -= fx;
        r.y -= fy;
        Box in = clip(r, b->width, b->height);
        for (int y = in.y; y < in.y + in.h; ++y)
            for (int x = in.x; x < in.x + in.w; ++x)
                if ((b->get(x, y) >> 24) >= t1)
                    return Value(true);
        return Value(false);
    }
    int px = intOf(vm, vm.getMember(other, "x")) - fx, py = intOf(vm, vm.getMember(other, "y")) - fy;
    return Value(solid(*b, px, py, t1));
}

// The random sequence of noise: the minimal standard generator (multiplier
// 16807, modulus 2^31 - 1), which reproduces Flash's noise pixel for pixel.
struct Random {
    uint32_t state;
    // Seeds below 1 count as 1 - seed.
    explicit Random(int seed)
        : state(uint32_t((seed > 0 ? int64_t(seed) : 1 - int64_t(seed)) % 2147483647))
    {
    }
    uint32_t next()
    {
        state = uint32_t((uint64_t(state) * 16807u) % 2147483647u);
        return state;
    }
};

Value bitmapNoise(CallInfo& c)
{
    Vm& vm = c.vm;
    ScriptBitmap* b = live(c.thisv);
    if (!b)
        return Value(-1);
    if (c.count() < 1)
        return Value(-1);
    Random rng(intOf(vm, c.arg(0)));
    int low = c.count() > 1 ? std::clamp(intOf(vm, c.arg(1)), 0, 255) : 0;
    int high = c.count() > 2 ? std::clamp(intOf(vm, c.arg(2)), 0, 255) : 255;
    int channels = c.count() > 3 ? intOf(vm, c.arg(3)) : 7;
    bool gray = c.count() > 4 && vm.toBoolean(c.arg(4));
    // An inverted range gives the low value everywhere (the generator still advances).
    uint32_t range = high >= low ? uint32_t(high - low + 1) : 1;
    auto sample = [&] { return uint32_t(low) + rng.next() % range; };
    b->touch();
    for (uint32_t& p : b->pixels) {
        uint32_t out = 0xFF000000u;
        if (gray) {
            uint32_t g = sample();
            out |= (g << 16) | (g << 8) | g;
        } else {
            if (channels & 1) out |= sample() << 16;
            if (channels & 2) out |= sample() << 8;
            if (channels & 4) out |= sample();
        }
        // An opaque bitmap draws no alpha sample. The noise is written
        // premultiplied by the sample as a fraction of 256 (rounded), not of 255.
        if ((channels & 8) && b->transparent) {
            uint32_t a = sample();
            if (a == 0) {
                out = 0;
            } else if (a < 255) {
                uint32_t mixed = a << 24;
                for (int shift = 16; shift >= 0; shift -= 8)
                    mixed |= ScriptBitmap::unpremultiply((((out >> shift) & 0xFF) * a + 128) >> 8, a) << shift;
                out = mixed;
            }
            p = out;
            continue;
        }
        p = b->normalise(out);
    }
    return Value(0);
}

// Copies pixels of the source area (or paints them with the colour when the
// source is this bitmap) in an order that visits each pixel once; returns
// the seed to continue with.
Value bitmapPixelDissolve(CallInfo& c)
{
    Vm& vm = c.vm;
    ScriptBitmap* d = live(c.thisv);
    if (!d)
        return Value(-1);
    // A bad source gives -1, a source rectangle that is not an object -4.
    ScriptBitmap* s = live(c.arg(0));
    if (!s)
        return Value(-1);
    if (!c.arg(1).isObject())
        return Value(-4);
    Span sp = copySpan(vm, *s, *d, c.arg(1), c.arg(2));
    int seed = intOf(vm, c.arg(3));
    int64_t total = int64_t(sp.w) * sp.h;
    int64_t n = std::clamp<int64_t>(intOf(vm, c.arg(4)), 0, total);
    uint32_t color = colorOf(vm, c.arg(5));
    // Without a pixel count nothing is dissolved (an explicit 0 still writes
    // the seed's pixel).
    if (total == 0 || c.count() < 5)
        return Value(seed);
    // The pixels are visited in a fixed order per area size, a full-period
    // walk index -> (index + step) mod total with step coprime to total; the
    // seed is the position in it, and the position reached is returned, so
    // calls chained with the returned seed never revisit a pixel before all
    // of the area is done.
    // FIXME: Flash's own order is not reproduced: the same pixels dissolve
    // at the same pace, but not the same ones.
    auto coprime = [&](int64_t v) {
        int64_t a = v, b = total;
        while (b) { int64_t t = a % b; a = b; b = t; }
        return a == 1;
    };
    int64_t step = std::max<int64_t>(1, int64_t(double(total) * 0.6180339887)) % total;
    while (!coprime(step))
        step = (step + 1) % total;
    // The pixel at the seed's position is written too, as in Flash: a chain
    // of calls rewrites the one it ends on and the next call starts there.
    int64_t idx = int64_t(uint32_t(seed)) % total;
    auto write = [&] {
        int x = int(idx % sp.w), y = int(idx / sp.w);
        uint32_t v = s == d ? color : s->get(sp.sx + x, sp.sy + y);
        d->put(sp.dx + x, sp.dy + y, v);
    };
    write();
    for (int64_t i = 0; i < n; ++i) {
        idx = (idx + step) % total;
        write();
    }
    return Value(double(uint32_t(idx)));
}

// ---- flash.filters ----
//
// The filter classes are data objects: each keeps its fields natively,
// already coerced the way Flash stores them (alphas as bytes, strengths in
// 8.8 fixed point, qualities 0..15, colours 24-bit), and shows them through
// accessors on its prototype. Drawing with them belongs to the renderer.

enum class Field : uint8_t {
    Number,    // any number
    Angle,     // degrees, kept modulo 360
    Color,     // 24-bit RGB
    Alpha,     // 0..1 in steps of 1/255
    Quality,   // 0..15
    Strength,  // 0..255, 8.8 fixed point
    Blur,      // 0..255
    Bool,
    BevelType, // "inner", "outer" or "full"
    MapMode,   // "wrap", "clamp", "ignore" or "color"
    Int,       // 32-bit integer
    Scale,     // -65535..65535
    Bitmap,    // a BitmapData (or anything the script gives)
    MapPoint,  // a point of 32-bit integers
    Colors,    // gradient colours; sizes the alphas and ratios
    Alphas,    // gradient alphas
    Ratios,    // gradient ratios 0..255
    Matrix20,  // colour matrix, 20 numbers
    MatrixXY,  // convolution matrix size, 0..15
    Kernel,    // convolution matrix
};

struct FieldDef {
    const char* name;
    Field kind;
    double number = 0;           // default number
    const char* text = nullptr;  // default text
};

struct FilterDef {
    const char* name;
    std::vector<FieldDef> fields; // in constructor order
    std::vector<const char*> listed; // the order for..in yields them (then clone)
};

// Flash keeps 45 degrees as the radians 0.785398163.
const double kDefaultAngle = 0.785398163 * 180 / M_PI;

const std::vector<FilterDef>& filterDefs()
{
    static const std::vector<FilterDef> defs = {
        {"BlurFilter", {{"blurX", Field::Blur, 4}, {"blurY", Field::Blur, 4}, {"quality", Field::Quality, 1}}, {"blurX", "blurY", "quality"}},
        {"DropShadowFilter",
         {{"distance", Field::Number, 4}, {"angle", Field::Angle, kDefaultAngle}, {"color", Field::Color, 0},
          {"alpha", Field::Alpha, 1}, {"blurX", Field::Blur, 4}, {"blurY", Field::Blur, 4},
          {"strength", Field::Strength, 1}, {"quality", Field::Quality, 1}, {"inner", Field::Bool, 0},
          {"knockout", Field::Bool, 0}, {"hideObject", Field::Bool, 0}}, {"distance", "angle", "color", "alpha", "quality", "inner", "knockout", "blurX", "blurY", "strength", "hideObject"}},
        {"GlowFilter",
         {{"color", Field::Color, 0xFF0000}, {"alpha", Field::Alpha, 1}, {"blurX", Field::Blur, 6},
          {"blurY", Field::Blur, 6}, {"strength", Field::Strength, 2}, {"quality", Field::Quality, 1},
          {"inner", Field::Bool, 0}, {"knockout", Field::Bool, 0}}, {"color", "alpha", "quality", "inner", "knockout", "blurX", "blurY", "strength"}},
        {"BevelFilter",
         {{"distance", Field::Number, 4}, {"angle", Field::Angle, kDefaultAngle},
          {"highlightColor", Field::Color, 0xFFFFFF}, {"highlightAlpha", Field::Alpha, 1},
          {"shadowColor", Field::Color, 0}, {"shadowAlpha", Field::Alpha, 1}, {"blurX", Field::Blur, 4},
          {"blurY", Field::Blur, 4}, {"strength", Field::Strength, 1}, {"quality", Field::Quality, 1},
          {"type", Field::BevelType, 0, "inner"}, {"knockout", Field::Bool, 0}}, {"distance", "angle", "highlightColor", "highlightAlpha", "shadowColor", "shadowAlpha", "quality", "strength", "knockout", "blurX", "blurY", "type"}},
        {"GradientGlowFilter",
         {{"distance", Field::Number, 4}, {"angle", Field::Angle, kDefaultAngle}, {"colors", Field::Colors},
          {"alphas", Field::Alphas}, {"ratios", Field::Ratios}, {"blurX", Field::Blur, 4},
          {"blurY", Field::Blur, 4}, {"strength", Field::Strength, 1}, {"quality", Field::Quality, 1},
          {"type", Field::BevelType, 0, "inner"}, {"knockout", Field::Bool, 0}}, {"distance", "angle", "colors", "alphas", "ratios", "blurX", "blurY", "quality", "strength", "knockout", "type"}},
        {"GradientBevelFilter",
         {{"distance", Field::Number, 4}, {"angle", Field::Angle, kDefaultAngle}, {"colors", Field::Colors},
          {"alphas", Field::Alphas}, {"ratios", Field::Ratios}, {"blurX", Field::Blur, 4},
          {"blurY", Field::Blur, 4}, {"strength", Field::Strength, 1}, {"quality", Field::Quality, 1},
          {"type", Field::BevelType, 0, "inner"}, {"knockout", Field::Bool, 0}}, {"distance", "angle", "colors", "alphas", "ratios", "blurX", "blurY", "quality", "strength", "knockout", "type"}},
        {"ConvolutionFilter",
         {{"matrixX", Field::MatrixXY, 0}, {"matrixY", Field::MatrixXY, 0}, {"matrix", Field::Kernel},
          {"divisor", Field::Number, 1}, {"bias", Field::Number, 0}, {"preserveAlpha", Field::Bool, 1},
          {"clamp", Field::Bool, 1}, {"color", Field::Color, 0}, {"alpha", Field::Alpha, 0}}, {"matrixX", "matrixY", "matrix", "divisor", "bias", "preserveAlpha", "clamp", "color", "alpha"}},
        {"ColorMatrixFilter", {{"matrix", Field::Matrix20}}, {"matrix"}},
        {"DisplacementMapFilter",
         {{"mapBitmap", Field::Bitmap}, {"mapPoint", Field::MapPoint}, {"componentX", Field::Int, 0},
          {"componentY", Field::Int, 0}, {"scaleX", Field::Scale, 0}, {"scaleY", Field::Scale, 0},
          {"mode", Field::MapMode, 0, "wrap"}, {"color", Field::Color, 0}, {"alpha", Field::Alpha, 0}}, {"mapBitmap", "mapPoint", "componentX", "componentY", "scaleX", "scaleY", "mode", "color", "alpha"}},
    };
    return defs;
}

struct FieldValue {
    double number = 0;
    std::string text;
    std::vector<double> list;
    Value object;
    int px = 0, py = 0; // map point
};

struct FilterState : Object::NativeData {
    size_t def = 0; // index in filterDefs()
    std::vector<FieldValue> values;
    // Gradient colours, alphas and ratios live in 16 slots each and share one
    // length, that of the colours last assigned; slots past it keep their
    // values and show again when the length grows.
    size_t gradientCount = 0;
};

constexpr size_t kGradientSlots = 16;

// Flash's conversion of a number to a 32-bit integer: NaN and numbers out of
// range become the lowest integer.
int32_t hardInt(double v)
{
    if (!(v >= -2147483648.0 && v < 2147483648.0))
        return INT32_MIN;
    return int32_t(v);
}

int fieldIndexByName(const FilterDef& def, const char* name)
{
    for (size_t i = 0; i < def.fields.size(); ++i)
        if (std::string_view(def.fields[i].name) == name)
            return int(i);
    return -1;
}

// Keeps a convolution kernel at least matrixX * matrixY long.
void sizeKernel(const FilterDef& def, FilterState& f)
{
    int ix = fieldIndexByName(def, "matrixX"), iy = fieldIndexByName(def, "matrixY"), ik = fieldIndexByName(def, "matrix");
    if (ix < 0 || iy < 0 || ik < 0)
        return;
    size_t need = size_t(f.values[size_t(ix)].number) * size_t(f.values[size_t(iy)].number);
    auto& k = f.values[size_t(ik)].list;
    if (k.size() < need)
        k.resize(need, 0);
}

std::vector<double> numbersOf(Vm& vm, const Value& arr, size_t limit)
{
    // Anything with a length counts as a list; missing elements are NaN.
    std::vector<double> out;
    double len = vm.toNumber(vm.getMember(arr, "length"));
    size_t n = len > 0 ? size_t(std::min<double>(len, double(limit))) : 0;
    for (size_t i = 0; i < n; ++i)
        out.push_back(vm.toNumber(vm.getMember(arr, std::to_string(i))));
    return out;
}

void assignField(Vm& vm, const FilterDef& def, FilterState& f, size_t i, const Value& v)
{
    FieldValue& fv = f.values[i];
    const FieldDef& fd = def.fields[i];
    auto clampNum = [&](double lo, double hi) {
        double n = vm.toNumber(v);
        return std::isnan(n) ? lo : std::clamp(n, lo, hi);
    };
    switch (fd.kind) {
    case Field::Number: fv.number = vm.toNumber(v); break;
    case Field::Angle: fv.number = std::fmod(vm.toNumber(v), 360.0); break;
    case Field::Color: fv.number = toUint32(vm.toNumber(v)) & 0xFFFFFF; break;
    case Field::Alpha: fv.number = std::floor(clampNum(0, 1) * 255) / 255; break;
    case Field::Quality: fv.number = std::clamp(vm.toInt32(v), 0, 15); break;
    case Field::Strength: fv.number = std::floor(clampNum(0, 255) * 256) / 256; break;
    case Field::Blur: fv.number = clampNum(0, 255); break;
    case Field::Bool: fv.number = vm.toBoolean(v) ? 1 : 0; break;
    case Field::BevelType:
    case Field::MapMode: {
        std::string t = vm.toString(v);
        static constexpr const char* kBevel[] = {"inner", "outer", "full"};
        static constexpr const char* kMode[] = {"wrap", "clamp", "ignore", "color"};
        bool ok = false;
        if (fd.kind == Field::BevelType)
            ok = std::find(std::begin(kBevel), std::end(kBevel), t) != std::end(kBevel);
        else
            ok = std::find(std::begin(kMode), std::end(kMode), t) != std::end(kMode);
        // A name Flash does not know selects "full" or "wrap".
        fv.text = ok ? t : fd.kind == Field::BevelType ? "full" : "wrap";
        break;
    }
    case Field::Int: fv.number = vm.toInt32(v); break;
    case Field::Scale: fv.number = clampNum(-65535, 65535); break;
    case Field::Bitmap: // shared, not copied; a value that is not an object is ignored
        if (v.isObject())
            fv.object = v;
        break;
    case Field::MapPoint: {
        // Both coordinates convert even when the first one's valueOf throws;
        // a value without an x or a y gives (0, 0).
        Value vx = vm.getMember(v, "x");
        int x = hardInt(vm.toNumber(vx));
        Value vy = vm.getMember(v, "y");
        int y = hardInt(vm.toNumber(vy));
        bool whole = !vx.isUndefined() && !vy.isUndefined();
        fv.px = whole ? x : 0;
        fv.py = whole ? y : 0;
        break;
    }
    case Field::Colors:
    case Field::Alphas:
    case Field::Ratios: {
        // The colours set the length. Alphas and ratios fill the slots up to
        // it: missing alphas become 1, fewer ratios shorten the gradient.
        // null and undefined change nothing.
        if (v.isNullish())
            break;
        std::vector<double> in = numbersOf(vm, v, kGradientSlots);
        if (fd.kind != Field::Colors && in.size() > f.gradientCount)
            in.resize(f.gradientCount);
        for (size_t k = 0; k < in.size(); ++k) {
            double n = in[k];
            if (fd.kind == Field::Colors)
                fv.list[k] = toUint32(n) & 0xFFFFFF;
            else if (fd.kind == Field::Alphas)
                fv.list[k] = std::round((std::isnan(n) ? 0 : std::clamp(n, 0.0, 1.0)) * 255) / 255;
            else
                fv.list[k] = std::floor(std::isnan(n) ? 0 : std::clamp(n, 0.0, 255.0));
        }
        if (fd.kind == Field::Alphas)
            for (size_t k = in.size(); k < f.gradientCount; ++k)
                fv.list[k] = 1;
        else
            f.gradientCount = in.size();
        break;
    }
    case Field::Matrix20: {
        if (v.isNullish())
            break;
        for (size_t k = 0; k < 20; ++k)
            fv.list[k] = vm.toNumber(vm.getMember(v, std::to_string(k)));
        break;
    }
    case Field::MatrixXY:
        fv.number = std::clamp(vm.toInt32(v), 0, 15);
        sizeKernel(def, f);
        break;
    case Field::Kernel:
        fv.list = numbersOf(vm, v, 15 * 15);
        sizeKernel(def, f);
        break;
    }
}

void defaultField(const FieldDef& fd, FieldValue& fv)
{
    fv.number = fd.number;
    if (fd.text)
        fv.text = fd.text;
    if (fd.kind == Field::Colors || fd.kind == Field::Alphas || fd.kind == Field::Ratios)
        fv.list.assign(kGradientSlots, 0);
    if (fd.kind == Field::Matrix20) {
        fv.list.assign(20, 0);
        for (int k = 0; k < 4; ++k)
            fv.list[size_t(k) * 6] = 1;
    }
}

Value filterCtor(CallInfo& c)
{
    Object* o = c.thisObject();
    auto* fn = static_cast<FunctionObject*>(c.callee);
    if (!o || !fn)
        return Value();
    size_t index = size_t(fn->data.asNumber());
    const FilterDef& def = filterDefs()[index];
    auto f = std::make_unique<FilterState>();
    f->def = index;
    f->values.resize(def.fields.size());
    for (size_t i = 0; i < def.fields.size(); ++i)
        defaultField(def.fields[i], f->values[i]);
    for (size_t i = 0; i < def.fields.size() && i < c.count(); ++i)
        assignField(c.vm, def, *f, i, c.arg(i));
    // A second super() on an object that is already a native one still
    // converts its arguments but changes nothing.
    if (!o->native)
        o->native = std::move(f);
    return Value();
}

FilterState* filterOf(const Value& v, size_t def)
{
    Object* o = v.asObject();
    auto* f = o ? dynamic_cast<FilterState*>(o->native.get()) : nullptr;
    return f && f->def == def ? f : nullptr;
}

// Accessor functions carry def * 64 + field in their data.
Value filterGet(CallInfo& c)
{
    auto* fn = static_cast<FunctionObject*>(c.callee);
    if (!fn)
        return Value();
    int code = int(fn->data.asNumber());
    size_t defIndex = size_t(code / 64), i = size_t(code % 64);
    FilterState* f = filterOf(c.thisv, defIndex);
    if (!f)
        return Value();
    const FieldDef& fd = filterDefs()[defIndex].fields[i];
    const FieldValue& fv = f->values[i];
    Vm& vm = c.vm;
    switch (fd.kind) {
    case Field::Bool: return Value(fv.number != 0);
    case Field::BevelType:
    case Field::MapMode: return Value(fv.text);
    case Field::Bitmap: return fv.object;
    case Field::MapPoint: {
        std::vector<Value> a{fv.px, fv.py};
        return vm.construct(classIn(vm, "geom", "Point"), a);
    }
    case Field::Colors:
    case Field::Alphas:
    case Field::Ratios:
    case Field::Matrix20:
    case Field::Kernel: {
        bool gradient = fd.kind == Field::Colors || fd.kind == Field::Alphas || fd.kind == Field::Ratios;
        size_t n = gradient ? std::min(f->gradientCount, fv.list.size()) : fv.list.size();
        std::vector<Value> items;
        for (size_t k = 0; k < n; ++k)
            items.push_back(Value(fv.list[k]));
        return Value(vm.newArray(std::move(items)));
    }
    default: return Value(fv.number);
    }
}

Value filterSet(CallInfo& c)
{
    auto* fn = static_cast<FunctionObject*>(c.callee);
    if (!fn)
        return Value();
    int code = int(fn->data.asNumber());
    size_t defIndex = size_t(code / 64), i = size_t(code % 64);
    if (FilterState* f = filterOf(c.thisv, defIndex))
        assignField(c.vm, filterDefs()[defIndex], *f, i, c.arg(0));
    return Value();
}

Value filterClone(CallInfo& c)
{
    auto* fn = static_cast<FunctionObject*>(c.callee);
    if (!fn)
        return Value();
    size_t defIndex = size_t(fn->data.asNumber());
    FilterState* f = filterOf(c.thisv, defIndex);
    if (!f)
        return Value();
    Value copy = c.vm.construct(classIn(c.vm, "filters", filterDefs()[defIndex].name), {});
    if (FilterState* g = filterOf(copy, defIndex))
        g->values = f->values;
    return copy;
}

// BitmapFilter itself has nothing to copy.
Value baseClone(CallInfo&)
{
    return Value();
}

std::optional<gfx::Filter> recordOf(const Value& v);

// How far a filter's effect reaches past what it is applied to, pixels per
// side: a blur spreads half its size a pass; a shadow or bevel moves its
// copy by the distance along the angle (a bevel both ways). Inner effects
// stay inside, and the colour matrix and convolution stay where they are.
struct Reach {
    int left = 0, top = 0, right = 0, bottom = 0;
};

Reach reachOf(const gfx::Filter& f)
{
    Reach r;
    if (f.kind == gfx::FilterKind::ColorMatrix || f.kind == gfx::FilterKind::Convolution || f.inner)
        return r;
    auto half = [&](double blur) { return int(std::ceil(std::clamp(blur, 0.0, 255.0) * std::clamp(f.passes, 1, 15) / 2)); };
    int bx = half(f.blurX), by = half(f.blurY);
    double dx = 0, dy = 0;
    bool both = false;
    if (f.kind == gfx::FilterKind::DropShadow || f.kind == gfx::FilterKind::Bevel || f.kind == gfx::FilterKind::GradientBevel) {
        double dist = std::clamp(f.distance, -4096.0, 4096.0);
        dx = std::cos(f.angle) * dist;
        dy = std::sin(f.angle) * dist;
        both = f.kind != gfx::FilterKind::DropShadow;
    }
    auto grow = [](double d) { return int(std::ceil(std::max(0.0, d))); };
    r.left = bx + grow(both ? std::fabs(dx) : -dx);
    r.right = bx + grow(both ? std::fabs(dx) : dx);
    r.top = by + grow(both ? std::fabs(dy) : -dy);
    r.bottom = by + grow(both ? std::fabs(dy) : dy);
    return r;
}

// generateFilterRect(sourceRect, filter): the rectangle the filter's result
// covers when applied to sourceRect. -1 for a disposed bitmap or too few
// arguments; undefined when the second is no filter.
Value bitmapGenerateFilterRect(CallInfo& c)
{
    Vm& vm = c.vm;
    ScriptBitmap* b = live(c.thisv);
    if (!b || c.count() < 2)
        return Value(-1);
    std::optional<gfx::Filter> f = recordOf(c.arg(1));
    if (!f)
        return Value();
    Box r = boxOf(vm, c.arg(0));
    Reach reach = reachOf(*f);
    return makeRect(vm, r.x - reach.left, r.y - reach.top, r.w + reach.left + reach.right, r.h + reach.top + reach.bottom);
}

// applyFilter with a filter the renderer draws: the source rectangle, put at
// destPoint, goes through the filter in a layer of the host's renderer, and
// the pixels the effect covers take the result (they are replaced, not drawn
// over). 0 when done, -2 when the host has no renderer.
Value renderedFilter(Vm& vm, ScriptBitmap& d, ScriptBitmap& s, const Value& rect, const Value& point, const gfx::Filter& f)
{
    Box r = clip(boxOf(vm, rect), s.width, s.height);
    int px = intOf(vm, vm.getMember(point, "x")), py = intOf(vm, vm.getMember(point, "y"));
    gfx::BitmapRef frame = s.frame();
    ScriptBridge* bridge = vm.bridge();
    if (r.empty() || !frame)
        return Value(0);
    if (!bridge)
        return Value(-2);
    // Each blur pass costs a sweep of the whole picture: a huge bitmap gets
    // fewer passes, so one call stays within a couple of seconds.
    gfx::Filter filter = f;
    constexpr int64_t kMaxPassPixels = int64_t(1) << 25;
    const int64_t pixels = int64_t(d.width) * d.height;
    filter.passes = int(std::clamp<int64_t>(kMaxPassPixels / std::max<int64_t>(1, pixels), 1, std::clamp(f.passes, 1, 15)));
    auto crop = std::make_shared<gfx::Bitmap>(r.w, r.h);
    for (int y = 0; y < r.h; ++y)
        std::copy_n(frame->row(r.y + y) + r.x, r.w, crop->row(y));
    gfx::DisplayList list;
    list.background = gfx::Rgba(0, 0, 0, 0);
    list.beginLayer(gfx::BlendMode::Normal, 1, {filter});
    list.drawBitmap(crop, gfx::Matrix::translate(px, py), {}, false);
    list.endLayer();
    gfx::Bitmap picture(d.width, d.height);
    if (!bridge->player().host().renderPicture(list, picture.view()))
        return Value(-2);
    Reach reach = reachOf(f);
    Box area = clip({px - reach.left, py - reach.top, r.w + reach.left + reach.right, r.h + reach.top + reach.bottom}, d.width, d.height);
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x)
            d.putPremultiplied(x, y, picture.pixel(x, y));
    return Value(0);
}

// applyFilter(source, sourceRect, destPoint, filter): the colour matrix is
// applied here, per pixel on unpremultiplied channels with the offsets in
// 0..255 units; the other filters the renderer draws (renderedFilter).
// FIXME: the displacement map filter is not drawn (the call returns -2).
Value bitmapApplyFilter(CallInfo& c)
{
    Vm& vm = c.vm;
    ScriptBitmap* d = live(c.thisv);
    if (!d)
        return Value(-1);
    ScriptBitmap* s = live(c.arg(0));
    if (!s || c.count() < 4)
        return Value(-2);
    size_t colorMatrix = 0;
    while (colorMatrix < filterDefs().size() && std::string_view(filterDefs()[colorMatrix].name) != "ColorMatrixFilter")
        ++colorMatrix;
    FilterState* f = filterOf(c.arg(3), colorMatrix);
    if (!f) {
        std::optional<gfx::Filter> record = recordOf(c.arg(3));
        return record ? renderedFilter(vm, *d, *s, c.arg(1), c.arg(2), *record) : Value(-2);
    }
    const std::vector<double>& mx = f->values[0].list;
    Span sp = copySpan(vm, *s, *d, c.arg(1), c.arg(2));
    std::vector<uint32_t> src;
    src.reserve(size_t(sp.w) * size_t(sp.h));
    for (int y = 0; y < sp.h; ++y)
        for (int x = 0; x < sp.w; ++x)
            src.push_back(s->get(sp.sx + x, sp.sy + y));
    size_t i = 0;
    for (int y = 0; y < sp.h; ++y)
        for (int x = 0; x < sp.w; ++x) {
            uint32_t p = src[i++];
            double in[4] = {double((p >> 16) & 0xFF), double((p >> 8) & 0xFF), double(p & 0xFF), double(p >> 24)};
            uint32_t outCh[4];
            for (int row = 0; row < 4; ++row) {
                const double* r = &mx[size_t(row) * 5];
                double v = r[0] * in[0] + r[1] * in[1] + r[2] * in[2] + r[3] * in[3] + r[4];
                outCh[row] = std::isnan(v) ? 0 : uint32_t(std::clamp(v, 0.0, 255.0));
            }
            d->put(sp.dx + x, sp.dy + y, (outCh[3] << 24) | (outCh[0] << 16) | (outCh[1] << 8) | outCh[2]);
        }
    return Value(0);
}

// ---- filters of display objects ----
//
// A clip keeps its filters as the renderer's records, the same ones
// PlaceObject3 gives it. Assigning converts the filter objects of an array
// into records (later changes to the objects or the array do not reach the
// clip); reading builds new filter objects from the records each time.

size_t defIndexOf(const char* name)
{
    const auto& defs = filterDefs();
    for (size_t i = 0; i < defs.size(); ++i)
        if (std::string_view(defs[i].name) == name)
            return i;
    return defs.size();
}

// The class behind each record kind, in FilterKind order.
const char* const kKindClass[] = {"DropShadowFilter", "BlurFilter", "GlowFilter", "BevelFilter",
                                  "GradientGlowFilter", "ConvolutionFilter", "ColorMatrixFilter",
                                  "GradientBevelFilter"};

gfx::Rgba rgbaOf(double rgb, double alpha)
{
    uint32_t c = uint32_t(rgb);
    return gfx::Rgba(uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(std::lround(std::clamp(alpha, 0.0, 1.0) * 255)));
}

double rgbOf(gfx::Rgba c)
{
    return double((uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b);
}

// A filter object as a record; nullopt for what the renderer cannot draw
// (the displacement map) and for values that are not filters.
std::optional<gfx::Filter> recordOf(const Value& v)
{
    Object* o = v.asObject();
    auto* f = o ? dynamic_cast<FilterState*>(o->native.get()) : nullptr;
    if (!f)
        return std::nullopt;
    const FilterDef& def = filterDefs()[f->def];
    size_t kind = std::size(kKindClass);
    for (size_t k = 0; k < std::size(kKindClass); ++k)
        if (std::string_view(kKindClass[k]) == def.name)
            kind = k;
    if (kind == std::size(kKindClass))
        return std::nullopt;
    auto field = [&](const char* name) -> const FieldValue* {
        int i = fieldIndexByName(def, name);
        return i < 0 ? nullptr : &f->values[size_t(i)];
    };
    auto num = [&](const char* name, double fallback) {
        const FieldValue* fv = field(name);
        return fv ? fv->number : fallback;
    };
    gfx::Filter g;
    g.kind = gfx::FilterKind(kind);
    g.blurX = num("blurX", 0);
    g.blurY = num("blurY", 0);
    g.passes = int(num("quality", 1));
    g.strength = num("strength", 1);
    g.angle = num("angle", 0) * M_PI / 180;
    g.distance = num("distance", 0);
    g.inner = num("inner", 0) != 0;
    g.knockout = num("knockout", 0) != 0;
    g.hideObject = num("hideObject", 0) != 0;
    if (const FieldValue* type = field("type")) {
        g.inner = type->text == "inner";
        g.onTop = type->text == "full";
    }
    if (field("shadowColor")) {
        g.color = rgbaOf(num("shadowColor", 0), num("shadowAlpha", 1));
        g.highlight = rgbaOf(num("highlightColor", 0xFFFFFF), num("highlightAlpha", 1));
    } else if (g.kind != gfx::FilterKind::Convolution) {
        g.color = rgbaOf(num("color", 0), num("alpha", 1));
    }
    if (const FieldValue* colors = field("colors")) {
        const FieldValue* alphas = field("alphas");
        const FieldValue* ratios = field("ratios");
        for (size_t k = 0; k < f->gradientCount && k < kGradientSlots; ++k)
            g.gradient.push_back({uint8_t(ratios->list[k]), rgbaOf(colors->list[k], alphas->list[k])});
    }
    if (g.kind == gfx::FilterKind::ColorMatrix) {
        const FieldValue* m = field("matrix");
        for (size_t k = 0; k < 20 && k < m->list.size(); ++k)
            g.colorMatrix[k] = float(m->list[k]);
    }
    if (g.kind == gfx::FilterKind::Convolution) {
        g.matrixX = int(num("matrixX", 0));
        g.matrixY = int(num("matrixY", 0));
        const FieldValue* m = field("matrix");
        for (size_t k = 0; k < size_t(g.matrixX) * size_t(g.matrixY) && k < m->list.size(); ++k)
            g.matrix.push_back(float(m->list[k]));
        g.divisor = float(num("divisor", 1));
        g.bias = float(num("bias", 0));
        g.preserveAlpha = num("preserveAlpha", 1) != 0;
        g.clamp = num("clamp", 1) != 0;
        g.defaultColor = rgbaOf(num("color", 0), num("alpha", 0));
    }
    return g;
}

// A new filter object showing a record.
Value objectOf(Vm& vm, const gfx::Filter& g)
{
    size_t kind = size_t(g.kind);
    if (kind >= std::size(kKindClass))
        return Value();
    size_t defIndex = defIndexOf(kKindClass[kind]);
    Value out = vm.construct(classIn(vm, "filters", kKindClass[kind]), {});
    FilterState* f = filterOf(out, defIndex);
    if (!f)
        return out;
    const FilterDef& def = filterDefs()[defIndex];
    auto set = [&](const char* name, double v) {
        int i = fieldIndexByName(def, name);
        if (i >= 0)
            f->values[size_t(i)].number = v;
    };
    auto list = [&](const char* name) -> std::vector<double>* {
        int i = fieldIndexByName(def, name);
        return i < 0 ? nullptr : &f->values[size_t(i)].list;
    };
    set("blurX", g.blurX);
    set("blurY", g.blurY);
    set("quality", g.passes);
    set("strength", g.strength);
    set("angle", std::fmod(g.angle * 180 / M_PI, 360.0));
    set("distance", g.distance);
    set("inner", g.inner ? 1 : 0);
    set("knockout", g.knockout ? 1 : 0);
    set("hideObject", g.hideObject ? 1 : 0);
    int type = fieldIndexByName(def, "type");
    if (type >= 0)
        f->values[size_t(type)].text = g.onTop ? "full" : g.inner ? "inner" : "outer";
    if (fieldIndexByName(def, "shadowColor") >= 0) {
        set("shadowColor", rgbOf(g.color));
        set("shadowAlpha", g.color.a / 255.0);
        set("highlightColor", rgbOf(g.highlight));
        set("highlightAlpha", g.highlight.a / 255.0);
    } else if (g.kind == gfx::FilterKind::Convolution) {
        set("color", rgbOf(g.defaultColor));
        set("alpha", g.defaultColor.a / 255.0);
    } else {
        set("color", rgbOf(g.color));
        set("alpha", g.color.a / 255.0);
    }
    if (auto* colors = list("colors")) {
        auto* alphas = list("alphas");
        auto* ratios = list("ratios");
        size_t n = std::min(g.gradient.size(), kGradientSlots);
        for (size_t k = 0; k < n; ++k) {
            (*colors)[k] = rgbOf(g.gradient[k].color);
            (*alphas)[k] = g.gradient[k].color.a / 255.0;
            (*ratios)[k] = g.gradient[k].ratio;
        }
        f->gradientCount = n;
    }
    if (g.kind == gfx::FilterKind::ColorMatrix)
        list("matrix")->assign(g.colorMatrix.begin(), g.colorMatrix.end());
    if (g.kind == gfx::FilterKind::Convolution) {
        set("matrixX", g.matrixX);
        set("matrixY", g.matrixY);
        list("matrix")->assign(g.matrix.begin(), g.matrix.end());
        sizeKernel(def, *f);
        set("divisor", g.divisor);
        set("bias", g.bias);
        set("preserveAlpha", g.preserveAlpha ? 1 : 0);
        set("clamp", g.clamp ? 1 : 0);
    }
    return out;
}

Value displayGetFilters(CallInfo& c)
{
    Object* self = c.thisObject();
    DisplayObject* d = self ? self->clip() : nullptr;
    if (!d)
        return Value();
    std::vector<Value> items;
    for (const gfx::Filter& g : d->filters())
        items.push_back(objectOf(c.vm, g));
    return Value(c.vm.newArray(std::move(items)));
}

Value displaySetFilters(CallInfo& c)
{
    Object* self = c.thisObject();
    DisplayObject* d = self ? self->clip() : nullptr;
    if (!d)
        return Value();
    // Anything with a length is read as a list; entries that are not filters
    // are passed over.
    std::vector<gfx::Filter> records;
    const Value& list = c.arg(0);
    if (list.isObject()) {
        double len = c.vm.toNumber(c.vm.getMember(list, "length"));
        size_t n = len > 0 ? size_t(std::min(len, 4096.0)) : 0;
        for (size_t i = 0; i < n; ++i)
            if (auto g = recordOf(c.vm.getMember(list, std::to_string(i))))
                records.push_back(std::move(*g));
    }
    d->setFilters(std::move(records));
    return Value();
}

void installFilterClasses(Vm& vm, Object* global)
{
    Object* pkg = package(vm, global, "filters");
    Object* base = vm.newObject();
    vm.makeClass("BitmapFilter", [](CallInfo&) { return Value(); }, base, pkg);
    vm.method(base, "clone", baseClone);
    const auto& defs = filterDefs();
    for (size_t d = 0; d < defs.size(); ++d) {
        Object* proto = vm.newObject(base);
        FunctionObject* ctor = vm.makeClass(defs[d].name, filterCtor, proto, pkg);
        ctor->data = Value(double(d));
        // Enumerable, in the order for..in lists them in Flash.
        for (auto it = defs[d].listed.begin(); it != defs[d].listed.end(); ++it) {
            int i = fieldIndexByName(defs[d], *it);
            Property& p = proto->put(*it, Value());
            FunctionObject* g = vm.newNative(filterGet);
            g->data = Value(double(d * 64 + size_t(i)));
            FunctionObject* s = vm.newNative(filterSet);
            s->data = Value(double(d * 64 + size_t(i)));
            p.getter = g;
            p.setter = s;
            p.flags = 0;
        }
        FunctionObject* clone = vm.method(proto, "clone", filterClone, 0, 0);
        clone->data = Value(double(d));
    }
    for (Object* proto : {vm.movieClipProto, vm.buttonProto}) {
        if (!proto)
            continue;
        Property& p = proto->put("filters", Value());
        p.getter = vm.newNative(displayGetFilters);
        p.setter = vm.newNative(displaySetFilters);
        p.flags = kDontEnum;
    }
}

} // namespace

std::shared_ptr<ScriptBitmap> scriptBitmapOf(const Value& v)
{
    BitmapHandle* h = handleOf(v);
    return h ? h->bitmap : nullptr;
}

void installBitmap(Vm& vm, Object* global)
{
    Object* display = package(vm, global, "display");
    Object* bp = vm.newObject();
    FunctionObject* ctor = vm.makeClass("BitmapData", bitmapCtor, bp, display);
    auto accessor = [&](const char* name, NativeFn get) {
        Property& p = bp->put(name, Value());
        p.getter = vm.newNative(get);
        p.flags = 0; // for..in lists them
    };
    accessor("width", bitmapWidth);
    accessor("height", bitmapHeight);
    accessor("transparent", bitmapTransparent);
    accessor("rectangle", bitmapRectangle);
    vm.method(bp, "getPixel", bitmapGetPixel, 2);
    vm.method(bp, "getPixel32", bitmapGetPixel32, 2);
    vm.method(bp, "setPixel", bitmapSetPixel, 3);
    vm.method(bp, "setPixel32", bitmapSetPixel32, 3);
    vm.method(bp, "fillRect", bitmapFillRect, 2);
    vm.method(bp, "clone", bitmapClone);
    vm.method(bp, "dispose", bitmapDispose);
    vm.method(bp, "copyPixels", bitmapCopyPixels, 6);
    vm.method(bp, "copyChannel", bitmapCopyChannel, 5);
    vm.method(bp, "colorTransform", bitmapColorTransform, 2);
    vm.method(bp, "getColorBoundsRect", bitmapGetColorBoundsRect, 3);
    vm.method(bp, "floodFill", bitmapFloodFill, 3);
    vm.method(bp, "scroll", bitmapScroll, 2);
    vm.method(bp, "threshold", bitmapThreshold, 8);
    vm.method(bp, "merge", bitmapMerge, 7);
    vm.method(bp, "paletteMap", bitmapPaletteMap, 7);
    vm.method(bp, "compare", bitmapCompare, 1);
    vm.method(bp, "hitTest", bitmapHitTest, 5);
    vm.method(bp, "noise", bitmapNoise, 5);
    vm.method(bp, "pixelDissolve", bitmapPixelDissolve, 6);
    installBitmapDisplay(vm, bp, ctor);
    installBitmapNoise(vm, bp);
    ctor->put("RED_CHANNEL", Value(1));
    ctor->put("GREEN_CHANNEL", Value(2));
    ctor->put("BLUE_CHANNEL", Value(4));
    ctor->put("ALPHA_CHANNEL", Value(8));
    installFilterClasses(vm, global);
    vm.method(bp, "applyFilter", bitmapApplyFilter, 4);
    vm.method(bp, "generateFilterRect", bitmapGenerateFilterRect, 2);
}

} // namespace rt::avm1
