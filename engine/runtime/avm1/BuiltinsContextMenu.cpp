// ContextMenu and ContextMenuItem: the script side of the player's right
// button menu. Both are plain data objects whose fields scripts read and
// change freely; the methods are copy() on both and hideBuiltInItems().
// FIXME: the player's popup menu does not show a movie's custom items yet.

#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/Vm.h"

namespace rt::avm1 {

namespace {

// The built-in entries in the order Flash creates them.
const char* const kBuiltIns[] = {"print", "forward_back", "rewind", "loop", "play", "quality", "zoom", "save"};

Value menuItemCtor(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    o->put("caption", c.arg(0));
    o->put("onSelect", c.arg(1));
    o->put("separatorBefore", c.count() > 2 ? c.arg(2) : Value(false));
    o->put("enabled", c.count() > 3 ? c.arg(3) : Value(true));
    o->put("visible", c.count() > 4 ? c.arg(4) : Value(true));
    return Value();
}

Value menuItemCopy(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    Vm& vm = c.vm;
    std::vector<Value> a{vm.get(o, "caption"), vm.get(o, "onSelect"), vm.get(o, "separatorBefore"), vm.get(o, "enabled"),
                         vm.get(o, "visible")};
    return vm.construct(vm.get(vm.global(), "ContextMenuItem"), a);
}

Value menuCtor(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    Vm& vm = c.vm;
    o->put("onSelect", c.arg(0));
    Object* builtIns = vm.newObject();
    for (const char* n : kBuiltIns)
        builtIns->put(n, Value(true));
    o->put("builtInItems", Value(builtIns));
    o->put("customItems", Value(vm.newArray({})));
    return Value();
}

Value menuHideBuiltIns(CallInfo& c)
{
    Object* o = c.thisObject();
    Object* builtIns = o ? c.vm.get(o, "builtInItems").asObject() : nullptr;
    if (builtIns)
        for (const char* n : kBuiltIns)
            c.vm.set(builtIns, n, Value(false));
    return Value();
}

Value menuCopy(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    Vm& vm = c.vm;
    Value arg = vm.get(o, "onSelect");
    Value copy = vm.construct(vm.get(vm.global(), "ContextMenu"), std::span<const Value>(&arg, 1));
    Object* out = copy.asObject();
    if (!out)
        return copy;
    // The built-in switches and copies of the custom items.
    Object* from = vm.get(o, "builtInItems").asObject();
    Object* to = vm.get(out, "builtInItems").asObject();
    if (from && to)
        for (const char* n : kBuiltIns)
            vm.set(to, n, vm.get(from, n));
    Object* items = vm.get(o, "customItems").asObject();
    Object* copies = vm.get(out, "customItems").asObject();
    if (items && copies) {
        int n = std::max(0, vm.toInt32(vm.get(items, "length")));
        for (int i = 0; i < n && i < 4096; ++i) {
            Value item = vm.get(items, std::to_string(i));
            Value itemCopy = item.isObject() ? vm.call(vm.get(item.asObject(), "copy"), item, {}) : item;
            vm.call(vm.get(copies, "push"), Value(copies), std::span<const Value>(&itemCopy, 1));
        }
    }
    return copy;
}

} // namespace

void installContextMenu(Vm& vm, Object* global)
{
    Object* itemProto = vm.newObject();
    vm.makeClass("ContextMenuItem", menuItemCtor, itemProto, global);
    vm.method(itemProto, "copy", menuItemCopy);
    Object* menuProto = vm.newObject();
    vm.makeClass("ContextMenu", menuCtor, menuProto, global);
    vm.method(menuProto, "copy", menuCopy);
    vm.method(menuProto, "hideBuiltInItems", menuHideBuiltIns);
}

} // namespace rt::avm1
