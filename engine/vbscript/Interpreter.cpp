// Running compiled units: statements, expressions, calls and assignments.

#include "vbscript/Interpreter.h"
#include "vbscript/Objects.h"

#include <cmath>
#include <new>

namespace vbs {

namespace {
constexpr int32_t kMissingArg = int32_t(0x80020004); // an omitted optional argument
} // namespace

// m_dying has to be set before anything is released: finalRelease checks it and then skips
// Class_Terminate, so no script code starts while the interpreter is being torn down. Globals go
// first, which frees everything not held in a cycle or by a host, and breakCycles deals with what
// remains.
Interpreter::~Interpreter()
{
    m_dying = true;
    m_globals.clear();
    m_graveGlobals.clear();
    m_memberGlobals.clear();
    breakCycles(true);
    // Instances a host still holds outlive the engine; they answer nothing.
    for (ClassInstance* i : m_instances)
        i->detach();
    m_instances.clear();
}

// Frees instances that keep each other alive. If A has a field holding B and B has one holding A,
// neither count reaches zero, so the fields are emptied by force. With `all` false only instances
// from an earlier generation are affected, and those of the current run keep their fields.
void Interpreter::breakCycles(bool all)
{
    // These strong references keep every victim alive until all of them have been emptied. Without
    // them, clearing one victim's fields could free another that is still waiting its turn in the
    // loop.
    std::vector<Ref<ClassInstance>> victims;
    for (ClassInstance* i : m_instances)
        if (all || i->generation() != m_generation)
            victims.emplace_back(i);
    // The old values are moved out and the field vector is brought back to its full size before
    // anything is released. An instance reached during the release therefore still has a slot for
    // each field index, holding an empty value.
    std::vector<Variant> fields;
    for (auto& v : victims) {
        fields.clear();
        fields.swap(v->fields());
        v->fields().resize(fields.size());
        fields.clear(); // may release other instances of the cycle
    }
    // Dropping these references destroys the instances that only the cycle kept alive. The loop
    // that follows then detaches the matching ones that are still listed.
    victims.clear();
    // What a host still holds has lost its class: it answers nothing from now on.
    for (auto it = m_instances.begin(); it != m_instances.end();) {
        if (all || (*it)->generation() != m_generation) {
            (*it)->detach();
            it = m_instances.erase(it);
        } else {
            ++it;
        }
    }
}

// Returns the index for a lower-case key, appending a slot when the name is new. The index is what
// expressions cache, and a second call with the same key gives the same one. The new slot is not
// marked declared here, so locateTarget can still treat the name as unknown. The spelling of the
// first request is the one kept for error messages.
int Interpreter::globalSlot(const std::string& key, const std::string& spelled)
{
    auto it = m_globalIndex.find(key);
    if (it != m_globalIndex.end())
        return it->second;
    int idx = int(m_globals.size());
    m_globals.emplace_back();
    m_globals.back().key = key;
    m_globals.back().spelled = spelled;
    m_globalIndex.emplace(key, idx);
    return idx;
}

// Makes a host object visible to scripts as a constant global. It returns false when the name is
// already declared, but a slot that exists undeclared, for example because a script mentioned the
// name earlier, is taken over and keeps its index.
bool Interpreter::publish(const std::string& name, Object* obj, bool membersGlobal)
{
    std::string key = name;
    // Folds only ASCII letters, so 'A' (65) becomes 'a' (97) and the bytes of a multi-byte UTF-8
    // character stay as they are.
    for (auto& c : key)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    auto it = m_globalIndex.find(key);
    if (it != m_globalIndex.end() && m_globals[it->second].declared)
        return false;
    int g = globalSlot(key, name);
    m_globals[g].value = Variant::object(obj);
    m_globals[g].declared = true;
    // Being constant makes locateTarget refuse a plain assignment to the name with an illegal
    // assignment error.
    m_globals[g].isConst = true;
    if (membersGlobal && obj)
        m_memberGlobals.emplace_back(obj);
    return true;
}

// Objects are asked in the order they were published, so the first one that has the member wins.
// The returned pointer is borrowed: m_memberGlobals holds the reference.
Object* Interpreter::memberGlobalFor(const std::string& key)
{
    for (auto& o : m_memberGlobals)
        if (o->hasMember(key))
            return o.get();
    return nullptr;
}

// Records a runtime error and returns false, so that a failing method can write `return
// raise(...)`. The detail is appended in quotes, so a detail of foo gives the standard text
// followed by : 'foo'.
bool Interpreter::raise(int32_t number, const std::string& detail)
{
    std::u16string d = ascii16(runtimeErrorText(number));
    if (number == kTimeoutErrorNumber)
        d = ascii16(kTimeoutDescription);
    if (!detail.empty())
        d += u": '" + fromUtf8(detail) + u"'";
    return raiseText(number, d, ascii16(kRuntimeSource));
}

// All errors with a number end up here. `uncatchable` is written each time, so an ordinary error
// also resets a flag left over from a timeout. The line stored is m_line as it stands at the
// moment of the failure.
bool Interpreter::raiseText(int32_t number, const std::u16string& description, const std::u16string& source)
{
    err.number = number;
    err.description = description;
    err.source = source;
    err.line = m_line;
    pending = true;
    uncatchable = number == kTimeoutErrorNumber;
    return false;
}

// Turns a failed host call into a script error. An error already pending is left alone, because it
// carries the number and text the script chose, and overwriting it would lose them. A description
// from the host wins over the standard text for the number.
bool Interpreter::raiseFrom(const CallStatus& st, const std::string& detail)
{
    if (pending)
        return false; // the object raised it through the interpreter already (Err.Raise)
    // Only the language's own lookup failures name what was looked up.
    bool named = st.number == int32_t(RuntimeError::NoSuchMember) || st.number == int32_t(RuntimeError::WrongArgCount);
    if (st.description.empty())
        return raise(st.number, named ? detail : std::string());
    return raiseText(st.number, fromUtf8(st.description), ascii16(kRuntimeSource));
}

bool Interpreter::checkString(size_t length)
{
    if (length > limits.maxStringLength)
        return raise(int32_t(RuntimeError::OutOfStringSpace));
    return true;
}

// Compares a total item count with the limit, whereas newArray works out the count from the
// bounds.
bool Interpreter::checkArray(size_t items)
{
    if (items > limits.maxArrayItems)
        return raise(int32_t(RuntimeError::OutOfMemory));
    return true;
}

// Bounds are the highest index of each dimension, so {2, 3} means 3 * 4 = 12 items. A negative
// bound makes the count zero, and it stays zero whatever the other bounds are. The limit is tested
// before the array is allocated, and `out` is untouched on failure.
bool Interpreter::newArray(const std::vector<int32_t>& upper, bool fixed, Variant& out)
{
    size_t n = 1;
    for (int32_t u : upper) {
        n *= size_t(u < 0 ? 0 : u) + 1;
        if (u < 0)
            n = 0;
        // Testing inside the loop stops at the first bound that goes over the limit, before
        // further bounds multiply the count again.
        if (n > limits.maxArrayItems)
            return raise(int32_t(RuntimeError::OutOfMemory));
    }
    out = Variant::array(upper);
    if (fixed)
        out.mutableArr().fixed = true;
    return true;
}

bool Interpreter::stackExhausted() const
{
    // The stack grows down; the distance from where the run began is what it uses.
    auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // The first comparison guards the unsigned subtraction, which would wrap to a huge number if
    // the current frame lay above the base. With a base of 1000000 and a frame at 900000, 100000
    // bytes are in use.
    return m_stackBase > here && m_stackBase - here > limits.maxStackBytes;
}

// The regular checkpoint of a run; callProc passes through it on each call. A false result means
// execution must unwind, either because the run was halted or its generation is over, or because
// the time limit has passed.
bool Interpreter::tick()
{
    if (halted || (m_frame && m_frame->generation != m_generation))
        return abandon();
    // The clock is read only on every 1024th tick, since asking for the time costs more than the
    // counter. The operands are in this order for that reason, and a timeout can be noticed up to
    // 1023 ticks late.
    if ((++m_ticks & 1023) == 0 && m_hasDeadline && std::chrono::steady_clock::now() > m_deadline)
        return raise(kTimeoutErrorNumber);
    return true;
}

// Unwinds like an error but leaves `err` as it was, since there is nothing to report to the
// script. Setting `uncatchable` marks it as something error handling must not swallow.
bool Interpreter::abandon()
{
    abandoned = true;
    pending = true;
    uncatchable = true;
    return false;
}

// Reduces a variant in place to a plain value. A reference is replaced by a copy of its target, so
// the variable it pointed to is not changed, and an object is replaced by what its default member
// returns. `v` keeps its old content when the call fails.
bool Interpreter::valueOf(Variant& v)
{
    Variant& d = v.deref();
    if (!d.isObject()) {
        if (&d != &v)
            v = Variant(d);
        return true;
    }
    Object* o = d.obj();
    if (!o)
        return raise(int32_t(RuntimeError::ObjectNotSet));
    // The default member may run script that drops the last other reference to the object, so one
    // is held here until the call is done.
    Ref<Object> keep(o);
    std::vector<Variant> none;
    Variant r;
    if (auto* ci = dynamic_cast<ClassInstance*>(o)) {
        if (!ci->interpreter())
            return raise(int32_t(RuntimeError::ObjectRequired));
        if (ci->cls()->defaultMember.empty())
            return raise(int32_t(RuntimeError::NoSuchMember));
        if (!classInvoke(ci, "", "", none, &r, true))
            return false;
    } else if (!callObject(o, "", "", none, r)) {
        return false;
    }
    // Only one level is resolved. A default member that itself returns an object counts as having
    // no usable value, which also rules out an endless chain of defaults.
    if (r.isObject())
        return raise(int32_t(RuntimeError::NoSuchMember));
    v = std::move(r);
    return true;
}

// The single way into a host object's invoke for reads and calls. The object is held for the
// duration, and references among the arguments are replaced by copies, so the host sees values and
// cannot write to script variables through them.
bool Interpreter::callObject(Object* obj, std::string_view key, const std::string& spelled, std::vector<Variant>& args, Variant& out)
{
    Ref<Object> keep(obj);
    uint32_t gen = m_generation;
    for (auto& a : args)
        if (a.isRef())
            a = Variant(a.deref());
    CallStatus st = obj->invoke(key, args, out);
    // The host may have halted the engine or started a new generation during the call. If the
    // frame that made the call belongs to the old generation it must not go on, even when the call
    // itself succeeded.
    if (halted || (gen != m_generation && m_frame && m_frame->generation != m_generation))
        return abandon();
    if (!st)
        return raiseFrom(st, spelled);
    return true;
}

// ---- names ----

bool Interpreter::locateTarget(Expr* e, bool forWrite, Target& t)
{
    Interpreter& in = *this;
    Frame* f = in.m_frame;
    // The order decides which meaning wins: a procedure, then a declared variable, then a member
    // of a published object, and only then an undeclared name. The slot is examined on each use,
    // so a cached index still sees a declaration made later.
    auto globalTarget = [&](int gi) -> bool {
        auto& g = in.m_globals[gi];
        if (g.proc) {
            t.kind = Target::ProcT;
            t.proc = g.proc;
            return true;
        }
        if (g.declared) {
            if (forWrite && g.isConst)
                return in.raise(int32_t(RuntimeError::IllegalAssignment), g.spelled);
            t.kind = Target::Var;
            t.var = &g.value;
            return true;
        }
        if (Object* o = in.memberGlobalFor(e->key)) {
            t.kind = Target::HostMember;
            t.obj = o;
            return true;
        }
        if (f->explicitVars)
            return in.raise(int32_t(RuntimeError::VariableUndefined), e->spelled);
        if (forWrite) {
            g.declared = true;
            t.kind = Target::Var;
            t.var = &g.value;
            return true;
        }
        t.kind = Target::Missing;
        return true;
    };
    switch (e->where) {
    case Where::Local:
        t.kind = Target::Var;
        // deref follows a ByRef parameter to the caller's variable, so writing to the target
        // changes that variable and not just the local slot.
        t.var = &f->locals[e->index].deref();
        return true;
    case Where::Field:
        if (!f->me)
            return in.raise(int32_t(RuntimeError::ObjectRequired), "Me");
        t.kind = Target::Var;
        t.var = &f->me->fields()[size_t(e->index)];
        return true;
    case Where::Member:
        t.kind = Target::ClassMemberT;
        return true;
    case Where::Builtin:
        t.kind = Target::BuiltinT;
        t.builtin = e->index;
        return true;
    case Where::Global:
        return globalTarget(e->index);
    // A name that could not be settled beforehand is looked up when it runs. Existing globals and
    // procedures come first, then members of published objects, then the local slot reserved for
    // it, and finally a new global slot.
    case Where::Late: {
        if (e->lateGlobal >= 0)
            return globalTarget(e->lateGlobal);
        auto it = in.m_globalIndex.find(e->key);
        if (it != in.m_globalIndex.end() && (in.m_globals[it->second].declared || in.m_globals[it->second].proc)) {
            // Only a global result is cached. A hit on a host member or on the reserved local is
            // looked up again next time, so a global declared in between takes over.
            e->lateGlobal = it->second;
            return globalTarget(it->second);
        }
        if (Object* o = in.memberGlobalFor(e->key)) {
            t.kind = Target::HostMember;
            t.obj = o;
            return true;
        }
        if (e->index >= 0) {
            if (f->explicitVars)
                return in.raise(int32_t(RuntimeError::VariableUndefined), e->spelled);
            t.kind = Target::Var;
            t.var = &f->locals[e->index].deref();
            return true;
        }
        int gi = in.globalSlot(e->key, e->spelled);
        e->lateGlobal = gi;
        return globalTarget(gi);
    }
    case Where::Unresolved:
        break;
    }
    return in.raise(int32_t(RuntimeError::InternalError));
}

// Evaluates a bare name, which may mean a call: a procedure, builtin or member named without
// parentheses runs with no arguments. An unknown name reads as an empty value. Locals are handled
// first because they need no lookup.
bool Interpreter::evalName(Expr* e, Variant& out)
{
    if (e->where == Where::Local) {
        out = m_frame->locals[e->index].deref();
        return true;
    }
    Target t;
    if (!locateTarget(e, false, t))
        return false;
    std::vector<Variant> none;
    switch (t.kind) {
    case Target::Var: out = *t.var; return true;
    case Target::Missing: out = Variant(); return true;
    case Target::ProcT: return callProc(t.proc, nullptr, none, &out);
    case Target::BuiltinT: {
        const Builtin& b = builtinAt(t.builtin);
        // A builtin that needs arguments cannot be run from its name alone, so this is reported as
        // a wrong argument count.
        if (b.minArgs > 0)
            return raise(int32_t(RuntimeError::WrongArgCount), e->spelled);
        return b.fn(*this, none, out);
    }
    case Target::HostMember: return callObject(t.obj, e->key, e->spelled, none, out);
    case Target::ClassMemberT: return classInvoke(m_frame->me, e->key, e->spelled, none, &out, false);
    }
    return false;
}

// ---- expressions ----

bool Interpreter::eval(Expr* e, Variant& out)
{
    switch (e->kind) {
    case Expr::Literal:
        out = e->value;
        return true;
    case Expr::Name:
        return evalName(e, out);
    case Expr::Member: {
        Variant base;
        if (!eval(e->base, base))
            return false;
        std::vector<Variant> none;
        return memberGet(base, e, e->key, memberLabel(e), none, out);
    }
    case Expr::Call:
        return evalCall(e, &out);
    case Expr::Paren:
        return eval(e->base, out);
    case Expr::Unary: {
        Variant v;
        if (!evalValue(e->base, v))
            return false;
        ErrNo r = e->unaryNot ? logicalNot(v, out) : negate(v, out);
        return r ? raise(r) : true;
    }
    case Expr::Binary:
        return evalBinary(e, out);
    case Expr::Is: {
        Variant a, b;
        if (!eval(e->base, a) || !eval(e->rhs, b))
            return false;
        // Compares identity, not content. Both sides must be objects, and two null object values
        // hold the same pointer and so compare as true.
        if (!a.isObject() || !b.isObject())
            return raise(int32_t(RuntimeError::ObjectRequired));
        out = Variant::boolean(a.obj() == b.obj());
        return true;
    }
    case Expr::New:
        return newInstance(e->key, e->spelled, out);
    case Expr::Me:
        if (!m_frame->me)
            return raise(int32_t(RuntimeError::ObjectRequired), "Me");
        out = Variant::object(m_frame->me);
        return true;
    case Expr::WithBase:
        // `with` is a stack in the frame, so a leading dot refers to the innermost block of the
        // current procedure and cannot reach a block opened by its caller.
        if (m_frame->with.empty())
            return raise(int32_t(RuntimeError::InvalidReference));
        out = m_frame->with.back();
        return true;
    }
    return raise(int32_t(RuntimeError::InternalError));
}

// An operand's value without copying it when it is a literal or a local
// variable; otherwise evaluated into `tmp`.
const Variant* Interpreter::operand(Expr* x, Variant& tmp)
{
    if (x->kind == Expr::Literal)
        return &x->value;
    if (x->kind == Expr::Name && x->where == Where::Local) {
        const Variant& v = m_frame->locals[x->index].deref();
        if (!v.isObject())
            return &v;
    }
    if (!evalValue(x, tmp))
        return nullptr;
    return &tmp;
}

bool Interpreter::evalBinary(Expr* e, Variant& out)
{
    Variant tmpA, tmpB;
    const Variant* pa = operand(e->base, tmpA);
    if (!pa)
        return false;
    if (pa != &tmpA && e->rhs->kind != Expr::Literal && !(e->rhs->kind == Expr::Name && e->rhs->where == Where::Local)) {
        // The right side may run code that changes the local the left side read.
        tmpA = *pa;
        pa = &tmpA;
    }
    const Variant* pb = operand(e->rhs, tmpB);
    if (!pb)
        return false;
    const Variant& a = *pa;
    const Variant& b = *pb;
    BinOp op = e->op;
    // Fast paths for the common integer and string cases.
    VT ta = a.type(), tb = b.type();
    // The operands are copied into 64-bit integers, where the sum, difference or product of two
    // 32-bit values cannot overflow. The result type is picked afterwards.
    if ((ta == VT::Integer || ta == VT::Long) && (tb == VT::Integer || tb == VT::Long)) {
        int64_t x = a.intValue(), y = b.intValue();
        bool wide = ta == VT::Long || tb == VT::Long;
        // Takes the narrowest type allowed. Integer 32767 + 1 gives Long 32768, and Long
        // 2147483647 + 1 gives Double 2147483648. Once either operand is a Long the result never
        // shrinks back to Integer, so Long 1 + 1 stays Long.
        auto intOut = [&](int64_t v) __attribute__((always_inline)) {
            if (!wide && v >= -32768 && v <= 32767) out = Variant::integer(int16_t(v));
            else if (v >= INT32_MIN && v <= INT32_MAX) out = Variant::lng(int32_t(v));
            else out = Variant::dbl(double(v));
        };
        switch (op) {
        case BinOp::Add: intOut(x + y); return true;
        case BinOp::Sub: intOut(x - y); return true;
        case BinOp::Mul: intOut(x * y); return true;
        case BinOp::Eq: out = Variant::boolean(x == y); return true;
        case BinOp::Ne: out = Variant::boolean(x != y); return true;
        case BinOp::Lt: out = Variant::boolean(x < y); return true;
        case BinOp::Le: out = Variant::boolean(x <= y); return true;
        case BinOp::Gt: out = Variant::boolean(x > y); return true;
        case BinOp::Ge: out = Variant::boolean(x >= y); return true;
        case BinOp::Mod: if (y) { intOut(x % y); return true; } break;
        case BinOp::IntDiv: if (y) { intOut(x / y); return true; } break;
        default: break;
        }
    }
    if (op == BinOp::Concat && ta == VT::String && tb == VT::String) {
        // The combined length is known before joining, so an oversized result is refused without
        // allocating it.
        if (!checkString(a.str().size() + b.str().size()))
            return false;
        std::u16string joined;
        joined.reserve(a.str().size() + b.str().size());
        joined += a.str();
        joined += b.str();
        out = Variant::string(std::move(joined));
        return true;
    }
    // A literal operand makes a compared string or number take its type.
    if (op >= BinOp::Eq && op <= BinOp::Ge && e->literalLeft != e->literalRight) {
        Variant ca = a, cb = b;
        Variant& lit = e->literalLeft ? ca : cb;
        Variant& other = e->literalLeft ? cb : ca;
        if (other.isString() && lit.isNumeric() && !lit.isEmpty()) {
            double d;
            if (!parseNumber(other.str(), d))
                return raise(int32_t(RuntimeError::TypeMismatch));
            other = Variant::dbl(d);
        } else if (lit.isString() && other.isNumeric() && !other.isEmpty()) {
            std::u16string s;
            toStr(other, s);
            other = Variant::string(std::move(s));
        }
        ErrNo r = binaryOp(op, ca, cb, out);
        return r ? raise(r) : true;
    }
    ErrNo r = binaryOp(op, a, b, out);
    if (r)
        return raise(r);
    // For mixed types the length is known only after binaryOp has converted both sides, so the
    // check comes after the join.
    if (op == BinOp::Concat && out.isString() && !checkString(out.str().size()))
        return false;
    return true;
}

// Evaluates arguments left to right into `args`. `byRefFor` is the procedure about to be called,
// or null when everything goes by value. A ByRef parameter given a variable receives a reference
// to it, one given an array element uses a WriteBack, and any other expression is passed as a
// value.
bool Interpreter::evalArgs(Expr* call, std::vector<Variant>& args, Proc* byRefFor, std::vector<WriteBack>* writeBacks)
{
    args.clear();
    args.reserve(call->args.size());
    for (size_t i = 0; i < call->args.size(); ++i) {
        Expr* a = call->args[i];
        if (!a) {
            args.push_back(Variant::error(kMissingArg));
            continue;
        }
        bool byRef = byRefFor && i < byRefFor->params.size() && byRefFor->params[i].byRef;
        if (byRef && a->kind == Expr::Name) {
            Target t;
            // Looking the name up for writing declares an unknown variable first, so the callee
            // has a place to store its result. A name that is no variable falls through and is
            // evaluated.
            if (!locateTarget(a, true, t))
                return false;
            if (t.kind == Target::Var) {
                args.push_back(Variant::ref(t.var));
                continue;
            }
        }
        if (byRef && writeBacks && a->kind == Expr::Call && a->base->kind == Expr::Name) {
            // An array element goes in and comes back out: the callee works on a copy,
            // which is stored into the element after the call (the array may change meanwhile).
            Target t;
            if (!locateTarget(a->base, false, t))
                return false;
            if (t.kind == Target::Var && t.var->isArray()) {
                WriteBack wb;
                wb.var = t.var;
                // The subscripts are evaluated once, here, and kept for writeBack. Evaluating them
                // again after the call could pick another element or repeat side effects.
                if (!evalArgs(a, wb.idx, nullptr, nullptr))
                    return false;
                Variant copy = *t.var;
                Variant* elem;
                if (!indexArray(copy, wb.idx, elem))
                    return false;
                // The temporary lives on the heap so that its address stays the same when the
                // WriteBack is moved or the vector grows; the argument pushed next refers to it.
                wb.temp = std::make_unique<Variant>(*elem);
                args.push_back(Variant::ref(wb.temp.get()));
                writeBacks->push_back(std::move(wb));
                continue;
            }
        }
        Variant v;
        if (!eval(a, v))
            return false;
        args.push_back(std::move(v));
    }
    return true;
}

// Second half of passing an array element ByRef. The callee may have resized or replaced the
// array, so its shape and each subscript are checked again. An element that no longer exists is
// skipped without an error.
void Interpreter::writeBack(std::vector<WriteBack>& wbs)
{
    for (auto& wb : wbs) {
        if (!wb.var->isArray())
            continue;
        ArrayData& a = wb.var->mutableArr();
        if (wb.idx.size() != a.upper.size())
            continue;
        size_t offset = 0, scale = 1;
        bool inside = true;
        for (size_t d = 0; d < wb.idx.size() && inside; ++d) {
            int32_t i;
            inside = toLong(wb.idx[d].deref(), i) == 0 && i >= 0 && i <= a.upper[d];
            offset += size_t(inside ? i : 0) * scale;
            scale *= size_t(a.upper[d]) + 1;
        }
        if (inside)
            a.items[offset] = std::move(*wb.temp);
    }
    wbs.clear();
}

// Sets `elem` to the address of one item inside `arr`, valid only until that array changes. The
// first subscript varies fastest: with bounds (2, 3), element (1, 2) is at 1 * 1 + 2 * 3 = 7. The
// number of subscripts must match the dimensions exactly. mutableArr gives the array its own
// storage, so readers pass a copy.
bool Interpreter::indexArray(Variant& arr, std::vector<Variant>& idx, Variant*& elem)
{
    ArrayData& a = arr.mutableArr();
    if (idx.size() != a.upper.size())
        return raise(int32_t(RuntimeError::SubscriptOutOfRange));
    size_t offset = 0, scale = 1;
    for (size_t d = 0; d < idx.size(); ++d) {
        Variant iv = idx[d].deref();
        if (iv.isObject() && !valueOf(iv))
            return false;
        int32_t i;
        if (ErrNo r = toLong(iv, i))
            return raise(r);
        if (i < 0 || i > a.upper[d])
            return raise(int32_t(RuntimeError::SubscriptOutOfRange));
        offset += size_t(i) * scale;
        scale *= size_t(a.upper[d]) + 1;
    }
    elem = &a.items[offset];
    return true;
}

// Runs a call, or an index that is written like one. A null `out` means a statement whose result
// is dropped; the result then goes to a scratch value, and things that make no sense as a
// statement raise an error. The shape of the callee decides the path: a name, a member, or any
// other expression whose value is indexed or invoked.
bool Interpreter::evalCall(Expr* e, Variant* out)
{
    Variant scratch;
    Variant& res = out ? *out : scratch;
    ArgList argList(*this);
    std::vector<Variant>& args = argList.v;
    if (e->kind == Expr::Member) {
        Variant base;
        if (!eval(e->base, base))
            return false;
        return memberGet(base, e, e->key, memberLabel(e), args, res);
    }
    Expr* callee = e->kind == Expr::Call ? e->base : e;
    bool hasArgs = e->kind == Expr::Call;
    if (callee->kind == Expr::Name) {
        // Inside a function its name is the result; with arguments it is a recursive call.
        if (hasArgs && callee->where == Where::Local && m_frame->proc && callee->index == m_frame->proc->resultSlot) {
            Proc* self = m_frame->proc;
            std::vector<WriteBack> wbs;
            if (!evalArgs(e, args, self, &wbs))
                return false;
            bool ok = callProc(self, m_frame->me, args, &res);
            // Runs even when the call failed, so changes the callee made to an element before the
            // error are kept, just as they are for a plain ByRef variable.
            writeBack(wbs);
            return ok;
        }
        Target t;
        if (!locateTarget(callee, false, t))
            return false;
        switch (t.kind) {
        case Target::ProcT: {
            std::vector<WriteBack> wbs;
            if (hasArgs && !evalArgs(e, args, t.proc, &wbs))
                return false;
            bool ok = callProc(t.proc, nullptr, args, &res);
            writeBack(wbs);
            return ok;
        }
        case Target::BuiltinT: {
            const Builtin& b = builtinAt(t.builtin);
            if (hasArgs && !evalArgs(e, args, nullptr))
                return false;
            if (int(args.size()) < b.minArgs || int(args.size()) > b.maxArgs)
                return raise(int32_t(RuntimeError::WrongArgCount), callee->spelled);
            // Most builtins expect plain values, so objects are first replaced by their default
            // value. Those marked rawArgs receive the object itself.
            if (!b.rawArgs)
                for (auto& a : args)
                    if (a.isObject() && !valueOf(a))
                        return false;
            res = Variant();
            return b.fn(*this, args, res);
        }
        case Target::HostMember:
            if (hasArgs && !evalArgs(e, args, nullptr))
                return false;
            return callObject(t.obj, callee->key, callee->spelled, args, res);
        case Target::ClassMemberT: {
            ClassDef* cls = m_frame->me ? m_frame->me->cls() : nullptr;
            Proc* byRef = nullptr;
            if (cls) {
                auto it = cls->members.find(callee->key);
                // The called procedure is needed before the arguments are evaluated, because its
                // parameters say which ones go ByRef. For a field the pointer stays null and all
                // arguments are passed as values.
                if (it != cls->members.end())
                    byRef = it->second.method ? it->second.method : it->second.get;
            }
            std::vector<WriteBack> wbs;
            if (hasArgs && !evalArgs(e, args, byRef, &wbs))
                return false;
            bool ok = classInvoke(m_frame->me, callee->key, callee->spelled, args, &res, false);
            writeBack(wbs);
            return ok;
        }
        case Target::Missing:
            return raise(int32_t(RuntimeError::TypeMismatch), callee->spelled);
        case Target::Var: {
            if (hasArgs && !evalArgs(e, args, nullptr))
                return false;
            Variant& v = *t.var;
            if (v.isArray()) {
                // An array without subscripts is a value in an expression, but as a statement of
                // its own it is a type mismatch.
                if (!hasArgs)
                    return out ? (res = v, true) : raise(int32_t(RuntimeError::TypeMismatch), callee->spelled);
                Variant* elem;
                Variant copy = v; // indexing must not unshare the variable for a read
                if (!indexArray(copy, args, elem))
                    return false;
                res = *elem;
                return true;
            }
            if (v.isObject()) {
                if (!v.obj())
                    return raise(int32_t(RuntimeError::ObjectNotSet), callee->spelled);
                if (!out && !hasArgs)
                    return raise(int32_t(RuntimeError::TypeMismatch), callee->spelled);
                // The copy holds a reference to the object, since the member being run may assign
                // something else to the variable. The empty key asks for the default member, so
                // d("x") becomes a default member call with one argument.
                Variant obj = v;
                return memberGet(obj, e, "", "", args, res);
            }
            if (!hasArgs || args.empty()) {
                if (!out)
                    return raise(int32_t(RuntimeError::TypeMismatch), callee->spelled);
                res = v;
                return true;
            }
            return raise(int32_t(RuntimeError::TypeMismatch), callee->spelled);
        }
        }
        return false;
    }
    if (callee->kind == Expr::Member) {
        Variant base;
        if (!eval(callee->base, base))
            return false;
        Proc* byRef = nullptr;
        // Only instances of script classes have parameter declarations to consult. With a host
        // object byRef stays null and the arguments go by value.
        if (base.isObject())
            if (auto* ci = dynamic_cast<ClassInstance*>(base.obj()); ci && ci->interpreter()) {
                auto it = ci->cls()->members.find(callee->key);
                if (it != ci->cls()->members.end())
                    byRef = it->second.method ? it->second.method : it->second.get;
            }
        std::vector<WriteBack> wbs;
        if (!evalArgs(e, args, byRef, &wbs))
            return false;
        bool ok = memberGet(base, callee, callee->key, memberLabel(callee), args, res);
        writeBack(wbs);
        return ok;
    }
    Variant v;
    if (!eval(callee, v))
        return false;
    if (!evalArgs(e, args, nullptr))
        return false;
    if (v.isArray()) {
        Variant* elem;
        if (!indexArray(v, args, elem))
            return false;
        res = *elem;
        return true;
    }
    if (v.isObject())
        return memberGet(v, e, "", "", args, res);
    return raise(int32_t(RuntimeError::TypeMismatch));
}

// Reads or calls a member on an already evaluated base. Script classes go to classInvoke as an
// outside access, so private members are not found, even when the base is Me. Other objects go
// through callObject.
bool Interpreter::memberGet(Variant& objv, Expr* e, const std::string& key, const std::string& spelled, std::vector<Variant>& args, Variant& out)
{
    (void)e;
    Variant& o = objv.deref();
    if (!o.isObject() || !o.obj())
        return raise(int32_t(RuntimeError::ObjectRequired), e && e->base && e->base->kind == Expr::Name ? e->base->spelled : spelled);
    if (auto* ci = dynamic_cast<ClassInstance*>(o.obj()))
        return classInvoke(ci, key, spelled, args, &out, true);
    out = Variant();
    return callObject(o.obj(), key, spelled, args, out);
}

// Counterpart of memberGet for assignments. `isSet` tells Set from a plain assignment and is
// passed along, since a class property can have a separate procedure for each.
bool Interpreter::memberSet(Variant& objv, const std::string& key, const std::string& spelled, std::vector<Variant>& args, Variant value, bool isSet)
{
    Variant& o = objv.deref();
    if (!o.isObject() || !o.obj())
        return raise(int32_t(RuntimeError::ObjectRequired), spelled);
    if (auto* ci = dynamic_cast<ClassInstance*>(o.obj()))
        return classAssign(ci, key, spelled, args, std::move(value), isSet, true);
    Ref<Object> keep(o.obj());
    for (auto& a : args)
        if (a.isRef())
            a = Variant(a.deref());
    // Remembered because assigning to a host object can end the current generation, after which
    // the calling frame must not continue.
    uint32_t gen = m_generation;
    CallStatus st = keep->assign(key, args, value, isSet);
    if (gen != m_generation && m_frame && m_frame->generation != m_generation)
        return abandon();
    if (!st)
        return raiseFrom(st, spelled);
    return true;
}

// Looks a member up in the class and reads the field, runs the method or runs the property's
// getter. An empty key selects the default member. `fromOutside` is false when a class's own code
// uses a bare member name, and only then are private members found. A detached instance has no
// interpreter and is refused at the top.
bool Interpreter::classInvoke(ClassInstance* obj, const std::string& keyIn, const std::string& spelled, std::vector<Variant>& args, Variant* out, bool fromOutside)
{
    if (!obj || !obj->interpreter())
        return raise(int32_t(RuntimeError::ObjectRequired), spelled);
    Ref<Object> keep(obj);
    ClassDef* cls = obj->cls();
    const std::string& key = keyIn.empty() ? cls->defaultMember : keyIn;
    auto it = cls->members.find(key);
    if (key.empty() || it == cls->members.end() || (fromOutside && !it->second.isPublic))
        return raise(int32_t(RuntimeError::NoSuchMember), spelled);
    ClassMember& m = it->second;
    Variant scratch;
    Variant& res = out ? *out : scratch;
    switch (m.kind) {
    case ClassMember::Field: {
        Variant& f = obj->fields()[size_t(m.field)];
        // Arguments on a field are not passed to the field itself: they index an array it holds,
        // or go to the default member of an object it holds. For obj.items(2), where items holds
        // an array, the result is the third element of a one-dimensional array.
        if (args.empty()) {
            res = f;
            return true;
        }
        if (f.isArray()) {
            Variant copy = f;
            Variant* elem;
            if (!indexArray(copy, args, elem))
                return false;
            res = *elem;
            return true;
        }
        if (f.isObject()) {
            Variant o = f;
            return memberGet(o, nullptr, "", "", args, res);
        }
        return raise(int32_t(RuntimeError::TypeMismatch), spelled);
    }
    case ClassMember::Method:
        return callProc(m.method, obj, args, &res);
    case ClassMember::Property:
        if (!m.get)
            return raise(int32_t(RuntimeError::WrongArgCount), spelled);
        return callProc(m.get, obj, args, &res);
    }
    return false;
}

// Stores into a field or runs a property procedure, with the same lookup and visibility rules as
// classInvoke. A method cannot be assigned to.
bool Interpreter::classAssign(ClassInstance* obj, const std::string& keyIn, const std::string& spelled, std::vector<Variant>& args, Variant value, bool isSet, bool fromOutside)
{
    if (!obj || !obj->interpreter())
        return raise(int32_t(RuntimeError::ObjectRequired), spelled);
    Ref<Object> keep(obj);
    ClassDef* cls = obj->cls();
    const std::string& key = keyIn.empty() ? cls->defaultMember : keyIn;
    auto it = cls->members.find(key);
    if (key.empty() || it == cls->members.end() || (fromOutside && !it->second.isPublic))
        return raise(int32_t(RuntimeError::NoSuchMember), spelled);
    ClassMember& m = it->second;
    switch (m.kind) {
    case ClassMember::Field: {
        Variant& f = obj->fields()[size_t(m.field)];
        if (args.empty()) {
            f = std::move(value);
            return true;
        }
        if (!f.isArray())
            return raise(int32_t(RuntimeError::TypeMismatch), spelled);
        Variant* elem;
        // Indexing works on the field itself and not on a copy as in a read, because the element
        // found must be the stored one.
        if (!indexArray(f, args, elem))
            return false;
        *elem = std::move(value);
        return true;
    }
    case ClassMember::Method:
        return raise(int32_t(RuntimeError::IllegalAssignment), spelled);
    case ClassMember::Property: {
        Proc* p = isSet ? m.set : m.let;
        if (!p)
            return raise(int32_t(isSet || !m.set ? RuntimeError::WrongArgCount : RuntimeError::WrongArgCount), spelled);
        // The new value is passed as the last argument after any subscripts, so obj.Item(3) = 9
        // calls the property procedure with (3, 9). It must therefore declare one parameter more
        // than there are subscripts, or callProc rejects the call.
        std::vector<Variant> all;
        all.reserve(args.size() + 1);
        for (auto& a : args)
            all.push_back(a);
        all.push_back(std::move(value));
        return callProc(p, obj, all, nullptr);
    }
    }
    return false;
}

// ---- assignment ----

bool Interpreter::assign(Expr* target, Variant value, bool isSet)
{
    if (isSet && !value.isObject())
        return raise(int32_t(RuntimeError::ObjectRequired));
    std::vector<Variant> args;
    switch (target->kind) {
    case Expr::Name: {
        if (target->where == Where::Local) {
            // Writing through deref makes an assignment to a ByRef parameter reach the caller's
            // variable.
            m_frame->locals[target->index].deref() = std::move(value);
            return true;
        }
        Target t;
        if (!locateTarget(target, true, t))
            return false;
        switch (t.kind) {
        case Target::Var: *t.var = std::move(value); return true;
        case Target::HostMember: {
            Variant o = Variant::object(t.obj);
            return memberSet(o, target->key, target->spelled, args, std::move(value), isSet);
        }
        case Target::ClassMemberT:
            return classAssign(m_frame->me, target->key, target->spelled, args, std::move(value), isSet, false);
        default:
            return raise(int32_t(RuntimeError::IllegalAssignment), target->spelled);
        }
    }
    case Expr::Member: {
        Variant base;
        if (!eval(target->base, base))
            return false;
        return memberSet(base, target->key, memberLabel(target), args, std::move(value), isSet);
    }
    case Expr::Call: {
        Expr* callee = target->base;
        if (callee->kind == Expr::Name) {
            Target t;
            if (!locateTarget(callee, true, t))
                return false;
            if (!evalArgs(target, args, nullptr))
                return false;
            switch (t.kind) {
            case Target::Var: {
                Variant& v = *t.var;
                // The element is written inside the variable's own array. If the variable holds an
                // object, the assignment goes to its default member instead, with the subscripts
                // as arguments.
                if (v.isArray()) {
                    Variant* elem;
                    if (!indexArray(v, args, elem))
                        return false;
                    *elem = std::move(value);
                    return true;
                }
                if (v.isObject()) {
                    Variant o = v;
                    return memberSet(o, "", callee->spelled, args, std::move(value), isSet);
                }
                return raise(int32_t(RuntimeError::TypeMismatch), callee->spelled);
            }
            case Target::HostMember: {
                Variant o = Variant::object(t.obj);
                return memberSet(o, callee->key, callee->spelled, args, std::move(value), isSet);
            }
            case Target::ClassMemberT:
                return classAssign(m_frame->me, callee->key, callee->spelled, args, std::move(value), isSet, false);
            case Target::Missing:
                return raise(int32_t(RuntimeError::TypeMismatch), callee->spelled);
            default:
                return raise(int32_t(RuntimeError::IllegalAssignment), callee->spelled);
            }
        }
        if (callee->kind == Expr::Member) {
            Variant base;
            if (!eval(callee->base, base))
                return false;
            if (!evalArgs(target, args, nullptr))
                return false;
            return memberSet(base, callee->key, callee->spelled, args, std::move(value), isSet);
        }
        // Here `v` is a value and not the place it came from, so only an object can carry the
        // assignment further. In a(1)(2) = x, the element a(1) must hold an object.
        Variant v;
        if (!eval(callee, v) || !evalArgs(target, args, nullptr))
            return false;
        if (v.isObject())
            return memberSet(v, "", "", args, std::move(value), isSet);
        return raise(int32_t(RuntimeError::TypeMismatch));
    }
    default:
        return raise(int32_t(RuntimeError::IllegalAssignment));
    }
}

// ---- procedures and objects ----

bool Interpreter::callProc(Proc* p, ClassInstance* me, std::vector<Variant>& args, Variant* result)
{
    if (args.size() != p->params.size())
        return raise(int32_t(RuntimeError::WrongArgCount), p->spelled);
    // Two separate limits apply, because a few deeply nested native calls can use up the stack
    // long before the call count is reached.
    if (m_depth >= limits.maxCallDepth || stackExhausted())
        return raise(int32_t(RuntimeError::OutOfStack));
    if (!tick())
        return false;
    // The body may drop the last reference to its own instance. This one keeps it alive until the
    // local slots have been released too, as they are declared later and so destroyed earlier.
    Ref<Object> keep(me);
    // Small frames live on the native stack (only their used slots are
    // constructed); big ones on the heap.
    constexpr int kInline = 12;
    alignas(Variant) unsigned char inlineBuf[sizeof(Variant) * kInline];
    std::vector<Variant> heapLocals;
    Variant* locals;
    // The inline buffer is raw memory, so its variants must be destroyed by hand. This guard does
    // so on each way out of the function. `n` stays zero until all slots are constructed, and for
    // heap frames it never changes, so nothing unconstructed is touched.
    struct InlineSlots {
        Variant* v = nullptr;
        int n = 0;
        ~InlineSlots()
        {
            for (int i = 0; i < n; ++i)
                v[i].~Variant();
        }
    } inlineSlots;
    // Up to 12 locals use the inline buffer; a procedure with 13 gets a heap vector.
    if (p->numLocals > kInline) {
        heapLocals.resize(size_t(p->numLocals));
        locals = heapLocals.data();
    } else {
        locals = reinterpret_cast<Variant*>(inlineBuf);
        for (int i = 0; i < p->numLocals; ++i)
            new (&locals[i]) Variant();
        inlineSlots.v = locals;
        inlineSlots.n = p->numLocals;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        // Parameters take the first slots. A reference is kept only if the parameter is ByRef; a
        // ByVal parameter given a reference gets a copy, so its changes stay local.
        if (p->params[i].byRef && args[i].isRef())
            locals[i] = args[i];
        else
            locals[i] = Variant(args[i].deref());
    }
    for (auto& [slot, v] : p->constSlots)
        locals[slot] = v;
    Frame f;
    f.proc = p;
    f.locals = locals;
    f.me = me;
    f.explicitVars = p->explicitVars;
    // The generation the frame was started in. tick and the checks after host calls compare it
    // with the current one to notice that the run this frame belongs to is over.
    f.generation = m_generation;
    Frame* prev = m_frame;
    m_frame = &f;
    ++m_depth;
    bool ok = true;
    // The bounds are read straight from the literal nodes without evaluating them. A failure is
    // noted in `ok` instead of returning at once, so that the depth and frame pointer are restored
    // below.
    for (auto& [dim, slot] : p->arrayDims) {
        std::vector<int32_t> upper;
        for (Expr* b : dim->bounds)
            upper.push_back(int32_t(b->value.intValue()));
        if (!newArray(upper, true, locals[slot])) {
            ok = false;
            break;
        }
    }
    Flow fl = ok ? execBlock(p->body) : Flow::Error;
    // Restored before the outcome is looked at, on errors as well. Otherwise m_frame would point
    // to a frame on a stack that has been left.
    --m_depth;
    m_frame = prev;
    if (fl == Flow::Error)
        return false;
    // The result is moved, not copied, because the local slots end with this call. A procedure
    // without a result slot yields an empty value.
    if (result) {
        if (p->resultSlot >= 0)
            *result = std::move(locals[p->resultSlot].deref());
        else
            *result = Variant();
    }
    return true;
}

// Builds the name used in error messages: Foo.Bar when the base is a plain name, and just Bar for
// longer chains such as a.b.Bar's inner parts.
std::string Interpreter::memberLabel(Expr* member)
{
    if (member->base && member->base->kind == Expr::Name)
        return member->base->spelled + "." + member->spelled;
    return member->spelled;
}

// Creates an instance, sizes its fixed array fields and then runs its initializer, which can
// therefore use those arrays. Script classes are searched first, so a script that defines its own
// class called regexp gets that one and not the built-in object.
bool Interpreter::newInstance(const std::string& key, const std::string& spelled, Variant& out)
{
    auto it = m_classes.find(key);
    if (it == m_classes.end()) {
        if (key == "regexp") {
            out = Variant::object(makeRegExp(*this));
            return true;
        }
        return raise(int32_t(RuntimeError::ClassNotDefined), spelled);
    }
    ClassDef* cls = it->second;
    auto* inst = new ClassInstance(this, cls);
    inst->setGeneration(m_generation);
    // From here `out` owns the instance and keeps it alive while the initializer runs. Clearing
    // `out` on failure gives that reference up, so the caller never receives a half-built object.
    out = Variant::object(inst);
    for (size_t i = 0; i < cls->fieldArrays.size(); ++i) {
        std::vector<int32_t> upper;
        for (Expr* b : cls->fieldArrays[i]->bounds)
            upper.push_back(int32_t(b->value.intValue()));
        if (!newArray(upper, true, inst->fields()[size_t(cls->fieldArraySlots[i])])) {
            out = Variant();
            return false;
        }
    }
    if (cls->initialize) {
        std::vector<Variant> none;
        if (!callProc(cls->initialize, inst, none, nullptr)) {
            out = Variant();
            return false;
        }
    }
    return true;
}

// Runs a class's terminate procedure from within a release, which can happen at almost any point,
// even while an error is unwinding. The error state is therefore saved and put back, and a failure
// inside the procedure is dropped.
void Interpreter::runTerminate(ClassInstance* obj)
{
    ErrState saved = err;
    bool savedPending = pending, savedUncatchable = uncatchable;
    // Must be cleared for the duration: raiseFrom keeps an error that is already pending, so a new
    // failure in the procedure would be mistaken for the old one.
    pending = false;
    std::vector<Variant> none;
    Frame top;
    top.generation = m_generation;
    Frame* prev = m_frame;
    if (!m_frame)
        m_frame = &top;
    ignoreFailure(callProc(obj->cls()->terminate, obj, none, nullptr));
    m_frame = prev;
    err = saved;
    pending = savedPending;
    uncatchable = savedUncatchable;
}

// Private members are reported as absent, matching what classInvoke allows from outside. A
// detached instance has no members at all.
bool ClassInstance::hasMember(std::string_view key) const
{
    if (!m_in)
        return false;
    auto it = m_cls->members.find(std::string(key));
    return it != m_cls->members.end() && it->second.isPublic;
}

// Entry point for callers that treat the instance as a plain object. The interpreter's error is
// turned into a status, and `pending` is cleared because the caller now has the error and decides
// what to do with it.
CallStatus ClassInstance::invoke(std::string_view key, std::vector<Variant>& args, Variant& result)
{
    if (!m_in)
        return CallStatus::fail(int32_t(RuntimeError::NoSuchMember));
    if (!m_in->classInvoke(this, std::string(key), std::string(key), args, &result, true)) {
        m_in->pending = false;
        return CallStatus::fail(m_in->err.number, toUtf8(m_in->err.description));
    }
    return CallStatus::ok();
}

CallStatus ClassInstance::assign(std::string_view key, std::vector<Variant>& args, const Variant& value, bool isSet)
{
    if (!m_in)
        return CallStatus::fail(int32_t(RuntimeError::NoSuchMember));
    if (!m_in->classAssign(this, std::string(key), std::string(key), args, value, isSet, true)) {
        m_in->pending = false;
        return CallStatus::fail(m_in->err.number, toUtf8(m_in->err.description));
    }
    return CallStatus::ok();
}

// Called when the last reference is gone. Class_Terminate runs only if the interpreter is alive
// and the instance belongs to the current generation; otherwise the object is simply deleted.
void ClassInstance::finalRelease()
{
    if (m_in && !m_in->m_dying && m_cls->terminate && m_generation == m_in->m_generation) {
        // The count is raised to one because running the procedure takes and drops references to
        // this object. From zero, dropping them would reach zero again and enter this function a
        // second time. If nothing kept Me, the decrement below brings it from 1 to 0 and the
        // object is deleted.
        m_refs = 1;
        m_in->runTerminate(this);
        if (--m_refs > 0)
            return; // Class_Terminate stored Me somewhere
    }
    delete this;
}

} // namespace vbs
