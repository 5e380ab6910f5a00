// flash.geom.Transform and MovieClip.transform: a view of one display
// object's matrix and colour transform (its own and the concatenated ones
// down from the stage) and of its bounds on the stage in pixels. A Transform
// holds its object weakly; once the object is gone every property reads
// undefined. Each read makes fresh Matrix and ColorTransform objects, so
// changing one of them changes nothing until it is assigned back.

#include "runtime/avm1/Builtins.h"
#include "runtime/MovieClip.h"
#include "runtime/avm1/Vm.h"

namespace rt::avm1 {

namespace {

struct TransformState : Object::NativeData {
    std::weak_ptr<DisplayObject> display;
};

Value geomClassOf(Vm& vm, const char* name)
{
    Value flash = vm.get(vm.global(), "flash");
    return vm.getMember(vm.getMember(flash, "geom"), name);
}

DisplayObject* transformTarget(const Value& v)
{
    Object* o = v.asObject();
    auto* t = o ? dynamic_cast<TransformState*>(o->native.get()) : nullptr;
    auto d = t ? t->display.lock() : nullptr;
    return d && !d->isRemoved() ? d.get() : nullptr;
}

Value matrixValue(Vm& vm, const gfx::Matrix& m)
{
    std::vector<Value> a{m.a, m.b, m.c, m.d, m.tx / 20, m.ty / 20};
    return vm.construct(geomClassOf(vm, "Matrix"), a);
}

Value colorValue(Vm& vm, const gfx::ColorTransform& cx)
{
    std::vector<Value> a{double(cx.rMult), double(cx.gMult), double(cx.bMult), double(cx.aMult),
                         double(cx.rAdd),  double(cx.gAdd),  double(cx.bAdd),  double(cx.aAdd)};
    return vm.construct(geomClassOf(vm, "ColorTransform"), a);
}

Value transformCtor(CallInfo& c)
{
    Object* self = c.thisObject();
    Object* target = c.arg(0).asObject();
    DisplayObject* d = target ? target->clip() : nullptr;
    if (!self)
        return Value();
    // Without a display object there is no Transform: new yields undefined.
    if (!d) {
        c.refused = true;
        return Value();
    }
    auto state = std::make_unique<TransformState>();
    state->display = d->weak_from_this();
    self->native = std::move(state);
    return Value();
}

Value getMatrix(CallInfo& c)
{
    DisplayObject* d = transformTarget(c.thisv);
    return d ? matrixValue(c.vm, d->matrix()) : Value();
}

Value setMatrix(CallInfo& c)
{
    DisplayObject* d = transformTarget(c.thisv);
    Object* m = c.arg(0).asObject();
    // Only a Matrix is taken.
    Object* cls = geomClassOf(c.vm, "Matrix").asObject();
    if (!d || !m || !cls || !c.vm.instanceOf(c.arg(0), cls))
        return Value();
    auto num = [&](const char* n) { return c.vm.toNumber(c.vm.get(m, n)); };
    d->setMatrix({num("a"), num("b"), num("c"), num("d"), num("tx") * 20, num("ty") * 20});
    return Value();
}

Value getColor(CallInfo& c)
{
    DisplayObject* d = transformTarget(c.thisv);
    return d ? colorValue(c.vm, d->colorTransform()) : Value();
}

Value setColor(CallInfo& c)
{
    DisplayObject* d = transformTarget(c.thisv);
    Object* t = c.arg(0).asObject();
    // Only a ColorTransform is taken.
    Object* cls = geomClassOf(c.vm, "ColorTransform").asObject();
    if (!d || !t || !cls || !c.vm.instanceOf(c.arg(0), cls))
        return Value();
    auto num = [&](const char* n) { return float(c.vm.toNumber(c.vm.get(t, n))); };
    gfx::ColorTransform cx{num("redMultiplier"), num("greenMultiplier"), num("blueMultiplier"), num("alphaMultiplier"),
                           num("redOffset"),     num("greenOffset"),     num("blueOffset"),     num("alphaOffset")};
    d->setScriptColorTransform(cx);
    return Value();
}

Value getConcatenatedMatrix(CallInfo& c)
{
    DisplayObject* d = transformTarget(c.thisv);
    return d ? matrixValue(c.vm, d->concatenatedMatrix()) : Value();
}

Value getConcatenatedColor(CallInfo& c)
{
    DisplayObject* d = transformTarget(c.thisv);
    return d ? colorValue(c.vm, d->concatenatedColorTransform()) : Value();
}

Value getPixelBounds(CallInfo& c)
{
    DisplayObject* d = transformTarget(c.thisv);
    if (!d)
        return Value();
    gfx::Rect r = d->boundsIn(nullptr);
    std::vector<Value> a{0.0, 0.0, 0.0, 0.0};
    if (!r.isEmpty())
        a = {r.x0 / 20, r.y0 / 20, r.width() / 20, r.height() / 20};
    return c.vm.construct(geomClassOf(c.vm, "Rectangle"), a);
}

// MovieClip.transform: a new Transform of the clip on every read; assigning
// a Transform copies its matrix and colour transform over.
Value clipGetTransform(CallInfo& c)
{
    Object* self = c.thisObject();
    if (!self || !self->clip())
        return Value();
    Value arg(self);
    return c.vm.construct(geomClassOf(c.vm, "Transform"), std::span<const Value>(&arg, 1));
}

Value clipSetTransform(CallInfo& c)
{
    Object* self = c.thisObject();
    DisplayObject* d = self ? self->clip() : nullptr;
    DisplayObject* from = transformTarget(c.arg(0));
    if (!d || !from)
        return Value();
    d->setMatrix(from->matrix());
    d->setScriptColorTransform(from->colorTransform());
    return Value();
}

} // namespace

void installTransform(Vm& vm, Object* global)
{
    Object* geom = package(vm, global, "geom");
    Object* proto = vm.newObject();
    vm.makeClass("Transform", transformCtor, proto, geom);
    auto accessor = [&](Object* on, const char* name, NativeFn get, NativeFn set) {
        Property& p = on->put(name, Value());
        p.getter = vm.newNative(get);
        if (set)
            p.setter = vm.newNative(set);
        p.flags = kDontEnum;
    };
    accessor(proto, "matrix", getMatrix, setMatrix);
    accessor(proto, "colorTransform", getColor, setColor);
    accessor(proto, "concatenatedMatrix", getConcatenatedMatrix, nullptr);
    accessor(proto, "concatenatedColorTransform", getConcatenatedColor, nullptr);
    accessor(proto, "pixelBounds", getPixelBounds, nullptr);
    accessor(vm.movieClipProto, "transform", clipGetTransform, clipSetTransform);
}

} // namespace rt::avm1
