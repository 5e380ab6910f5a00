// ASnative: the built-in functions by their table numbers (category, index),
// as old movies and hand-written class libraries reach them. Each installer
// files its own functions in Vm::natives; this file adds the global entries
// and the ASnative function itself, after every class is in place.

#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/Vm.h"

#include <cmath>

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

} // namespace

void installNative(Vm& vm, Object* g)
{
    // The global functions' table.
    const char* globals[] = {"escape", "unescape", "parseInt", "parseFloat", "trace"};
    for (int i = 0; i < int(std::size(globals)); ++i)
        if (Object* f = vm.get(g, globals[i]).asObject())
            vm.natives[{100, i}] = f;
    vm.method(g, "ASnative", asNative);
}

} // namespace rt::avm1
