#pragma once
// The activation object of a script function call: the locals a function's
// code sees by name ("this", "arguments", "super", its parameters and vars).
//
// Most calls never read "arguments" or "super", so the two are made only
// when asked for: their properties are in place from the start (the order of
// the locals stays the same) but hold a marker until a lookup by name, the
// activation becoming reachable as a value, or the end of a call whose scope
// a closure keeps builds the real object.
//
// An activation that nothing can reach once its call is over (no closure
// kept its scope, it never became a value) goes back to the Vm for the next
// call instead of staying on the heap.

#include "runtime/avm1/Object.h"

#include <span>

namespace rt::avm1 {

class ActivationObject : public Object {
public:
    explicit ActivationObject(bool caseInsensitive) : Object(nullptr, caseInsensitive) {}

    // Starts a call: the values "arguments" and "super" are built from
    // while they are pending. `args` must stay valid until settle() or
    // the end of the call.
    void begin(FunctionObject* callee, Object* caller, std::span<const Value> args, Object* home, const Value& thisv);
    // The call's own locals, in the order they are made: "this", then
    // "arguments" and "super" (reserved, built on demand). Each name at
    // most once, before any other local.
    void addThis(const Value& thisv) { append("this", thisv); }
    void deferArguments();
    void deferSuper();
    // The arguments array of this call, built now.
    Value makeArguments(Vm& vm) const;

    // A lookup by name builds what it names first.
    bool getSpecial(Vm& vm, std::string_view name, Value& out) override;
    // Builds everything still pending; the call's values are not kept.
    void settle(Vm& vm);
    // The activation is reachable from script values now: nothing may be
    // left pending and it can no longer be reused.
    void escape(Vm& vm)
    {
        settle(vm);
        m_escaped = true;
    }
    bool escaped() const { return m_escaped; }
    // Empties it for reuse by another call.
    void reset();

private:
    enum : uint8_t { kArgumentsPending = 1, kSuperPending = 2 };
    void build(Vm& vm, uint8_t which);

    uint8_t m_pending = 0;
    bool m_escaped = false;
    FunctionObject* m_callee = nullptr;
    Object* m_caller = nullptr;
    Object* m_home = nullptr;
    Value m_thisv;
    std::span<const Value> m_args;
};

} // namespace rt::avm1
