// flash.geom.Point: plain x/y properties with the methods working on
// whatever values they hold, as Flash's own script implementation does.

#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/Vm.h"

#include <cmath>

namespace rt::avm1 {

namespace {

Value getX(Vm& vm, const Value& o) { return vm.getMember(o, "x"); }
Value getY(Vm& vm, const Value& o) { return vm.getMember(o, "y"); }

Object* pointProto(Vm& vm)
{
    Object* flash = vm.get(vm.global(), "flash").asObject();
    Object* geom = flash ? vm.get(flash, "geom").asObject() : nullptr;
    Object* ctor = geom ? vm.get(geom, "Point").asObject() : nullptr;
    return ctor ? vm.get(ctor, "prototype").asObject() : nullptr;
}

Value makePoint(Vm& vm, Value x, Value y)
{
    Object* p = vm.newObject(pointProto(vm));
    vm.set(p, "x", x);
    vm.set(p, "y", y);
    return Value(p);
}

double num(Vm& vm, const Value& v) { return vm.toNumber(v); }

Value pointCtor(CallInfo& c)
{
    Object* o = c.construct ? c.thisObject() : c.vm.newObject(pointProto(c.vm));
    if (!c.count()) {
        c.vm.set(o, "x", Value(0.0));
        c.vm.set(o, "y", Value(0.0));
    } else {
        c.vm.set(o, "x", c.arg(0));
        c.vm.set(o, "y", c.arg(1));
    }
    return Value(o);
}

Value pointLength(CallInfo& c)
{
    double x = num(c.vm, getX(c.vm, c.thisv)), y = num(c.vm, getY(c.vm, c.thisv));
    return Value(std::sqrt(x * x + y * y));
}

Value pointAdd(CallInfo& c)
{
    Value v = c.arg(0);
    return makePoint(c.vm, Value(num(c.vm, getX(c.vm, c.thisv)) + num(c.vm, getX(c.vm, v))),
                     Value(num(c.vm, getY(c.vm, c.thisv)) + num(c.vm, getY(c.vm, v))));
}

Value pointSubtract(CallInfo& c)
{
    Value v = c.arg(0);
    return makePoint(c.vm, Value(num(c.vm, getX(c.vm, c.thisv)) - num(c.vm, getX(c.vm, v))),
                     Value(num(c.vm, getY(c.vm, c.thisv)) - num(c.vm, getY(c.vm, v))));
}

bool isPoint(Vm& vm, const Value& v)
{
    Object* proto = pointProto(vm);
    for (Object* o = v.asObject() ? v.asObject()->proto() : nullptr; o; o = o->proto())
        if (o == proto)
            return true;
    return false;
}

Value pointEquals(CallInfo& c)
{
    Value v = c.arg(0);
    if (!isPoint(c.vm, v))
        return Value(false);
    return Value(num(c.vm, getX(c.vm, c.thisv)) == num(c.vm, getX(c.vm, v)) && num(c.vm, getY(c.vm, c.thisv)) == num(c.vm, getY(c.vm, v)));
}

Value pointClone(CallInfo& c) { return makePoint(c.vm, getX(c.vm, c.thisv), getY(c.vm, c.thisv)); }

Value pointNormalize(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    double x = num(c.vm, getX(c.vm, c.thisv)), y = num(c.vm, getY(c.vm, c.thisv));
    double len = std::sqrt(x * x + y * y);
    // Only a real, non-zero length scales; otherwise the point stays as it is.
    if (!(len > 0))
        return Value();
    double k = num(c.vm, c.arg(0)) / len;
    c.vm.set(o, "x", Value(x * k));
    c.vm.set(o, "y", Value(y * k));
    return Value();
}

Value pointOffset(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    c.vm.set(o, "x", Value(num(c.vm, getX(c.vm, c.thisv)) + num(c.vm, c.arg(0))));
    c.vm.set(o, "y", Value(num(c.vm, getY(c.vm, c.thisv)) + num(c.vm, c.arg(1))));
    return Value();
}

Value pointToString(CallInfo& c)
{
    return Value("(x=" + c.vm.toString(getX(c.vm, c.thisv)) + ", y=" + c.vm.toString(getY(c.vm, c.thisv)) + ")");
}

Value pointDistance(CallInfo& c)
{
    // distance(a, b) is a.subtract(b).length: a must be a Point.
    Value a = c.arg(0);
    if (!isPoint(c.vm, a))
        return Value();
    Value b = c.arg(1);
    double dx = num(c.vm, getX(c.vm, a)) - num(c.vm, getX(c.vm, b));
    double dy = num(c.vm, getY(c.vm, a)) - num(c.vm, getY(c.vm, b));
    return Value(std::sqrt(dx * dx + dy * dy));
}

Value pointInterpolate(CallInfo& c)
{
    Value a = c.arg(0), b = c.arg(1);
    double f = num(c.vm, c.arg(2));
    double bx = num(c.vm, getX(c.vm, b)), by = num(c.vm, getY(c.vm, b));
    return makePoint(c.vm, Value(bx + (num(c.vm, getX(c.vm, a)) - bx) * f), Value(by + (num(c.vm, getY(c.vm, a)) - by) * f));
}

Value pointPolar(CallInfo& c)
{
    double len = num(c.vm, c.arg(0)), angle = num(c.vm, c.arg(1));
    return makePoint(c.vm, Value(len * std::cos(angle)), Value(len * std::sin(angle)));
}

} // namespace

void installGeom(Vm& vm, Object* g)
{
    Object* flash = vm.get(g, "flash").asObject();
    if (!flash) {
        flash = vm.newObject();
        g->putFlags("flash", Value(flash), kDontEnum);
    }
    Object* geom = vm.newObject();
    flash->put("geom", Value(geom));
    Object* p = vm.newObject();
    FunctionObject* ctor = vm.makeClass("Point", pointCtor, p, geom);
    vm.method(p, "add", pointAdd);
    vm.method(p, "subtract", pointSubtract);
    vm.method(p, "equals", pointEquals);
    vm.method(p, "clone", pointClone);
    vm.method(p, "normalize", pointNormalize);
    vm.method(p, "offset", pointOffset);
    vm.method(p, "toString", pointToString);
    Property& len = p->put("length", Value());
    len.getter = vm.newNative(pointLength);
    len.flags = kDontEnum;
    vm.method(ctor, "distance", pointDistance);
    vm.method(ctor, "interpolate", pointInterpolate);
    vm.method(ctor, "polar", pointPolar);
}

} // namespace rt::avm1
