// ASnative: the built-in functions by their table numbers (category, index),
// as old movies and hand-written class libraries reach them. Each installer
// files its own functions in Vm::natives; this file adds the global entries
// and the ASnative function itself, after every class is in place.

#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/Vm.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace rt::avm1 {

namespace {

// ASnative(category, index): exactly two numbers, each cut to 32 bits.
Value asNative(CallInfo& c)
{
    if (c.count() != 2)
        return Value();
    int category = c.vm.toInt32(c.arg(0)), index = c.vm.toInt32(c.arg(1));
    if (index < 0)
        return Value();
    auto it = c.vm.natives.find({category, index});
    if (it == c.vm.natives.end())
        it = c.vm.natives.find({category, -1});
    return it == c.vm.natives.end() ? Value() : Value(it->second);
}

Object* nativeAt(Vm& vm, int category, int index)
{
    if (index < 0)
        return nullptr;
    auto it = vm.natives.find({category, index});
    if (it == vm.natives.end())
        it = vm.natives.find({category, -1});
    return it == vm.natives.end() ? nullptr : it->second;
}

// The names of ASSetNative and ASSetNativeAccessor: comma-separated, empty
// ones only taking their number. A leading digit gives the version the
// property appears in ("6name" .. "9name", "10name"); a leading "1" on its
// own is dropped; other digits are part of the name.
struct NativeName {
    std::string name;
    uint16_t flags = 0;
};

std::vector<NativeName> nativeNames(const std::string& list)
{
    std::vector<NativeName> out;
    size_t start = 0;
    while (true) {
        size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        NativeName n;
        if (item.size() > 1 && item[0] == '1' && item[1] == '0') {
            n.flags = kVersion10;
            item.erase(0, 2);
        } else if (!item.empty() && item[0] >= '6' && item[0] <= '9') {
            static const uint16_t bits[] = {kVersion6, kVersion7, kVersion8, kVersion9};
            n.flags = bits[item[0] - '6'];
            item.erase(0, 1);
        } else if (!item.empty() && item[0] == '1') {
            item.erase(0, 1);
        }
        n.name = std::move(item);
        out.push_back(std::move(n));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

// The arguments both ASSetNative calls take: (object, category, names, first).
struct NativeSetArgs {
    Object* object = nullptr;
    int category = 0;
    std::vector<NativeName> names;
    int first = 0;
};

// False (nothing to do) without an object and a name list, or when a
// conversion threw.
bool readNativeSetArgs(CallInfo& c, NativeSetArgs& out)
{
    out.object = c.arg(0).asObject();
    if (!out.object || c.count() < 3)
        return false;
    out.category = c.vm.toInt32(c.arg(1));
    std::string list = c.vm.toString(c.arg(2));
    out.first = c.vm.toInt32(c.arg(3));
    if (c.vm.throwing())
        return false;
    out.names = nativeNames(list);
    return true;
}

// ASSetNative(object, category, names, first): object[name] = ASnative(category, first + i).
// A property already there keeps its attributes; a new one gets the version of its name.
Value asSetNative(CallInfo& c)
{
    NativeSetArgs a;
    if (!readNativeSetArgs(c, a))
        return Value();
    Object* o = a.object;
    const int category = a.category;
    int index = a.first;
    for (const NativeName& n : a.names) {
        int i = index++;
        if (n.name.empty())
            continue;
        Object* f = nativeAt(c.vm, category, i);
        if (!f)
            continue;
        if (Property* p = o->findOwn(n.name)) {
            p->value = Value(f);
            p->getter = p->setter = nullptr;
        } else {
            o->putFlags(n.name, Value(f), n.flags);
        }
    }
    return Value();
}

// ASSetNativeAccessor(object, category, names, first): each name takes the
// getter ASnative(category, k) and the setter ASnative(category, k + 1),
// k counting from `first` two at a time; the version of the name applies
// to a property already there too.
Value asSetNativeAccessor(CallInfo& c)
{
    if (!c.count())
        return Value(c.callee);
    NativeSetArgs a;
    if (!readNativeSetArgs(c, a))
        return Value();
    Object* o = a.object;
    const int category = a.category;
    int index = a.first;
    for (const NativeName& n : a.names) {
        int i = index;
        index += 2;
        if (n.name.empty())
            continue;
        Object* getter = nativeAt(c.vm, category, i);
        Object* setter = nativeAt(c.vm, category, i + 1);
        if (!getter)
            continue;
        Property& p = o->put(n.name, Value());
        p.getter = getter;
        p.setter = setter;
        p.flags = n.flags;
    }
    return Value();
}

// Files the methods of a prototype under their table numbers.
void fileMethods(Vm& vm, Object* proto, int category, int first, std::initializer_list<const char*> names)
{
    if (!proto)
        return;
    int i = first;
    for (const char* name : names) {
        if (Object* f = vm.get(proto, name).asObject())
            vm.natives.try_emplace({category, i}, f);
        ++i;
    }
}

} // namespace

void installNative(Vm& vm, Object* g)
{
    // The global functions' table.
    const char* globals[] = {"escape", "unescape", "parseInt", "parseFloat", "trace"};
    for (int i = 0; i < int(std::size(globals)); ++i)
        if (Object* f = vm.get(g, globals[i]).asObject())
            vm.natives[{100, i}] = f;
    vm.method(g, "ASnative", asNative);
    vm.method(g, "ASSetNative", asSetNative);
    // ASnative(2, 0): was the script function that calls it started by new?
    vm.natives[{2, 0}] = vm.newNative([](CallInfo& c) { return Value(c.vm.runningAsConstructor()); });
    vm.method(g, "ASSetNativeAccessor", asSetNativeAccessor);

    // Date's table: the local-time methods from 0, their UTC twins from 128.
    fileMethods(vm, vm.dateProto, 103, 0,
                {"getFullYear", "getYear", "getMonth", "getDate", "getDay", "getHours", "getMinutes", "getSeconds",
                 "getMilliseconds", "setFullYear", "setMonth", "setDate", "setHours", "setMinutes", "setSeconds",
                 "setMilliseconds", "getTime", "setTime", "getTimezoneOffset", "toString", "setYear"});
    fileMethods(vm, vm.dateProto, 103, 128,
                {"getUTCFullYear", "getUTCYear", "getUTCMonth", "getUTCDate", "getUTCDay", "getUTCHours",
                 "getUTCMinutes", "getUTCSeconds", "getUTCMilliseconds", "setUTCFullYear", "setUTCMonth",
                 "setUTCDate", "setUTCHours", "setUTCMinutes", "setUTCSeconds", "setUTCMilliseconds"});
    if (Object* date = vm.get(g, "Date").asObject()) {
        vm.natives.try_emplace({103, 256}, date);
        if (Object* utc = vm.get(date, "UTC").asObject())
            vm.natives.try_emplace({103, 257}, utc);
    }
    // ConvolutionFilter's table: the constructor, then a getter and a
    // setter for each property in the constructor's order.
    Object* filters = vm.get(vm.get(g, "flash").asObject(), "filters").asObject();
    if (Object* conv = filters ? vm.get(filters, "ConvolutionFilter").asObject() : nullptr) {
        vm.natives.try_emplace({1109, 0}, conv);
        Object* proto = vm.get(conv, "prototype").asObject();
        int i = 1;
        for (const char* field : {"matrixX", "matrixY", "matrix", "divisor", "bias", "preserveAlpha", "clamp", "color", "alpha"}) {
            const Property* p = proto ? proto->findOwn(field) : nullptr;
            if (p && p->getter)
                vm.natives.try_emplace({1109, i}, p->getter);
            if (p && p->setter)
                vm.natives.try_emplace({1109, i + 1}, p->setter);
            i += 2;
        }
    }
}

} // namespace rt::avm1
