// flash.geom: Point, Rectangle, Matrix and ColorTransform.
//
// Point, Rectangle and Matrix keep their fields as ordinary properties (x, y,
// width, height, a..ty), exactly as Flash Player 8's classes do: a script may
// store anything in them, the constructors copy their arguments untouched
// (new Point(1) leaves y undefined), and every method works on whatever
// object it is called on. Computations convert with the movie's ToNumber,
// and comparisons follow ActionScript's rule that a comparison involving NaN
// gives undefined, which is what contains() and friends then return.
//
// ColorTransform is different: its eight numbers live in native storage and
// the script sees them through accessors on the prototype, so assignments
// coerce to numbers at once.

#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/Vm.h"

#include <cmath>

namespace rt::avm1 {

namespace {

// ---- helpers shared by the classes ----


// The class flash.geom.<name> as the movie sees it now (a script may replace it).
Value geomClass(Vm& vm, const char* name)
{
    Value flash = vm.get(vm.global(), "flash");
    Value geom = vm.getMember(flash, "geom");
    return vm.getMember(geom, name);
}

Value make(Vm& vm, const char* cls, std::initializer_list<Value> args)
{
    std::vector<Value> a(args);
    return vm.construct(geomClass(vm, cls), a);
}

bool isA(Vm& vm, const Value& v, const char* cls)
{
    Object* ctor = geomClass(vm, cls).asObject();
    return ctor && vm.instanceOf(v, ctor);
}

double num(Vm& vm, const Value& base, const char* name)
{
    return vm.toNumber(vm.getMember(base, name));
}

// ActionScript's `a < b`: undefined when either side is NaN.
Value less(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return Value();
    return Value(a < b);
}

Value lessEq(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return Value();
    return Value(a <= b);
}

// `a && b && ...` over comparison results: the first false or undefined, else true.
Value allOf(std::initializer_list<Value> vs)
{
    for (const Value& v : vs)
        if (!v.isBool() || !v.asBool())
            return v;
    return Value(true);
}

void addAccessor(Vm& vm, Object* proto, const char* name, NativeFn get, NativeFn set, uint16_t flags, Value data = Value())
{
    Property& p = proto->put(name, Value());
    FunctionObject* g = vm.newNative(get);
    g->data = data;
    p.getter = g;
    if (set) {
        FunctionObject* s = vm.newNative(set);
        s->data = data;
        p.setter = s;
    }
    p.flags = flags;
}

// ---- Point ----

Value pointCtor(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    if (c.count() == 0) {
        c.vm.set(o, "x", Value(0));
        c.vm.set(o, "y", Value(0));
    } else {
        c.vm.set(o, "x", c.arg(0));
        c.vm.set(o, "y", c.arg(1));
    }
    return Value();
}

Value pointToString(CallInfo& c)
{
    Vm& vm = c.vm;
    return Value("(x=" + vm.toString(vm.getMember(c.thisv, "x")) + ", y=" + vm.toString(vm.getMember(c.thisv, "y")) + ")");
}

Value pointLength(CallInfo& c)
{
    double x = num(c.vm, c.thisv, "x"), y = num(c.vm, c.thisv, "y");
    return Value(std::sqrt(x * x + y * y));
}

Value pointAdd(CallInfo& c)
{
    Vm& vm = c.vm;
    return make(vm, "Point", {num(vm, c.thisv, "x") + num(vm, c.arg(0), "x"), num(vm, c.thisv, "y") + num(vm, c.arg(0), "y")});
}

Value pointSubtract(CallInfo& c)
{
    Vm& vm = c.vm;
    return make(vm, "Point", {num(vm, c.thisv, "x") - num(vm, c.arg(0), "x"), num(vm, c.thisv, "y") - num(vm, c.arg(0), "y")});
}

Value pointEquals(CallInfo& c)
{
    Vm& vm = c.vm;
    if (!isA(vm, c.arg(0), "Point"))
        return Value(false);
    return Value(num(vm, c.thisv, "x") == num(vm, c.arg(0), "x") && num(vm, c.thisv, "y") == num(vm, c.arg(0), "y"));
}

Value pointClone(CallInfo& c)
{
    return make(c.vm, "Point", {c.vm.getMember(c.thisv, "x"), c.vm.getMember(c.thisv, "y")});
}

Value pointOffset(CallInfo& c)
{
    Vm& vm = c.vm;
    double x = num(vm, c.thisv, "x") + vm.toNumber(c.arg(0));
    double y = num(vm, c.thisv, "y") + vm.toNumber(c.arg(1));
    vm.setMember(c.thisv, "x", Value(x));
    vm.setMember(c.thisv, "y", Value(y));
    return Value();
}

Value pointNormalize(CallInfo& c)
{
    Vm& vm = c.vm;
    double x = num(vm, c.thisv, "x"), y = num(vm, c.thisv, "y");
    double len = std::sqrt(x * x + y * y);
    if (len > 0) {
        double f = vm.toNumber(c.arg(0)) / len;
        vm.setMember(c.thisv, "x", Value(x * f));
        vm.setMember(c.thisv, "y", Value(y * f));
    }
    return Value();
}

// Point.distance goes through the first point's own subtract and length,
// so a plain object gives undefined.
Value pointDistance(CallInfo& c)
{
    Vm& vm = c.vm;
    Value b = c.arg(1);
    Value diff = vm.callMethod(c.arg(0), "subtract", std::span<const Value>(&b, 1));
    return vm.getMember(diff, "length");
}

Value pointInterpolate(CallInfo& c)
{
    Vm& vm = c.vm;
    double f = vm.toNumber(c.arg(2));
    double ax = num(vm, c.arg(0), "x"), ay = num(vm, c.arg(0), "y");
    double bx = num(vm, c.arg(1), "x"), by = num(vm, c.arg(1), "y");
    return make(vm, "Point", {bx + f * (ax - bx), by + f * (ay - by)});
}

Value pointPolar(CallInfo& c)
{
    Vm& vm = c.vm;
    double len = vm.toNumber(c.arg(0)), angle = vm.toNumber(c.arg(1));
    return make(vm, "Point", {len * std::cos(angle), len * std::sin(angle)});
}

// ---- Rectangle ----

struct Rect {
    double x, y, w, h;
};

Rect rectOf(Vm& vm, const Value& r)
{
    return {num(vm, r, "x"), num(vm, r, "y"), num(vm, r, "width"), num(vm, r, "height")};
}

void setRect(Vm& vm, const Value& r, Value x, Value y, Value w, Value h)
{
    vm.setMember(r, "x", x);
    vm.setMember(r, "y", y);
    vm.setMember(r, "width", w);
    vm.setMember(r, "height", h);
}

Value rectCtor(CallInfo& c)
{
    if (!c.thisObject())
        return Value();
    if (c.count() == 0)
        setRect(c.vm, c.thisv, 0, 0, 0, 0);
    else
        setRect(c.vm, c.thisv, c.arg(0), c.arg(1), c.arg(2), c.arg(3));
    return Value();
}

Value rectToString(CallInfo& c)
{
    Vm& vm = c.vm;
    auto s = [&](const char* n) { return vm.toString(vm.getMember(c.thisv, n)); };
    return Value("(x=" + s("x") + ", y=" + s("y") + ", w=" + s("width") + ", h=" + s("height") + ")");
}

Value rectLeft(CallInfo& c) { return c.vm.getMember(c.thisv, "x"); }
Value rectTop(CallInfo& c) { return c.vm.getMember(c.thisv, "y"); }
Value rectRight(CallInfo& c) { return Value(num(c.vm, c.thisv, "x") + num(c.vm, c.thisv, "width")); }
Value rectBottom(CallInfo& c) { return Value(num(c.vm, c.thisv, "y") + num(c.vm, c.thisv, "height")); }

Value rectTopLeft(CallInfo& c)
{
    return make(c.vm, "Point", {c.vm.getMember(c.thisv, "x"), c.vm.getMember(c.thisv, "y")});
}

Value rectBottomRight(CallInfo& c)
{
    return make(c.vm, "Point", {rectRight(c), rectBottom(c)});
}

Value rectSize(CallInfo& c)
{
    return make(c.vm, "Point", {c.vm.getMember(c.thisv, "width"), c.vm.getMember(c.thisv, "height")});
}

// Moving the left edge keeps the right one where it is.
Value rectSetLeft(CallInfo& c)
{
    Vm& vm = c.vm;
    double right = rectRight(c).asNumber();
    vm.setMember(c.thisv, "width", Value(right - vm.toNumber(c.arg(0))));
    vm.setMember(c.thisv, "x", c.arg(0));
    return Value();
}

Value rectSetTop(CallInfo& c)
{
    Vm& vm = c.vm;
    double bottom = rectBottom(c).asNumber();
    vm.setMember(c.thisv, "height", Value(bottom - vm.toNumber(c.arg(0))));
    vm.setMember(c.thisv, "y", c.arg(0));
    return Value();
}

Value rectSetRight(CallInfo& c)
{
    Vm& vm = c.vm;
    vm.setMember(c.thisv, "width", Value(vm.toNumber(c.arg(0)) - num(vm, c.thisv, "x")));
    return Value();
}

Value rectSetBottom(CallInfo& c)
{
    Vm& vm = c.vm;
    vm.setMember(c.thisv, "height", Value(vm.toNumber(c.arg(0)) - num(vm, c.thisv, "y")));
    return Value();
}

Value rectSetTopLeft(CallInfo& c)
{
    Vm& vm = c.vm;
    Value px = vm.getMember(c.arg(0), "x"), py = vm.getMember(c.arg(0), "y");
    double right = rectRight(c).asNumber(), bottom = rectBottom(c).asNumber();
    vm.setMember(c.thisv, "width", Value(right - vm.toNumber(px)));
    vm.setMember(c.thisv, "height", Value(bottom - vm.toNumber(py)));
    vm.setMember(c.thisv, "x", px);
    vm.setMember(c.thisv, "y", py);
    return Value();
}

Value rectSetBottomRight(CallInfo& c)
{
    Vm& vm = c.vm;
    vm.setMember(c.thisv, "width", Value(num(vm, c.arg(0), "x") - num(vm, c.thisv, "x")));
    vm.setMember(c.thisv, "height", Value(num(vm, c.arg(0), "y") - num(vm, c.thisv, "y")));
    return Value();
}

Value rectSetSize(CallInfo& c)
{
    Vm& vm = c.vm;
    vm.setMember(c.thisv, "width", vm.getMember(c.arg(0), "x"));
    vm.setMember(c.thisv, "height", vm.getMember(c.arg(0), "y"));
    return Value();
}

Value rectClone(CallInfo& c)
{
    Vm& vm = c.vm;
    return make(vm, "Rectangle", {vm.getMember(c.thisv, "x"), vm.getMember(c.thisv, "y"), vm.getMember(c.thisv, "width"), vm.getMember(c.thisv, "height")});
}

Value rectEquals(CallInfo& c)
{
    Vm& vm = c.vm;
    if (!isA(vm, c.arg(0), "Rectangle"))
        return Value(false);
    Rect a = rectOf(vm, c.thisv), b = rectOf(vm, c.arg(0));
    return Value(a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h);
}

bool emptyRect(const Rect& r)
{
    return !(r.w > 0 && r.h > 0);
}

Value rectIsEmpty(CallInfo& c)
{
    return Value(emptyRect(rectOf(c.vm, c.thisv)));
}

Value rectSetEmpty(CallInfo& c)
{
    setRect(c.vm, c.thisv, 0, 0, 0, 0);
    return Value();
}

Value containsAt(const Rect& r, double px, double py)
{
    return allOf({lessEq(r.x, px), lessEq(r.y, py), less(px, r.x + r.w), less(py, r.y + r.h)});
}

Value rectContains(CallInfo& c)
{
    Vm& vm = c.vm;
    return containsAt(rectOf(vm, c.thisv), vm.toNumber(c.arg(0)), vm.toNumber(c.arg(1)));
}

Value rectContainsPoint(CallInfo& c)
{
    Vm& vm = c.vm;
    return containsAt(rectOf(vm, c.thisv), num(vm, c.arg(0), "x"), num(vm, c.arg(0), "y"));
}

Value rectContainsRectangle(CallInfo& c)
{
    Vm& vm = c.vm;
    Rect a = rectOf(vm, c.thisv), b = rectOf(vm, c.arg(0));
    return allOf({lessEq(a.x, b.x), lessEq(a.y, b.y), lessEq(b.x + b.w, a.x + a.w), lessEq(b.y + b.h, a.y + a.h)});
}

void inflateBy(Vm& vm, const Value& self, double dx, double dy)
{
    Rect r = rectOf(vm, self);
    setRect(vm, self, r.x - dx, r.y - dy, r.w + 2 * dx, r.h + 2 * dy);
}

Value rectInflate(CallInfo& c)
{
    inflateBy(c.vm, c.thisv, c.vm.toNumber(c.arg(0)), c.vm.toNumber(c.arg(1)));
    return Value();
}

Value rectInflatePoint(CallInfo& c)
{
    inflateBy(c.vm, c.thisv, num(c.vm, c.arg(0), "x"), num(c.vm, c.arg(0), "y"));
    return Value();
}

void offsetBy(Vm& vm, const Value& self, double dx, double dy)
{
    vm.setMember(self, "x", Value(num(vm, self, "x") + dx));
    vm.setMember(self, "y", Value(num(vm, self, "y") + dy));
}

Value rectOffset(CallInfo& c)
{
    offsetBy(c.vm, c.thisv, c.vm.toNumber(c.arg(0)), c.vm.toNumber(c.arg(1)));
    return Value();
}

Value rectOffsetPoint(CallInfo& c)
{
    offsetBy(c.vm, c.thisv, num(c.vm, c.arg(0), "x"), num(c.vm, c.arg(0), "y"));
    return Value();
}

// Math.min/max as ActionScript has them: NaN wins.
double minN(double a, double b) { return std::isnan(a) || std::isnan(b) ? NAN : std::min(a, b); }
double maxN(double a, double b) { return std::isnan(a) || std::isnan(b) ? NAN : std::max(a, b); }

Value rectIntersection(CallInfo& c)
{
    Vm& vm = c.vm;
    Rect a = rectOf(vm, c.thisv), b = rectOf(vm, c.arg(0));
    double x = maxN(a.x, b.x), y = maxN(a.y, b.y);
    double r = minN(a.x + a.w, b.x + b.w), btm = minN(a.y + a.h, b.y + b.h);
    Rect out{x, y, r - x, btm - y};
    if (emptyRect(out))
        return make(vm, "Rectangle", {});
    return make(vm, "Rectangle", {out.x, out.y, out.w, out.h});
}

Value rectIntersects(CallInfo& c)
{
    Vm& vm = c.vm;
    Rect a = rectOf(vm, c.thisv), b = rectOf(vm, c.arg(0));
    double x = maxN(a.x, b.x), y = maxN(a.y, b.y);
    double r = minN(a.x + a.w, b.x + b.w), btm = minN(a.y + a.h, b.y + b.h);
    return Value(!emptyRect({x, y, r - x, btm - y}));
}

Value rectUnion(CallInfo& c)
{
    Vm& vm = c.vm;
    Rect a = rectOf(vm, c.thisv), b = rectOf(vm, c.arg(0));
    double x = minN(a.x, b.x), y = minN(a.y, b.y);
    double r = maxN(a.x + a.w, b.x + b.w), btm = maxN(a.y + a.h, b.y + b.h);
    return make(vm, "Rectangle", {x, y, r - x, btm - y});
}

// ---- Matrix ----

constexpr const char* kMatrixFields[6] = {"a", "b", "c", "d", "tx", "ty"};

struct Mat {
    double a, b, c, d, tx, ty;
};

Mat matOf(Vm& vm, const Value& m)
{
    return {num(vm, m, "a"), num(vm, m, "b"), num(vm, m, "c"), num(vm, m, "d"), num(vm, m, "tx"), num(vm, m, "ty")};
}

void setMat(Vm& vm, const Value& self, const Mat& m)
{
    const double v[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
    for (int i = 0; i < 6; ++i)
        vm.setMember(self, kMatrixFields[i], Value(v[i]));
}

Value matrixCtor(CallInfo& c)
{
    if (!c.thisObject())
        return Value();
    if (c.count() == 0)
        setMat(c.vm, c.thisv, {1, 0, 0, 1, 0, 0});
    else
        for (int i = 0; i < 6; ++i)
            c.vm.setMember(c.thisv, kMatrixFields[i], c.arg(i));
    return Value();
}

Value matrixToString(CallInfo& c)
{
    Vm& vm = c.vm;
    std::string s = "(";
    for (int i = 0; i < 6; ++i) {
        if (i)
            s += ", ";
        s += kMatrixFields[i];
        s += "=" + vm.toString(vm.getMember(c.thisv, kMatrixFields[i]));
    }
    return Value(s + ")");
}

Value matrixIdentity(CallInfo& c)
{
    setMat(c.vm, c.thisv, {1, 0, 0, 1, 0, 0});
    return Value();
}

Value matrixClone(CallInfo& c)
{
    Vm& vm = c.vm;
    std::vector<Value> args;
    for (const char* f : kMatrixFields)
        args.push_back(vm.getMember(c.thisv, f));
    return vm.construct(geomClass(vm, "Matrix"), args);
}

// this = this * m (m applied after this).
Mat multiply(const Mat& t, const Mat& m)
{
    return {t.a * m.a + t.b * m.c,     t.a * m.b + t.b * m.d,     t.c * m.a + t.d * m.c,
            t.c * m.b + t.d * m.d,     t.tx * m.a + t.ty * m.c + m.tx, t.tx * m.b + t.ty * m.d + m.ty};
}

Value matrixConcat(CallInfo& c)
{
    setMat(c.vm, c.thisv, multiply(matOf(c.vm, c.thisv), matOf(c.vm, c.arg(0))));
    return Value();
}

Value matrixScale(CallInfo& c)
{
    Vm& vm = c.vm;
    double sx = vm.toNumber(c.arg(0)), sy = vm.toNumber(c.arg(1));
    setMat(vm, c.thisv, multiply(matOf(vm, c.thisv), {sx, 0, 0, sy, 0, 0}));
    return Value();
}

Value matrixRotate(CallInfo& c)
{
    Vm& vm = c.vm;
    double r = vm.toNumber(c.arg(0));
    double cs = std::cos(r), sn = std::sin(r);
    setMat(vm, c.thisv, multiply(matOf(vm, c.thisv), {cs, sn, -sn, cs, 0, 0}));
    return Value();
}

Value matrixTranslate(CallInfo& c)
{
    Vm& vm = c.vm;
    vm.setMember(c.thisv, "tx", Value(num(vm, c.thisv, "tx") + vm.toNumber(c.arg(0))));
    vm.setMember(c.thisv, "ty", Value(num(vm, c.thisv, "ty") + vm.toNumber(c.arg(1))));
    return Value();
}

Value matrixInvert(CallInfo& c)
{
    Vm& vm = c.vm;
    Mat m = matOf(vm, c.thisv);
    double det = m.a * m.d - m.b * m.c;
    Mat r;
    r.a = m.d / det;
    r.b = -m.b / det;
    r.c = -m.c / det;
    r.d = m.a / det;
    r.tx = -(r.a * m.tx + r.c * m.ty);
    r.ty = -(r.b * m.tx + r.d * m.ty);
    setMat(vm, c.thisv, r);
    return Value();
}

double orZero(Vm& vm, const Value& v)
{
    return v.isUndefined() ? 0 : vm.toNumber(v);
}

Value matrixCreateBox(CallInfo& c)
{
    Vm& vm = c.vm;
    double sx = vm.toNumber(c.arg(0)), sy = vm.toNumber(c.arg(1)), r = vm.toNumber(c.arg(2));
    double cs = std::cos(r), sn = std::sin(r);
    setMat(vm, c.thisv, {sx * cs, sy * sn, -sx * sn, sy * cs, orZero(vm, c.arg(3)), orZero(vm, c.arg(4))});
    return Value();
}

// Gradients are defined on a square of 1638.4 twips' worth of units (-819.2..819.2).
Value matrixCreateGradientBox(CallInfo& c)
{
    Vm& vm = c.vm;
    double w = vm.toNumber(c.arg(0)), h = vm.toNumber(c.arg(1)), r = orZero(vm, c.arg(2));
    double cs = std::cos(r), sn = std::sin(r);
    double sx = w / 1638.4, sy = h / 1638.4;
    setMat(vm, c.thisv,
           {sx * cs, sy * sn, -sx * sn, sy * cs, orZero(vm, c.arg(3)) + w / 2, orZero(vm, c.arg(4)) + h / 2});
    return Value();
}

Value matrixTransformPoint(CallInfo& c)
{
    Vm& vm = c.vm;
    Mat m = matOf(vm, c.thisv);
    double x = num(vm, c.arg(0), "x"), y = num(vm, c.arg(0), "y");
    return make(vm, "Point", {m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty});
}

Value matrixDeltaTransformPoint(CallInfo& c)
{
    Vm& vm = c.vm;
    Mat m = matOf(vm, c.thisv);
    double x = num(vm, c.arg(0), "x"), y = num(vm, c.arg(0), "y");
    return make(vm, "Point", {m.a * x + m.c * y, m.b * x + m.d * y});
}

// ---- ColorTransform ----

// The fields in the order the constructor takes them.
constexpr const char* kColorFields[8] = {"redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
                                         "redOffset",     "greenOffset",     "blueOffset",     "alphaOffset"};

struct ColorData : Object::NativeData {
    double v[8] = {1, 1, 1, 1, 0, 0, 0, 0};
};

ColorData* colorOf(const Value& v)
{
    Object* o = v.asObject();
    return o ? dynamic_cast<ColorData*>(o->native.get()) : nullptr;
}

Value colorCtor(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    auto d = std::make_unique<ColorData>();
    for (size_t i = 0; i < 8 && i < c.count(); ++i)
        d->v[i] = c.vm.toNumber(c.arg(i));
    o->native = std::move(d);
    return Value();
}

int fieldIndex(CallInfo& c)
{
    auto* f = static_cast<FunctionObject*>(c.callee);
    return f ? int(f->data.asNumber()) : 0;
}

Value colorGet(CallInfo& c)
{
    ColorData* d = colorOf(c.thisv);
    return d ? Value(d->v[fieldIndex(c)]) : Value();
}

Value colorSet(CallInfo& c)
{
    if (ColorData* d = colorOf(c.thisv))
        d->v[fieldIndex(c)] = c.vm.toNumber(c.arg(0));
    return Value();
}

// The colour of the offsets, each channel taken modulo 256 as Flash packs it.
Value colorGetRgb(CallInfo& c)
{
    ColorData* d = colorOf(c.thisv);
    if (!d)
        return Value();
    auto ch = [](double v) { return uint32_t(toInt32(v)) & 0xFF; };
    return Value(double((ch(d->v[4]) << 16) | (ch(d->v[5]) << 8) | ch(d->v[6])));
}

// Setting a colour makes the transform paint it: multipliers 0, offsets the channels.
Value colorSetRgb(CallInfo& c)
{
    ColorData* d = colorOf(c.thisv);
    if (!d)
        return Value();
    uint32_t rgb = toUint32(c.vm.toNumber(c.arg(0)));
    d->v[0] = d->v[1] = d->v[2] = 0;
    d->v[4] = (rgb >> 16) & 0xFF;
    d->v[5] = (rgb >> 8) & 0xFF;
    d->v[6] = rgb & 0xFF;
    return Value();
}

// Applies `second` after this one.
Value colorConcat(CallInfo& c)
{
    ColorData* d = colorOf(c.thisv);
    ColorData* s = colorOf(c.arg(0));
    if (!d || !s)
        return Value();
    for (int i = 0; i < 4; ++i) {
        d->v[4 + i] = s->v[4 + i] * d->v[i] + d->v[4 + i];
        d->v[i] *= s->v[i];
    }
    return Value();
}

Value colorToString(CallInfo& c)
{
    ColorData* d = colorOf(c.thisv);
    if (!d)
        return Value("[object Object]");
    std::string s = "(";
    for (int i = 0; i < 8; ++i) {
        if (i)
            s += ", ";
        s += kColorFields[i];
        s += "=" + numberToString(d->v[i]);
    }
    return Value(s + ")");
}

} // namespace

void installGeom(Vm& vm, Object* global)
{
    Object* geom = package(vm, global, "geom");

    Object* pp = vm.newObject();
    FunctionObject* point = vm.makeClass("Point", pointCtor, pp, geom);
    vm.method(pp, "toString", pointToString);
    vm.method(pp, "add", pointAdd, 1);
    vm.method(pp, "subtract", pointSubtract, 1);
    vm.method(pp, "equals", pointEquals, 1);
    vm.method(pp, "clone", pointClone);
    vm.method(pp, "offset", pointOffset, 2);
    vm.method(pp, "normalize", pointNormalize, 1);
    addAccessor(vm, pp, "length", pointLength, nullptr, kDontEnum);
    vm.method(point, "distance", pointDistance, 2);
    vm.method(point, "interpolate", pointInterpolate, 3);
    vm.method(point, "polar", pointPolar, 2);

    Object* rp = vm.newObject();
    vm.makeClass("Rectangle", rectCtor, rp, geom);
    vm.method(rp, "toString", rectToString);
    vm.method(rp, "clone", rectClone);
    vm.method(rp, "equals", rectEquals, 1);
    vm.method(rp, "isEmpty", rectIsEmpty);
    vm.method(rp, "setEmpty", rectSetEmpty);
    vm.method(rp, "contains", rectContains, 2);
    vm.method(rp, "containsPoint", rectContainsPoint, 1);
    vm.method(rp, "containsRectangle", rectContainsRectangle, 1);
    vm.method(rp, "inflate", rectInflate, 2);
    vm.method(rp, "inflatePoint", rectInflatePoint, 1);
    vm.method(rp, "offset", rectOffset, 2);
    vm.method(rp, "offsetPoint", rectOffsetPoint, 1);
    vm.method(rp, "intersection", rectIntersection, 1);
    vm.method(rp, "intersects", rectIntersects, 1);
    vm.method(rp, "union", rectUnion, 1);
    addAccessor(vm, rp, "left", rectLeft, rectSetLeft, kDontEnum);
    addAccessor(vm, rp, "top", rectTop, rectSetTop, kDontEnum);
    addAccessor(vm, rp, "right", rectRight, rectSetRight, kDontEnum);
    addAccessor(vm, rp, "bottom", rectBottom, rectSetBottom, kDontEnum);
    addAccessor(vm, rp, "topLeft", rectTopLeft, rectSetTopLeft, kDontEnum);
    addAccessor(vm, rp, "bottomRight", rectBottomRight, rectSetBottomRight, kDontEnum);
    addAccessor(vm, rp, "size", rectSize, rectSetSize, kDontEnum);

    Object* mp = vm.newObject();
    vm.makeClass("Matrix", matrixCtor, mp, geom);
    vm.method(mp, "toString", matrixToString);
    vm.method(mp, "identity", matrixIdentity);
    vm.method(mp, "clone", matrixClone);
    vm.method(mp, "concat", matrixConcat, 1);
    vm.method(mp, "scale", matrixScale, 2);
    vm.method(mp, "rotate", matrixRotate, 1);
    vm.method(mp, "translate", matrixTranslate, 2);
    vm.method(mp, "invert", matrixInvert);
    vm.method(mp, "createBox", matrixCreateBox, 5);
    vm.method(mp, "createGradientBox", matrixCreateGradientBox, 5);
    vm.method(mp, "transformPoint", matrixTransformPoint, 1);
    vm.method(mp, "deltaTransformPoint", matrixDeltaTransformPoint, 1);

    // The accessors and methods are enumerable, as a for..in over a transform shows.
    Object* cp = vm.newObject();
    vm.makeClass("ColorTransform", colorCtor, cp, geom);
    constexpr int kOrder[8] = {3, 0, 1, 2, 7, 4, 5, 6};
    for (int i : kOrder)
        addAccessor(vm, cp, kColorFields[i], colorGet, colorSet, 0, Value(i));
    addAccessor(vm, cp, "rgb", colorGetRgb, colorSetRgb, 0);
    vm.method(cp, "concat", colorConcat, 1, 0);
    vm.method(cp, "toString", colorToString, 0, 0);
}

Object* package(Vm& vm, Object* global, const char* name)
{
    Value flash;
    Object* f = nullptr;
    if (vm.getIfPresent(global, "flash", flash) && flash.asObject())
        f = flash.asObject();
    else {
        f = vm.newObject();
        // The flash.* packages came with SWF 8.
        global->putFlags("flash", Value(f), kDontEnum | kVersion8);
    }
    Value pkg;
    if (vm.getIfPresent(f, name, pkg) && pkg.asObject())
        return pkg.asObject();
    Object* p = vm.newObject();
    f->put(name, Value(p));
    return p;
}

} // namespace rt::avm1
