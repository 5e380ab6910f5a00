#include "runtime/avm1/Activation.h"

#include "runtime/avm1/Vm.h"

namespace rt::avm1 {

namespace {

// What a deferred property holds until it is built. It never leaves the
// activation: every read by name goes through getSpecial first, and an
// activation that becomes a value is settled before anyone sees it.
Object* pendingMarker()
{
    static Object marker(nullptr, false);
    return &marker;
}

} // namespace

void ActivationObject::begin(FunctionObject* callee, Object* caller, std::span<const Value> args, Object* home,
                             const Value& thisv)
{
    m_callee = callee;
    m_caller = caller;
    m_args = args;
    m_home = home;
    m_thisv = thisv;
}

void ActivationObject::deferArguments()
{
    append("arguments", Value(pendingMarker()));
    m_pending |= kArgumentsPending;
}

void ActivationObject::deferSuper()
{
    append("super", Value(pendingMarker()));
    m_pending |= kSuperPending;
}

Value ActivationObject::makeArguments(Vm& vm) const
{
    ArrayObject* a = vm.newArray(std::vector<Value>(m_args.begin(), m_args.end()));
    a->putFlags("callee", Value(static_cast<Object*>(m_callee)), kDontEnum);
    a->putFlags("caller", m_caller ? Value(m_caller) : Value::null(), kDontEnum);
    return Value(a);
}

void ActivationObject::build(Vm& vm, uint8_t which)
{
    m_pending &= uint8_t(~which);
    const char* name = which == kArgumentsPending ? "arguments" : "super";
    // A var of the same name (or a delete) may have replaced the marker.
    Property* p = findOwn(name);
    if (!p || p->value.asObject() != pendingMarker())
        return;
    p->value = which == kArgumentsPending ? makeArguments(vm) : Value(vm.makeSuperObject(m_home, m_thisv));
}

bool ActivationObject::getSpecial(Vm& vm, std::string_view name, Value&)
{
    if (!m_pending || name.empty())
        return false;
    if ((m_pending & kArgumentsPending) && namesEqual(name, "arguments"))
        build(vm, kArgumentsPending);
    else if ((m_pending & kSuperPending) && namesEqual(name, "super"))
        build(vm, kSuperPending);
    // The property itself answers, as for any other local.
    return false;
}

void ActivationObject::settle(Vm& vm)
{
    if (m_pending & kArgumentsPending)
        build(vm, kArgumentsPending);
    if (m_pending & kSuperPending)
        build(vm, kSuperPending);
    m_args = {};
    m_thisv = Value();
}

void ActivationObject::reset()
{
    clearOwn();
    setProto(nullptr);
    setKind(Kind::Plain);
    primitive = Value();
    protoFlags = kDontEnum | kDontDelete;
    native.reset();
    m_pending = 0;
    m_escaped = false;
    m_callee = nullptr;
    m_caller = nullptr;
    m_home = nullptr;
    m_thisv = Value();
    m_args = {};
}

} // namespace rt::avm1
