// The Color class of Flash 5: the colour transform of a target clip, read
// and written as percentages (ra..aa) and offsets (rb..ab), or as one RGB
// offset. The target is the constructor's argument (a clip or a target path),
// looked up again on every call; methods on a missing target answer nothing.
//
// Flash keeps the multipliers as 8.8 fixed point and the offsets as 16-bit
// integers, so what a script sets is truncated and wraps the same way here.

#include "runtime/avm1/Builtins.h"
#include "runtime/DisplayObject.h"
#include "runtime/avm1/Vm.h"

#include <cmath>

namespace rt::avm1 {

namespace {

DisplayObject* colorTarget(CallInfo& c)
{
    Object* self = c.thisObject();
    if (!self)
        return nullptr;
    Value t = c.vm.get(self, "target");
    Object* o = t.asObject();
    if (!o && t.isString())
        o = c.vm.resolveTarget(nullptr, t.asString());
    return o ? o->clip() : nullptr;
}

// A script number as a 16-bit integer (NaN and infinities are 0).
int16_t toInt16(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int16_t(uint16_t(uint32_t(int64_t(std::trunc(std::fmod(v, 65536.0))))));
}

float multiplierOf(double percent)
{
    return float(toInt16(percent * 256 / 100)) / 256;
}

Value colorCtor(CallInfo& c)
{
    if (Object* self = c.thisObject())
        self->putFlags("target", c.arg(0), kDontEnum);
    return Value();
}

Value colorGetTransform(CallInfo& c)
{
    DisplayObject* d = colorTarget(c);
    if (!d)
        return Value();
    const gfx::ColorTransform& cx = d->colorTransform();
    Object* o = c.vm.newObject();
    auto percent = [](float m) { return Value(double(toInt16(std::round(double(m) * 256))) * 100 / 256); };
    o->put("ra", percent(cx.rMult));
    o->put("ga", percent(cx.gMult));
    o->put("ba", percent(cx.bMult));
    o->put("aa", percent(cx.aMult));
    o->put("rb", Value(double(toInt16(cx.rAdd))));
    o->put("gb", Value(double(toInt16(cx.gAdd))));
    o->put("bb", Value(double(toInt16(cx.bAdd))));
    o->put("ab", Value(double(toInt16(cx.aAdd))));
    return Value(o);
}

Value colorSetTransform(CallInfo& c)
{
    DisplayObject* d = colorTarget(c);
    Object* t = c.arg(0).asObject();
    if (!d || !t)
        return Value();
    gfx::ColorTransform cx = d->colorTransform();
    // Only the object's own fields count (not ones on its prototype).
    auto field = [&](const char* name, float& out, bool multiplier) {
        Property* p = t->findOwn(name);
        if (!p)
            return;
        double v = c.vm.toNumber(c.vm.get(t, name));
        out = multiplier ? multiplierOf(v) : float(toInt16(v));
    };
    field("ra", cx.rMult, true);
    field("ga", cx.gMult, true);
    field("ba", cx.bMult, true);
    field("aa", cx.aMult, true);
    field("rb", cx.rAdd, false);
    field("gb", cx.gAdd, false);
    field("bb", cx.bAdd, false);
    field("ab", cx.aAdd, false);
    d->setScriptColorTransform(cx);
    return Value();
}

Value colorSetRGB(CallInfo& c)
{
    DisplayObject* d = colorTarget(c);
    if (!d || !c.count())
        return Value();
    uint32_t rgb = toUint32(c.vm.toNumber(c.arg(0)));
    gfx::ColorTransform cx = d->colorTransform();
    cx.rMult = cx.gMult = cx.bMult = 0;
    cx.rAdd = float((rgb >> 16) & 0xFF);
    cx.gAdd = float((rgb >> 8) & 0xFF);
    cx.bAdd = float(rgb & 0xFF);
    d->setScriptColorTransform(cx);
    return Value();
}

Value colorGetRGB(CallInfo& c)
{
    DisplayObject* d = colorTarget(c);
    if (!d)
        return Value();
    const gfx::ColorTransform& cx = d->colorTransform();
    int32_t rgb = (int32_t(toInt16(cx.rAdd)) * 65536) | (int32_t(toInt16(cx.gAdd)) * 256) | int32_t(toInt16(cx.bAdd));
    return Value(double(rgb));
}

} // namespace

void installColor(Vm& vm, Object* global)
{
    Object* proto = vm.newObject();
    vm.makeClass("Color", colorCtor, proto, global);
    vm.method(proto, "getTransform", colorGetTransform);
    vm.method(proto, "setTransform", colorSetTransform);
    vm.method(proto, "setRGB", colorSetRGB);
    vm.method(proto, "getRGB", colorGetRGB);
}

} // namespace rt::avm1
