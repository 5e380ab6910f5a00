// Classes and objects of the Flash API that this player has no device or
// service for (camera, microphone, network streams, printing, context
// menus...). They exist so that scripts probing for them find what a Flash
// Player has: constructors with prototypes, and the few static answers that
// say "nothing here" (Camera.get() is null). Each is made only when no other
// installer has provided the name, so real implementations take precedence.

#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/Vm.h"

namespace rt::avm1 {

namespace {

Value plainCtor(CallInfo& c) { return c.construct ? c.thisv : Value(); }
Value giveNull(CallInfo&) { return Value::null(); }
Value giveFalse(CallInfo&) { return Value(false); }

bool present(Vm& vm, Object* on, const char* name)
{
    Value v;
    return vm.getIfPresent(on, name, v) && !v.isUndefined();
}

FunctionObject* stubClass(Vm& vm, Object* on, const char* name, uint16_t flags = kDontEnum)
{
    if (present(vm, on, name))
        return nullptr;
    Object* proto = vm.newObject();
    FunctionObject* f = vm.newNative(plainCtor, 0, proto);
    on->putFlags(name, Value(f), flags);
    return f;
}

Object* stubObject(Vm& vm, Object* on, const char* name, uint16_t flags = kDontEnum)
{
    if (present(vm, on, name))
        return nullptr;
    Object* o = vm.newObject();
    on->putFlags(name, Value(o), flags);
    return o;
}

// AsBroadcaster.initialize(o): listeners and the broadcasting methods.
void makeBroadcaster(Vm& vm, Object* o)
{
    Value arg(o);
    vm.call(vm.get(vm.asBroadcaster, "initialize"), Value(vm.asBroadcaster), std::span<const Value>(&arg, 1));
}

} // namespace

void installAbsent(Vm& vm, Object* g)
{
    // A loader without loading still takes listeners like the real one.
    if (FunctionObject* mcl = stubClass(vm, g, "MovieClipLoader"))
        makeBroadcaster(vm, vm.get(mcl, "prototype").asObject());
    // Printing: no printer, so start() fails and the page sizes read 0.
    if (FunctionObject* pj = stubClass(vm, g, "PrintJob")) {
        Object* proto = vm.get(pj, "prototype").asObject();
        vm.method(proto, "start", giveFalse);
        vm.method(proto, "addPage", giveFalse);
        vm.method(proto, "send", giveNull);
        FunctionObject* zero = vm.newNative([](CallInfo&) { return Value(0.0); });
        for (const char* n : {"paperHeight", "paperWidth", "pageHeight", "pageWidth", "orientation"})
            proto->put(n, Value()).getter = zero;
    }
    const char* classes[] = {"Color", "ContextMenu", "ContextMenuItem", "LocalConnection",
        "NetConnection", "NetStream", "SharedObject", "TextSnapshot", "Video", "XMLSocket"};
    for (const char* n : classes)
        stubClass(vm, g, n);
    // No camera or microphone is ever attached.
    for (const char* n : {"Camera", "Microphone"})
        if (FunctionObject* f = stubClass(vm, g, n)) {
            vm.method(f, "get", giveNull);
            f->putFlags("names", Value(vm.newArray()), kDontEnum);
        }
    if (Object* acc = stubObject(vm, g, "Accessibility")) {
        vm.method(acc, "isActive", giveFalse);
        vm.method(acc, "updateProperties", giveNull);
    }
    stubObject(vm, g, "Selection");

    Value sys;
    if (vm.getIfPresent(g, "System", sys) && sys.asObject()) {
        Object* system = sys.asObject();
        if (Object* ime = stubObject(vm, system, "IME"))
            makeBroadcaster(vm, ime);
        stubObject(vm, system, "security");
        Value caps;
        if (vm.getIfPresent(system, "capabilities", caps) && caps.asObject()) {
            Object* c = caps.asObject();
            if (!present(vm, c, "pixelAspectRatio"))
                c->put("pixelAspectRatio", Value(1.0));
            if (!present(vm, c, "screenDPI"))
                c->put("screenDPI", Value(72.0));
        }
    }
    Value tf;
    if (vm.getIfPresent(g, "TextField", tf) && tf.asObject())
        stubClass(vm, tf.asObject(), "StyleSheet", kDontEnum | kVersion7);

    stubClass(vm, package(vm, g, "geom"), "Transform");
    Object* net = package(vm, g, "net");
    stubClass(vm, net, "FileReference");
    stubClass(vm, net, "FileReferenceList");
    stubClass(vm, package(vm, g, "text"), "TextRenderer");
}

} // namespace rt::avm1
