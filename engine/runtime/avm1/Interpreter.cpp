// The interpreter loop of the ActionScript 1/2 machine. Records are decoded
// lazily per byte offset (Program::at); the dispatch switch is generated from
// the opcode table's names, so an action missing here fails to compile
// rather than being silently skipped.

#include "base/Utf8.h"
#include "runtime/DisplayObject.h"
#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/ClipOps.h"
#include "runtime/avm1/Vm.h"
#include "runtime/avm1/Activation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace rt::avm1 {

using swf::avm1::Action;
using swf::avm1::Op;
using swf::avm1::PushValue;

const Action* Program::at(uint32_t offset)
{
    if (offset >= bytes.size())
        return nullptr;
    if (indexAt.empty())
        indexAt.assign(bytes.size(), -1);
    int32_t i = indexAt[offset];
    if (i >= 0)
        return &actions[size_t(i)];
    if (i == -2)
        return nullptr;
    auto a = swf::avm1::decodeAction(bytes, offset);
    if (!a) {
        error = a.error().describe();
        indexAt[offset] = -2;
        return nullptr;
    }
    if (swfVersion < 6) {
        // Texts of SWF 5 and older movies are in the Latin-1 code page.
        for (auto& s : a->pool)
            s = latin1ToUtf8(s);
        for (auto& v : a->values)
            v.string = latin1ToUtf8(v.string);
        a->text = latin1ToUtf8(a->text);
        a->text2 = latin1ToUtf8(a->text2);
        for (auto& p : a->params)
            p.name = latin1ToUtf8(p.name);
    }
    actions.push_back(std::move(*a));
    indexAt[offset] = int32_t(actions.size() - 1);
    return &actions.back();
}

namespace {

// A super reference. Its members are those of the prototype after `home`
// (the object the running method was found on, or the prototype of the
// object it was called on); calling it runs the constructor `home` names.
// A home that is a clip or no object at all leaves super empty.
class SuperObject : public Object {
public:
    SuperObject(Object* home, Value t, bool ci)
        : Object(usable(home) ? home->proto() : nullptr, ci, Kind::Other), homeObj(usable(home) ? home : nullptr), thisv(std::move(t))
    {
        Object* self = thisv.asObject();
        followsThis = homeObj && self && self->proto() == homeObj;
    }
    static bool usable(Object* home) { return home && home->kind() != Kind::Clip && home->kind() != Kind::Button && home->kind() != Kind::TextField; }
    // A super whose home is this's own prototype keeps following it: a
    // method that sets this.__proto__ and then calls super() reaches the
    // constructor the new prototype names.
    void refresh()
    {
        Object* self = thisv.asObject();
        if (!followsThis || !self || self->proto() == homeObj)
            return;
        Object* home = self->proto();
        homeObj = usable(home) ? home : nullptr;
        setProto(homeObj ? homeObj->proto() : nullptr);
    }
    // The super object a value holds, if any (the kind rules most values out cheaply).
    static SuperObject* of(const Value& v)
    {
        Object* o = v.asObject();
        return o && o->kind() == Kind::Other ? dynamic_cast<SuperObject*>(o) : nullptr;
    }
    // super.__proto__ reads through super like any other member.
    Value protoValue() override
    {
        Object* p = proto() ? proto()->proto() : nullptr;
        return p ? Value(p) : Value();
    }
    Value selfValue() override { return thisv; }
    Object* homeObj;
    Value thisv;
    bool followsThis = false;
};

// Try/catch/finally bookkeeping of one frame.
struct Handler {
    uint32_t tryEnd, catchEnd, finallyEnd;
    bool hasCatch, hasFinally;
    const Action* action;
    size_t stackSize = 0; // a caught throw drops what the try block pushed
    enum State { InTry, InCatch, InFinally } state = InTry;
    // What to resume after the finally block.
    enum Pending { None, Throw, Return } pending = None;
    Value pendingValue;
};

struct WithBlock {
    uint32_t end;
    std::shared_ptr<Scope> saved;
};

bool isPathName(std::string_view n)
{
    for (char c : n)
        if (c == '/' || c == ':' || c == '.')
            return true;
    return false;
}

} // namespace

// The interpreter's state for one Frame; methods are the bigger action families.
struct Interp {
    Vm& vm;
    Vm::Frame& f;
    std::vector<Value> stack;
    std::vector<Handler> handlers;
    std::vector<WithBlock> withs;

    Interp(Vm& v, Vm::Frame& fr) : vm(v), f(fr) { stack.reserve(32); }

    Value pop()
    {
        if (stack.empty())
            return Value();
        Value v = std::move(stack.back());
        stack.pop_back();
        return v;
    }
    void push(Value v) { stack.push_back(std::move(v)); }

    // Function bodies follow SWF 5 rules even in SWF 4 movies.
    int version() const
    {
        if (f.versionOverride)
            return f.versionOverride;
        return f.isFunction ? std::max(5, f.program->swfVersion) : f.program->swfVersion;
    }

    // The timeline the actions work on: the current target, or after a
    // tellTarget that named no clip, the root of the timeline the code runs on.
    Object* cur()
    {
        // A removed target leaves the clip the code runs on, else the root.
        if (f.target && clipIsDead(f.target) && f.originalTarget) {
            if (!clipIsDead(f.originalTarget))
                return f.originalTarget;
            Object* root = vm.resolveTarget(nullptr, "_root");
            return root ? root : f.target;
        }
        if (f.target)
            return f.target;
        // Code of a removed clip has no timeline left to fall back on.
        if (!f.originalTarget || clipIsDead(f.originalTarget))
            return nullptr;
        Object* r = vm.resolveTarget(f.originalTarget, "_root");
        return r ? r : f.originalTarget;
    }

    // Register `i`: a DefineFunction2 body has its own registers; every other
    // index (and all four of timeline code and DefineFunction bodies) is one
    // of the machine's four shared registers. nullptr past those.
    Value* reg(size_t i)
    {
        if (i < f.registers.size())
            return &f.registers[i];
        return i < Vm::kGlobalRegisters ? &vm.m_registers[i] : nullptr;
    }

    // The variable-holding object that `name` alone refers to in this frame,
    // for the special names every scope sees.
    bool specialVariable(std::string_view name, Value& out)
    {
        auto eq = [&](const char* s) { return vm.caseInsensitive() ? strcasecmp(std::string(name).c_str(), s) == 0 : name == s; };
        if (name.empty())
            return false;
        if (name[0] == '_') {
            if (eq("_root")) {
                out = Value(vm.resolveTarget(cur(), "_root"));
                return true;
            }
            if (eq("_global")) {
                if (version() < 6)
                    return false;
                out = Value(vm.global());
                return true;
            }
            if (eq("_parent") || eq("_level0") || (name.size() > 6 && name.substr(0, 6) == "_level")) {
                Object* t = vm.resolveTarget(cur(), std::string(name));
                if (!t)
                    return eq("_parent") ? (out = Value(), true) : false;
                out = Value(t);
                return true;
            }
        }
        if (eq("this")) {
            // Functions keep their this in a local; one that suppressed or
            // preloaded it sees the timeline here, from SWF 6 on.
            // Timeline code keeps the clip it runs on as its this under a
            // tellTarget.
            if (f.isFunction && version() < 6)
                out = Value();
            else if (!f.isFunction && f.originalTarget && f.target != f.originalTarget)
                out = Value(f.originalTarget);
            else
                out = Value(cur());
            return true;
        }
        return false;
    }

    // The object of a scope: a removed clip there stands for the clip now
    // at its path, else for the root.
    Object* scopeObject(Scope* s)
    {
        Object* o = s->object;
        if (!o || o->kind() < Kind::Clip || o->kind() > Kind::TextField || o->clip())
            return o;
        Object* l = vm.liveObject(o);
        if (l->clip())
            return l;
        if (!f.isFunction && f.originalTarget && f.originalTarget != o && !clipIsDead(f.originalTarget))
            return f.originalTarget;
        Object* root = vm.resolveTarget(nullptr, "_root");
        return root ? root : o;
    }

    // The clip a target operand names: a clip object itself, otherwise the
    // path its text gives (other objects through their toString); the empty
    // text is the current target when `emptyIsCurrent`.
    Object* targetOf(const Value& t, bool emptyIsCurrent = true)
    {
        if (Object* o = t.asObject(); o && o->kind() >= Kind::Clip && o->kind() <= Kind::TextField)
            return o;
        std::string path = vm.toString(t);
        if (path.empty())
            return emptyIsCurrent ? f.target : nullptr;
        return targetAt(path);
    }

    // A frame operand: numbers stay numbers, objects give their text.
    Value frameValue(const Value& v) { return v.isObject() ? Value(vm.toString(v)) : v; }


    // The scope object a plain name was found on (for the this of CallFunction).
    Object* lastHolder = nullptr;

    // A Flash 4 name with a colon: the target before the last one and the
    // variable after it. False for other names; `t` null when no target.
    bool swf4VariablePath(const std::string& name, Object*& t, std::string& var)
    {
        size_t colon = name.rfind(':');
        if (colon == std::string::npos)
            return false;
        t = colon ? vm.resolveTargetSwf4(cur(), name.substr(0, colon)) : nullptr;
        var = name.substr(colon + 1);
        return true;
    }

    Value getVariable(const std::string& name)
    {
        Value out;
        lastHolder = nullptr;
        // Flash 4 code has no dot paths: "a.b" is one name.
        bool swf4 = version() < 5;
        if (swf4) {
            Object* t = nullptr;
            std::string var;
            if (swf4VariablePath(name, t, var)) {
                lastHolder = t;
                return t ? vm.get(t, var) : Value();
            }
        }
        if (!swf4 && isPathName(name) && name.find('/') == std::string::npos && name.find(':') == std::string::npos &&
            name.front() != '.' && name.back() != '.') {
            // "a.b.c": each scope in turn tries the whole path; one where a
            // step is missing or not an object passes to the next.
            std::vector<std::string> segs;
            size_t st = 0;
            while (st <= name.size()) {
                size_t d = name.find('.', st);
                segs.push_back(name.substr(st, d == std::string::npos ? std::string::npos : d - st));
                if (d == std::string::npos)
                    break;
                st = d + 1;
            }
            bool special = false;
            for (Scope* s = f.scope.get(); s; s = s->parent.get()) {
                Object* so = scopeObject(s);
                if (!so)
                    continue;
                Value cur;
                if (!vm.pathStep(so, segs[0], cur)) {
                    if (!special && specialVariable(segs[0], cur))
                        special = true;
                    else
                        continue;
                }
                bool ok = true;
                Object* holder = so;
                for (size_t k = 1; k < segs.size() && ok; ++k) {
                    holder = cur.asObject();
                    bool last = k + 1 == segs.size();
                    if (!holder || !(last ? vm.getIfPresent(holder, segs[k], cur) : vm.pathStep(holder, segs[k], cur)))
                        ok = false;
                }
                if (ok) {
                    lastHolder = holder;
                    return cur;
                }
                if (vm.throwing() || vm.aborting())
                    return Value();
            }
            return Value();
        }
        if (!swf4 && isPathName(name)) {
            // "/a/b:c", "a:c": a target, then a variable of it.
            // The variable is the name after the last colon or dot.
            size_t cut = name.find_last_of(":.");
            if (cut != std::string::npos && cut + 1 <= name.size()) {
                std::string path = name.substr(0, cut), var = name.substr(cut + 1);
                Object* t = resolvePath(path);
                if (t) {
                    // "a/b:" and "a.b." name no variable.
                    if (var.empty())
                        return Value();
                    lastHolder = t;
                    return vm.get(t, var);
                }
                return Value();
            }
            // A slash path names a clip; when none answers, a variable of
            // that very name may.
            if (Object* t = vm.resolveTarget(cur(), name))
                return Value(t);
        }
        for (Scope* s = f.scope.get(); s; s = s->parent.get()) {
            // SWF 4 code sees timeline variables only: NaN and the other globals
            // are undefined to it.
            if (version() < 5 && s->object == vm.global())
                continue;
            Object* so = scopeObject(s);
            if (so && vm.getIfPresent(so, name, out)) {
                lastHolder = so;
                return out;
            }
            if (vm.throwing() || vm.aborting())
                return Value();
        }
        if (specialVariable(name, out))
            return out;
        return Value();
    }

    // The clip a target path names from the current target (tellTarget,
    // getProperty and the other actions that take a target).
    Object* targetAt(const std::string& path)
    {
        return version() < 5 ? vm.resolveTargetSwf4(cur(), path) : vm.resolveTarget(cur(), path);
    }

    // A target given as a path: the first segment as a variable of the scope
    // chain (or a special name), the rest as members; slash paths from the target.
    Object* resolvePath(const std::string& path)
    {
        Object* base = cur();
        // From the current target first (children before variables), then
        // a dotted path from the scope chain.
        Object* t = vm.resolveTarget(base, path);
        if (t)
            return t;
        if (path.find_first_of("/:") != std::string::npos || path.find('.') == std::string::npos) {
            // The first name may be a variable the target does not have (a
            // function's this or its locals); the rest goes on from its clip.
            size_t cut = path.find_first_of("/:.");
            if (cut == 0)
                return nullptr;
            std::string name = path.substr(0, cut);
            if (cut != std::string::npos && vm.resolveTarget(base, name))
                return nullptr;
            Object* first = getVariable(name).asObject();
            if (!first || !first->clip())
                return nullptr;
            if (cut == std::string::npos)
                return first;
            return vm.resolveTarget(first, path.substr(cut + 1), path[cut] == '/');
        }
        size_t start = 0;
        Object* cur = nullptr;
        bool first = true;
        while (start <= path.size()) {
            size_t dot = path.find('.', start);
            std::string seg = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
            if (first) {
                if (seg.empty())
                    return nullptr;
                Value v = getVariable(seg);
                cur = v.asObject();
                first = false;
            } else if (seg == "..") {
                cur = vm.resolveTarget(cur, "..");
            } else {
                cur = vm.get(cur, seg).asObject();
            }
            if (!cur)
                return nullptr;
            if (dot == std::string::npos)
                break;
            start = dot + 1;
        }
        return cur;
    }

    void setVariable(const std::string& name, const Value& v)
    {
        bool swf4 = version() < 5;
        if (swf4) {
            Object* t = nullptr;
            std::string var;
            if (swf4VariablePath(name, t, var)) {
                if (t && !var.empty())
                    vm.set(t, var, v);
                return;
            }
        }
        if (!swf4 && isPathName(name) && name.find('/') == std::string::npos && name.find(':') == std::string::npos &&
            name.front() != '.' && name.back() != '.') {
            // "a.b.c = v": the object "a.b" as GetVariable finds it, then its c.
            size_t dot = name.rfind('.');
            Object* t = getVariable(name.substr(0, dot)).asObject();
            if (t)
                vm.set(t, name.substr(dot + 1), v);
            return;
        }
        if (!swf4 && isPathName(name)) {
            size_t cut = name.find_last_of(":.");
            if (cut != std::string::npos) {
                Object* t = resolvePath(name.substr(0, cut));
                if (t)
                    vm.set(t, name.substr(cut + 1), v);
                return;
            }
        }
        // The nearest scope that has it, else the timeline at the base of the chain.
        Object* fallback = nullptr;
        for (Scope* s = f.scope.get(); s; s = s->parent.get()) {
            Object* so = scopeObject(s);
            if (!so || so == vm.global())
                continue;
            fallback = so;
            if (vm.has(so, name)) {
                vm.set(so, name, v);
                return;
            }
        }
        if (fallback)
            vm.set(fallback, name, v);
    }

    // DefineLocal outside a function: a with object that has the name as its
    // own takes the value, else the timeline.
    void defineOnTimeline(const std::string& name, const Value& v)
    {
        for (Scope* s = f.scope.get(); s; s = s->parent.get()) {
            Object* so = scopeObject(s);
            if (!so || so == vm.global())
                continue;
            if (vm.hasOwn(so, name)) {
                vm.set(so, name, v);
                return;
            }
        }
        vm.set(cur(), name, v);
    }

    // Activation objects of function calls have no prototype.
    static bool isActivation(Object* o) { return o->kind() == Kind::Plain && !o->proto(); }

    Value arg(const PushValue& pv)
    {
        switch (pv.type) {
        case PushValue::Type::String: return Value(pv.string);
        case PushValue::Type::Float:
        case PushValue::Type::Double:
        case PushValue::Type::Integer: return Value(pv.number);
        case PushValue::Type::Null: return Value::null();
        case PushValue::Type::Undefined: return Value();
        case PushValue::Type::Register: {
            Value* r = reg(pv.index);
            return r ? *r : Value();
        }
        case PushValue::Type::Boolean: return Value(pv.index != 0);
        case PushValue::Type::Constant8:
        case PushValue::Type::Constant16:
            if (f.pool && pv.index < f.pool->size())
                return Value((*f.pool)[pv.index]);
            return Value();
        }
        return Value();
    }

    std::vector<Value> popArgs(size_t n)
    {
        n = std::min(n, stack.size());
        std::vector<Value> a(n);
        for (size_t i = 0; i < n; ++i)
            a[i] = pop();
        return a;
    }

    size_t popCount()
    {
        double n = vm.toNumber(pop());
        if (!(n > 0))
            return 0;
        return size_t(std::min(n, double(stack.size())));
    }

    // The primitive an object stands for in a comparison. An object without a
    // valueOf (a bare object such as _global) compares as undefined; a clip keeps
    // itself unless a script gave it a valueOf; otherwise what valueOf returns.
    Value comparePrimitive(const Value& v)
    {
        if (!v.isObject())
            return v;
        Object* o = v.asObject();
        if (o->clip())
            return vm.toPrimitive(v);
        Value fn;
        vm.getIfPresent(o, "valueOf", fn);
        if (!vm.isCallable(fn))
            return Value();
        return vm.call(fn, v, {});
    }

    // Equality of Equals2 (abstract equality of ECMA-262 with Flash's
    // primitives-compare-first rule for objects; NaN equals NaN).
    bool looseEquals(const Value& a, const Value& b)
    {
        if (a.isNumber() && b.isNumber())
            return a.asNumber() == b.asNumber() || std::bit_cast<uint64_t>(a.asNumber()) == std::bit_cast<uint64_t>(b.asNumber());
        if (a.isObject() && b.isObject()) {
            if (a.asObject() == b.asObject() || sameClipPath(a.asObject(), b.asObject()))
                return true;
            // SWF 5 compares two objects by their values.
            if (version() >= 6)
                return false;
            Value pa = comparePrimitive(a), pb = comparePrimitive(b);
            if (pa.isObject() && pb.isObject())
                return pa.asObject() == pb.asObject();
            return looseEquals(pa, pb);
        }
        if (a.type() == b.type())
            return strictEquals(a, b);
        if (a.isObject() || b.isObject()) {
            Value p = comparePrimitive(a.isObject() ? a : b);
            if (p.isObject())
                return false;
            return a.isObject() ? looseEquals(p, b) : looseEquals(a, p);
        }
        if (a.isNullish() && b.isNullish())
            return true;
        if (a.isNullish() || b.isNullish())
            return false;
        if (a.isNumber() && b.isString())
            return looseEquals(a, Value(vm.toNumber(b)));
        if (a.isString() && b.isNumber())
            return looseEquals(Value(vm.toNumber(a)), b);
        if (a.isBool())
            return looseEquals(Value(a.asBool() ? 1.0 : 0.0), b);
        if (b.isBool())
            return looseEquals(a, Value(b.asBool() ? 1.0 : 0.0));
        return false;
    }

    // Scripts hold movie clips as target paths: two clips that have the
    // same path (a clip the timeline made anew beside the one a script
    // moved away) are the same value.
    static bool sameClipPath(Object* a, Object* b)
    {
        if (a->kind() != Kind::Clip || b->kind() != Kind::Clip)
            return false;
        DisplayObject* da = a->clip();
        DisplayObject* db = b->clip();
        return da && db && da->targetPath() == db->targetPath();
    }

    static bool strictEquals(const Value& a, const Value& b)
    {
        if (a.type() != b.type())
            return false;
        switch (a.type()) {
        case Type::Undefined:
        case Type::Null: return true;
        case Type::Boolean: return a.asBool() == b.asBool();
        case Type::Number: return a.asNumber() == b.asNumber();
        case Type::String: return sameText(a.asString(), b.asString());
        case Type::Object: return a.asObject() == b.asObject() || sameClipPath(a.asObject(), b.asObject());
        }
        return false;
    }

    // Less2: true, false, or undefined when either side is NaN. The left
    // operand converts first; an object whose valueOf gives another object
    // makes the comparison false at once.
    Value lessThan(const Value& a0, const Value& b0)
    {
        Value a = comparePrimitive(a0);
        if (a.isObject() && !a.asObject()->clip())
            return Value(false);
        Value b = comparePrimitive(b0);
        if (b.isObject() && !b.asObject()->clip())
            return Value(false);
        if (a.isString() && b.isString())
            return Value(compareText(a.asString(), b.asString()) < 0);
        double x = vm.toNumber(a), y = vm.toNumber(b);
        if (std::isnan(x) || std::isnan(y))
            return Value();
        return Value(x < y);
    }

    // The primitive Add2 of a SWF 5 movie uses for an object: valueOf, then
    // toString when valueOf gave some other object (an object that gives
    // itself stays an object). A method that gives another object leaves the
    // type name; a missing valueOf gives undefined. Later movies convert as
    // toPrimitive does.
    // FIXME: SWF 15 movies show the toString step too, but not for every
    // object; the rule is not pinned down yet.
    Value addPrimitive(const Value& v)
    {
        if (!v.isObject() || version() >= 6)
            return vm.toPrimitive(v);
        Object* o = v.asObject();
        if (o->clip() || o == vm.global())
            return vm.toPrimitive(v);
        Value fn;
        vm.getIfPresent(o, "valueOf", fn);
        if (!vm.isCallable(fn))
            return Value();
        Value r = vm.call(fn, v, {});
        if (!r.isObject() || vm.throwing() || r.asObject() == o)
            return r;
        Value ts;
        vm.getIfPresent(o, "toString", ts);
        if (vm.isCallable(ts)) {
            r = vm.call(ts, v, {});
            if (!r.isObject() || vm.throwing())
                return r;
        }
        return Value(o->kind() == Kind::Function ? "[type Function]" : "[type Object]");
    }

    Value add2(const Value& a0, const Value& b0)
    {
        Value b = addPrimitive(b0);
        Value a = addPrimitive(a0);
        if (a.isString() || b.isString())
            return Value(vm.toString(a) + vm.toString(b));
        return Value(vm.toNumber(a) + vm.toNumber(b));
    }

    // The logical actions give booleans in every version; SWF 4 movies print them as 1 and 0.
    Value boolResult(bool b) { return Value(b); }

    Value makeFunction(const Action& a, uint32_t bodyStart)
    {
        auto* fn = vm.alloc<FunctionObject>(vm.functionProto, vm.caseInsensitive());
        auto sc = std::make_unique<ScriptCode>();
        sc->program = f.program;
        sc->start = bodyStart;
        sc->size = a.codeSize;
        sc->params = a.params;
        sc->flags = a.flags;
        sc->registerCount = a.registerCount;
        sc->isFunction2 = a.op == Op::DefineFunction2;
        sc->name = a.text;
        // SWF 5 functions close over nothing but their timeline and the globals.
        if (version() < 6) {
            auto globalScope = std::make_shared<Scope>(Scope{vm.global(), nullptr});
            Object* clip = cur();
            sc->scope = clip ? std::make_shared<Scope>(Scope{clip, globalScope}) : globalScope;
        } else {
            sc->scope = f.scope;
        }
        sc->baseClip = cur();
        sc->pool = f.pool;
        fn->script = std::move(sc);
        Object* proto = vm.newObject();
        proto->putFlags("constructor", Value(fn), kDontEnum);
        fn->putFlags("prototype", Value(proto), kDontEnum | kDontDelete);
        return Value(fn);
    }

    // Ends finished with-blocks and moves try handlers on at block boundaries.
    // Returns false when a pending return/throw completes the frame.
    bool boundaries(Completion& done, Value& result)
    {
        while (!withs.empty() && f.pc >= withs.back().end) {
            f.scope = withs.back().saved;
            withs.pop_back();
        }
        while (!handlers.empty()) {
            Handler& h = handlers.back();
            if (h.state == Handler::InTry && f.pc == h.tryEnd) {
                h.state = Handler::InFinally;
                f.pc = h.catchEnd;
                continue;
            }
            if (h.state == Handler::InCatch && f.pc == h.catchEnd) {
                h.state = Handler::InFinally;
                continue;
            }
            if (h.state == Handler::InFinally && f.pc >= h.finallyEnd) {
                Handler::Pending p = h.pending;
                Value v = h.pendingValue;
                handlers.pop_back();
                if (p == Handler::Throw) {
                    vm.throwValue(v);
                    if (!unwind(done, result))
                        return false;
                    continue;
                }
                if (p == Handler::Return) {
                    if (!doReturn(v, done, result))
                        return false;
                    continue;
                }
                continue;
            }
            break;
        }
        return true;
    }

    // A throw is pending: find a catch, else leave the frame.
    bool unwind(Completion& done, Value& result)
    {
        while (!handlers.empty()) {
            Handler& h = handlers.back();
            if (h.state == Handler::InTry && h.hasCatch) {
                Value ex = vm.takeException();
                if (stack.size() > h.stackSize)
                    stack.resize(h.stackSize);
                h.state = Handler::InCatch;
                if (h.action->flags & 4) {
                    if (Value* r = reg(h.action->catchRegister))
                        *r = ex;
                } else {
                    setVariableLocal(h.action->text, ex);
                }
                f.pc = h.tryEnd;
                return true;
            }
            if ((h.state == Handler::InTry || h.state == Handler::InCatch) && h.hasFinally) {
                h.state = Handler::InFinally;
                h.pending = Handler::Throw;
                h.pendingValue = vm.takeException();
                f.pc = h.catchEnd;
                return true;
            }
            handlers.pop_back();
        }
        done = Completion::Throw;
        (void)result;
        return false;
    }

    bool doReturn(const Value& v, Completion& done, Value& result)
    {
        while (!handlers.empty()) {
            Handler& h = handlers.back();
            if (h.state != Handler::InFinally && h.hasFinally) {
                h.state = Handler::InFinally;
                h.pending = Handler::Return;
                h.pendingValue = v;
                f.pc = h.catchEnd;
                return true;
            }
            handlers.pop_back();
        }
        result = v;
        done = Completion::Return;
        return false;
    }

    void setVariableLocal(const std::string& name, const Value& v)
    {
        if (f.locals)
            f.locals->put(name, v);
        else
            setVariable(name, v);
    }

    Completion run(Value& result);
    void callMethodAction(bool construct);
    Value callSuper(SuperObject& so, std::span<const Value> args);
};

Value Interp::callSuper(SuperObject& so, std::span<const Value> args)
{
    so.refresh();
    Value ctor;
    if (so.homeObj)
        vm.getIfPresent(so.homeObj, "__constructor__", ctor);
    return vm.callAsSuper(ctor, so.thisv, args, so.homeObj ? so.homeObj->proto() : nullptr);
}

void Interp::callMethodAction(bool construct)
{
    Value nameV = pop();
    Value objV = vm.live(pop());
    size_t n = popCount();
    std::vector<Value> args = popArgs(n);
    std::string name = nameV.isUndefined() ? std::string() : vm.toString(nameV);
    if (auto* so = SuperObject::of(objV)) {
        // super(...) runs the constructor the home names (no __resolve);
        // super.method(...) a method from the prototype after it, both on this.
        if (name.empty()) {
            push(callSuper(*so, args));
        } else {
            so->refresh();
            Object* start = so->proto();
            Object* holder = start;
            while (holder && !vm.hasOwn(holder, name))
                holder = holder->proto();
            Value m;
            if (start)
                vm.getIfPresent(start, name, m);
            push(vm.callWithHome(m, so->thisv, args, holder));
        }
        return;
    }
    if (name.empty()) {
        // The object itself is the function (a primitive is made an object first).
        Value callee = objV;
        if (!objV.isObject() && !objV.isNullish()) {
            Object* w = vm.coerceToObject(objV);
            callee = w ? Value(w) : Value();
        }
        if (construct)
            push(vm.construct(callee, args));
        else
            push(vm.call(callee, Value(), args));
        return;
    }
    Object* obj = vm.coerceToObject(objV);
    if (!obj) {
        push(Value());
        return;
    }
    Value m = vm.get(obj, name);
    if (vm.throwing() || vm.aborting()) {
        push(Value());
        return;
    }
    if (construct) {
        push(vm.construct(m, args));
        return;
    }
    Object* holder = obj;
    while (holder && !vm.hasOwn(holder, name))
        holder = holder->proto();
    Value thisv = objV.isObject() ? objV : Value(obj);
    push(vm.callWithHome(m, thisv, args, holder));
}

Completion Interp::run(Value& result)
{
    Completion done = Completion::Normal;
    // Code whose clip is removed while it runs stops at its next call.
    bool baseAlive = f.originalTarget && !clipIsDead(f.originalTarget);
    while (true) {
        if (!boundaries(done, result))
            return done;
        if (f.pc >= f.end)
            break;
        const Action* ap = f.program->at(f.pc);
        if (!ap)
            break;
        const Action& a = *ap;
        if (a.end() > f.end && a.op != Op::End)
            break;
        uint32_t next = a.end();
        if (vm.checkTime())
            return Completion::Abort;
        // Calls end code whose clip was removed meanwhile; a method call on
        // undefined or null does not.
        bool haltingCall = a.op == Op::CallFunction || a.op == Op::NewObject || a.op == Op::Call;
        if ((a.op == Op::CallMethod || a.op == Op::NewMethod) && stack.size() >= 2)
            haltingCall = !stack[stack.size() - 2].isNullish();
        switch (a.op) {
        case Op::End: f.pc = f.end; continue;
        case Op::NextFrame: clipStep(vm, cur(), 1); break;
        case Op::PrevFrame: clipStep(vm, cur(), -1); break;
        case Op::Play: clipPlay(cur(), true); break;
        case Op::Stop: clipPlay(cur(), false); break;
        case Op::ToggleQuality:
        case Op::StopSounds: break;
        case Op::Add: {
            Value bv = pop(), xv = pop();
            double x = vm.toNumber(xv), b = vm.toNumber(bv); // the left operand converts first
            push(Value(x + b));
            break;
        }
        case Op::Subtract: {
            // Subtract and Divide convert their right operand first.
            double b = vm.toNumber(pop()), x = vm.toNumber(pop());
            push(Value(x - b));
            break;
        }
        case Op::Multiply: {
            Value bv = pop(), xv = pop();
            double x = vm.toNumber(xv), b = vm.toNumber(bv); // the left operand converts first
            push(Value(x * b));
            break;
        }
        case Op::Divide: {
            double b = vm.toNumber(pop()), x = vm.toNumber(pop());
            // SWF 4 players print a division by zero as an error text.
            if (b == 0 && version() < 5)
                push(Value("#ERROR#"));
            else
                push(Value(x / b));
            break;
        }
        case Op::Equals: {
            // Equals converts its right operand first, unlike the arithmetic.
            double b = vm.toNumber(pop()), x = vm.toNumber(pop());
            push(boolResult(x == b));
            break;
        }
        case Op::Less: {
            Value bv = pop(), xv = pop();
            double x = vm.toNumber(xv), b = vm.toNumber(bv); // the left operand converts first
            push(boolResult(x < b));
            break;
        }
        case Op::And: {
            bool b = vm.toBoolean(pop()), x = vm.toBoolean(pop());
            push(boolResult(x && b));
            break;
        }
        case Op::Or: {
            bool b = vm.toBoolean(pop()), x = vm.toBoolean(pop());
            push(boolResult(x || b));
            break;
        }
        case Op::Not: push(boolResult(!vm.toBoolean(pop()))); break;
        case Op::StringEquals: {
            std::string b = vm.toString(pop()), x = vm.toString(pop());
            push(boolResult(sameText(x, b)));
            break;
        }
        case Op::StringLess: {
            std::string b = vm.toString(pop()), x = vm.toString(pop());
            push(boolResult(x < b));
            break;
        }
        case Op::StringGreater: {
            std::string b = vm.toString(pop()), x = vm.toString(pop());
            push(boolResult(x > b));
            break;
        }
        case Op::StringLength:
        case Op::MBStringLength: {
            // Characters (UTF-16 units) from SWF 6 on, bytes before.
            std::string s = vm.toString(pop());
            push(Value(double(version() >= 6 || a.op == Op::MBStringLength ? utf8ToUtf16(s).size() : s.size())));
            break;
        }
        case Op::StringExtract:
        case Op::MBStringExtract: {
            int count = vm.toInt32(pop());
            int index = vm.toInt32(pop());
            std::u16string s = utf8ToUtf16(vm.toString(pop()));
            // 1-based; a start before 1 counts from 1, a negative count takes the rest.
            if (index < 1)
                index = 1;
            size_t start = size_t(index - 1);
            if (start > s.size())
                start = s.size();
            size_t len = count < 0 ? s.size() - start : std::min(size_t(count), s.size() - start);
            push(Value(utf16ToUtf8(s.substr(start, len))));
            break;
        }
        case Op::Pop: pop(); break;
        case Op::ToInteger: {
            // Flash truncates through a 32-bit integer.
            push(Value(double(vm.toInt32(pop()))));
            break;
        }
        case Op::GetVariable: {
            std::string name = vm.toString(pop());
            Value v = name == "this" ? getVariable(name) : vm.live(getVariable(name));
            // SWF 4 code has no clip values: a name or path of a clip reads
            // as undefined there.
            if (version() < 5 && v.isObject() && v.asObject()->kind() == Kind::Clip)
                v = Value();
            push(std::move(v));
            break;
        }
        case Op::SetVariable: {
            Value v = pop();
            std::string name = vm.toString(pop());
            setVariable(name, v);
            break;
        }
        case Op::SetTarget:
        case Op::SetTarget2: {
            std::string path = a.op == Op::SetTarget ? a.text : std::string();
            Object* t = nullptr;
            if (a.op == Op::SetTarget2) {
                // A clip stands for its target path, found again by name
                // (another clip of that name may answer); other values
                // are texts, objects through their toString.
                Value v = vm.live(pop());
                Object* o = v.asObject();
                path = o && o->clip() ? vm.targetPath(o) : vm.toString(v);
            }
            // A path is not found from a clip that has been removed.
            if (!t && !path.empty() && !clipIsDead(f.target ? f.target : f.originalTarget))
                t = targetAt(path);
            if (!t && path.empty())
                t = f.originalTarget;
            // An unknown target leaves later actions with no timeline to act on.
            f.target = t ? t : nullptr;
            if (!f.isFunction) {
                auto base = std::make_shared<Scope>(Scope{cur(), nullptr});
                // Keep the global scope at the bottom.
                Scope* s = f.scope.get();
                while (s && s->parent)
                    s = s->parent.get();
                base->parent = std::make_shared<Scope>(Scope{vm.global(), nullptr});
                f.scope = base;
            }
            break;
        }
        case Op::StringAdd: {
            std::string b = vm.toString(pop()), x = vm.toString(pop());
            push(Value(x + b));
            break;
        }
        case Op::GetProperty: {
            double idxN = vm.toNumber(pop());
            // No property has an index out of int range (nor NaN).
            int idx = idxN > -1 && idxN < 1e9 ? int(idxN) : -1;
            Object* target = targetOf(pop());
            const char* pn = clipPropertyName(idx);
            push(target && pn ? clipGetProperty(vm, target, pn) : Value());
            break;
        }
        case Op::SetProperty: {
            Value v = pop();
            int idx = vm.toInt32(pop());
            Object* target = targetOf(pop());
            const char* pn = clipPropertyName(idx);
            // An object value converts to the property's type whether or not
            // the target exists: text for _name and _quality, nothing for the
            // read-only texts (_target, _droptarget, _url) and for _focusrect,
            // else a number.
            if (v.isObject() && pn) {
                if (idx == 13 || idx == 19)
                    v = Value(vm.toString(v));
                else if (idx != 11 && idx != 14 && idx != 15 && idx != 17)
                    v = Value(vm.toNumber(v));
            }
            if (target && pn)
                vm.set(target, pn, v);
            break;
        }
        case Op::CloneSprite: {
            int depth = vm.toInt32(pop());
            std::string name = vm.toString(pop());
            Object* s = targetOf(pop(), false);
            if (s)
                clipClone(vm, s, name, depth);
            break;
        }
        case Op::RemoveSprite: {
            Object* s = targetOf(pop(), false);
            if (s)
                clipRemove(vm, s);
            break;
        }
        case Op::Trace: {
            Value v = pop();
            std::string s = v.isUndefined() ? "undefined" : vm.toString(v);
            vm.host().trace(printableText(s));
            break;
        }
        case Op::StartDrag: {
            // The target converts first, then the flags as numbers.
            Object* s = targetOf(pop(), false);
            bool lock = vm.toNumber(pop()) != 0;
            bool constrain = vm.toNumber(pop()) != 0;
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            if (constrain) {
                y2 = vm.toNumber(pop());
                x2 = vm.toNumber(pop());
                y1 = vm.toNumber(pop());
                x1 = vm.toNumber(pop());
            }
            if (s)
                clipStartDrag(vm, s, lock, constrain, x1, y1, x2, y2);
            break;
        }
        case Op::EndDrag: clipStopDrag(vm); break;
        case Op::Throw: {
            vm.throwValue(pop());
            break;
        }
        case Op::CastOp: {
            Value obj = pop();
            Value ctor = pop();
            // A primitive is made an object (its constructor runs) but is
            // still no instance of anything.
            if (!obj.isObject())
                vm.coerceToObject(obj);
            push(vm.instanceOfOperator(obj, ctor) ? obj : Value::null());
            break;
        }
        case Op::ImplementsOp: {
            Value ctor = pop();
            size_t n = popCount();
            std::vector<Value> ifaces = popArgs(n);
            // The class's prototype keeps the prototypes the interfaces have
            // now (read as stored, without getters); a class that already
            // implements something keeps its first list, and an empty list
            // records nothing.
            Object* c = ctor.asObject();
            const Property* pp = c && !ifaces.empty() ? c->findOwn("prototype") : nullptr;
            if (Object* p = pp ? pp->value.asObject() : nullptr; p && !p->findOwn("__implements__")) {
                std::vector<Value> protos;
                for (const Value& i : ifaces) {
                    const Property* ip = i.isObject() ? i.asObject()->findOwn("prototype") : nullptr;
                    protos.push_back(ip ? ip->value : Value());
                }
                p->putFlags("__implements__", Value(vm.newArray(protos)), kDontEnum | kDontDelete);
            }
            break;
        }
        case Op::RandomNumber: {
            int max = vm.toInt32(pop());
            push(Value(max > 0 ? double(std::rand() % max) : 0.0));
            break;
        }
        case Op::CharToAscii:
        case Op::MBCharToAscii: {
            std::u16string s = utf8ToUtf16(vm.toString(pop()));
            // Characters outside the 16-bit range read as the replacement character.
            double code = s.empty() ? 0.0 : (s[0] >= 0xD800 && s[0] < 0xE000) ? 65533.0 : double(s[0]);
            push(Value(code));
            break;
        }
        case Op::AsciiToChar:
        case Op::MBAsciiToChar: {
            // The code keeps its low 16 bits; a lone surrogate half is U+FFFD.
            int c = vm.toInt32(pop()) & 0xFFFF;
            if (c >= 0xD800 && c < 0xE000)
                c = 0xFFFD;
            std::string s;
            if (c > 0)
                base::appendUtf8(s, char32_t(c));
            push(Value(s));
            break;
        }
        case Op::GetTime: push(Value(std::floor(vm.host().timerMs()))); break;
        case Op::Delete: {
            std::string name = vm.toString(pop());
            Value o = pop();
            Object* obj = o.asObject();
            push(Value(obj ? vm.remove(obj, name) : false));
            break;
        }
        case Op::Delete2: {
            std::string name = vm.toString(pop());
            bool ok = false;
            if (isPathName(name) && name.find('/') == std::string::npos) {
                // "o.a", "o:b", "o.c:e": the object before the last
                // separator as GetVariable finds it, then its member. A
                // primitive there is not made an object; the player says so.
                std::string path = name;
                std::replace(path.begin(), path.end(), ':', '.');
                size_t cut = path.rfind('.');
                Value base = cut ? getVariable(path.substr(0, cut)) : Value();
                if (Object* o = base.asObject())
                    ok = vm.remove(o, path.substr(cut + 1));
                else if (!base.isNullish())
                    vm.host().trace("Parameters of primitive types are no longer coerced into the required type - Object.");
                push(Value(ok));
                break;
            }
            for (Scope* s = f.scope.get(); s; s = s->parent.get()) {
                if (s->object && vm.hasOwn(s->object, name)) {
                    ok = vm.remove(s->object, name);
                    break;
                }
            }
            push(Value(ok));
            break;
        }
        case Op::DefineLocal: {
            Value v = pop();
            std::string name = vm.toString(pop());
            // In a function every name is a local, paths included; on a
            // timeline a path names some other object's variable.
            if (f.locals)
                f.locals->put(name, v);
            else if (isPathName(name))
                setVariable(name, v);
            else
                defineOnTimeline(name, v);
            break;
        }
        case Op::DefineLocal2: {
            std::string name = vm.toString(pop());
            Object* o = f.locals ? f.locals : cur();
            if (!f.locals && isPathName(name)) {
                // "var /:a;" declares a on the clip the path names.
                size_t cut = name.find_last_of(":.");
                o = cut == std::string::npos ? nullptr : resolvePath(name.substr(0, cut));
                name = cut == std::string::npos ? name : name.substr(cut + 1);
            }
            // On a timeline an inherited property counts as defined.
            if (o && !name.empty() && !(f.locals ? vm.hasOwn(o, name) : vm.has(o, name)))
                o->put(name, Value());
            break;
        }
        case Op::CallFunction: {
            std::string name = vm.toString(pop());
            size_t n = popCount();
            std::vector<Value> args = popArgs(n);
            Value fn = getVariable(name);
            if (vm.throwing() || vm.aborting()) {
                push(Value());
                break;
            }
            // A function found on a with object or a timeline runs with it as this.
            if (auto* so = SuperObject::of(fn)) {
                push(callSuper(*so, args));
                break;
            }
            Object* holder = lastHolder;
            // (An activation object too: a function kept in a local runs on it.)
            if (holder && isActivation(holder))
                if (auto* act = dynamic_cast<ActivationObject*>(holder))
                    act->escape(vm);
            Value thisv = holder && holder != vm.global() ? Value(holder) : Value(cur());
            vm.m_plainCallFromSwf5 = version() < 6;
            push(vm.call(fn, thisv, args));
            vm.m_plainCallFromSwf5 = false;
            break;
        }
        case Op::Return: {
            Value v = pop();
            if (!doReturn(v, done, result))
                return done;
            continue;
        }
        case Op::Modulo: {
            Value bv = pop(), xv = pop();
            double x = vm.toNumber(xv), b = vm.toNumber(bv); // the left operand converts first
            push(Value(std::fmod(x, b)));
            break;
        }
        case Op::NewObject: {
            std::string name = vm.toString(pop());
            size_t n = popCount();
            std::vector<Value> args = popArgs(n);
            Value ctor = getVariable(name);
            push(vm.construct(ctor, args));
            break;
        }
        case Op::CallMethod: callMethodAction(false); break;
        case Op::NewMethod: callMethodAction(true); break;
        case Op::InitArray: {
            // A count beyond what the stack holds makes nothing: undefined,
            // and the values stay where they are.
            double want = vm.toNumber(pop());
            if (want > double(stack.size())) {
                push(Value());
                break;
            }
            size_t n = want > 0 ? size_t(want) : 0;
            push(Value(vm.newArray(popArgs(n))));
            break;
        }
        case Op::InitObject: {
            double want = vm.toNumber(pop());
            if (want * 2 > double(stack.size())) {
                push(Value());
                break;
            }
            size_t n = want > 0 ? size_t(want) : 0;
            Object* o = vm.newObject();
            for (size_t i = 0; i < n && stack.size() >= 2; ++i) {
                Value v = pop();
                std::string k = vm.toString(pop());
                vm.set(o, k, v);
            }
            push(Value(o));
            break;
        }
        case Op::TypeOf: push(Value(vm.typeOf(pop()))); break;
        case Op::TargetPath: {
            Value v = pop();
            Object* o = v.asObject();
            push(o && o->clip() ? Value(vm.targetPath(o)) : Value());
            break;
        }
        case Op::Enumerate:
        case Op::Enumerate2: {
            Value v = pop();
            Object* o = nullptr;
            if (a.op == Op::Enumerate) {
                std::string name = vm.toString(v);
                o = getVariable(name).asObject();
            } else {
                o = v.asObject();
            }
            // The end marker is undefined.
            push(Value());
            if (o) {
                auto names = vm.enumerate(o);
                for (auto it = names.rbegin(); it != names.rend(); ++it)
                    push(Value(*it));
            }
            break;
        }
        case Op::Add2: {
            Value b = pop(), x = pop();
            push(add2(x, b));
            break;
        }
        case Op::Less2: {
            Value b = pop(), x = pop();
            push(lessThan(x, b));
            break;
        }
        case Op::Greater: {
            Value b = pop(), x = pop();
            push(lessThan(b, x));
            break;
        }
        case Op::Equals2: {
            Value b = pop(), x = pop();
            push(boolResult(looseEquals(x, b)));
            break;
        }
        case Op::StrictEquals: {
            Value b = pop(), x = pop();
            // Unlike ECMA-262, NaN is strictly equal to itself here.
            bool bothNaN = x.isNumber() && b.isNumber() && std::isnan(x.asNumber()) && std::isnan(b.asNumber());
            push(boolResult(bothNaN || strictEquals(x, b)));
            break;
        }
        case Op::ToNumber: push(Value(vm.toNumber(pop()))); break;
        case Op::ToString: push(Value(vm.toString(pop()))); break;
        case Op::PushDuplicate: {
            Value v = stack.empty() ? Value() : stack.back();
            push(v);
            break;
        }
        case Op::StackSwap: {
            Value b = pop(), x = pop();
            push(b);
            push(x);
            break;
        }
        case Op::GetMember: {
            Value name = pop();
            Value obj = pop();
            push(vm.live(vm.getMember(obj, vm.toString(name))));
            break;
        }
        case Op::SetMember: {
            Value v = pop();
            Value name = pop();
            Value obj = pop();
            vm.setMember(obj, vm.toString(name), v);
            break;
        }
        case Op::Increment: push(Value(vm.toNumber(pop()) + 1)); break;
        case Op::Decrement: push(Value(vm.toNumber(pop()) - 1)); break;
        case Op::InstanceOf: {
            Value ctor = pop();
            Value obj = pop();
            push(Value(vm.instanceOfOperator(obj, ctor)));
            break;
        }
        case Op::BitAnd: {
            int32_t b = vm.toInt32(pop()), x = vm.toInt32(pop());
            push(Value(double(x & b)));
            break;
        }
        case Op::BitOr: {
            int32_t b = vm.toInt32(pop()), x = vm.toInt32(pop());
            push(Value(double(x | b)));
            break;
        }
        case Op::BitXor: {
            int32_t b = vm.toInt32(pop()), x = vm.toInt32(pop());
            push(Value(double(x ^ b)));
            break;
        }
        case Op::BitLShift: {
            int32_t b = vm.toInt32(pop()), x = vm.toInt32(pop());
            push(Value(double(int32_t(uint32_t(x) << (b & 31)))));
            break;
        }
        case Op::BitRShift: {
            int32_t b = vm.toInt32(pop()), x = vm.toInt32(pop());
            push(Value(double(x >> (b & 31))));
            break;
        }
        case Op::BitURShift: {
            int32_t b = vm.toInt32(pop());
            uint32_t x = uint32_t(vm.toInt32(pop()));
            // Up to SWF 8 the shifted bits come back as a signed 32-bit number
            // (0xFFFFFFFF >>> 0 is -1); later movies get the unsigned value.
            uint32_t r = x >> (b & 31);
            push(version() < 9 ? Value(double(int32_t(r))) : Value(double(r)));
            break;
        }
        case Op::Extends: {
            Value super = pop();
            Value sub = pop();
            Object* sup = super.asObject();
            Object* sb = sub.asObject();
            if (sup && sb) {
                Object* p = vm.newObject(vm.get(sup, "prototype").asObject());
                p->putFlags("__constructor__", super, kDontEnum);
                if (version() < 7)
                    p->putFlags("constructor", super, kDontEnum);
                vm.set(sb, "prototype", Value(p));
            }
            break;
        }
        case Op::GotoFrame: clipGotoFrame(vm, cur(), a.number, false); break;
        case Op::GetURL: {
            if (a.text.rfind("FSCommand:", 0) == 0)
                vm.host().fscommand(a.text.substr(10), a.text2);
            else if (!scriptLoadRequest(vm, f.target, a.text, a.text2, 0))
                vm.host().getUrl(a.text, a.text2, 0);
            break;
        }
        case Op::StoreRegister:
            if (Value* r = reg(size_t(a.number)))
                *r = stack.empty() ? Value() : stack.back();
            break;
        case Op::ConstantPool: f.pool = std::make_shared<std::vector<std::string>>(a.pool); break;
        case Op::WaitForFrame:
        case Op::WaitForFrame2: {
            int frame = a.number;
            if (a.op == Op::WaitForFrame2) {
                // A whole number counts from 1; anything that names no frame
                // (a fraction, an unknown label, undefined) counts as loaded.
                Value fv = frameValue(pop());
                double n = fv.isNumber() ? fv.asNumber() : fv.isString() ? stringToNumber(fv.asString(), vm.swfVersion()) : NAN;
                frame = n == std::trunc(n) ? int(int64_t(vm.toInt32(Value(n))) - 1) : 0;
            }
            if (!clipFrameLoaded(cur(), frame)) {
                // Skip the next N actions.
                uint32_t pc = next;
                for (int i = 0; i < a.number2; ++i) {
                    const Action* s = f.program->at(pc);
                    if (!s)
                        break;
                    pc = s->end();
                }
                next = pc;
            }
            break;
        }
        case Op::GoToLabel: clipGotoLabel(vm, cur(), a.text, false); break;
        case Op::DefineFunction:
        case Op::DefineFunction2: {
            Value fn = makeFunction(a, next);
            next += a.codeSize;
            if (!a.text.empty()) {
                // Named like a DefineLocal: "/:f" on a timeline is f of the root.
                if (f.locals)
                    f.locals->put(a.text, fn);
                else if (isPathName(a.text))
                    setVariable(a.text, fn);
                else
                    vm.set(cur(), a.text, fn);
            } else {
                push(fn);
            }
            break;
        }
        case Op::Try: {
            Handler h;
            h.action = &a;
            h.tryEnd = next + a.codeSize;
            h.catchEnd = h.tryEnd + a.catchSize;
            h.finallyEnd = h.catchEnd + a.finallySize;
            h.hasCatch = (a.flags & 1) != 0;
            h.hasFinally = (a.flags & 2) != 0;
            h.stackSize = stack.size();
            handlers.push_back(h);
            break;
        }
        case Op::With: {
            Value v = pop();
            Object* o = vm.toObject(v);
            uint32_t endAt = next + uint32_t(a.number);
            if (o) {
                withs.push_back(WithBlock{endAt, f.scope});
                f.scope = std::make_shared<Scope>(Scope{o, f.scope});
            } else {
                next = endAt;
            }
            break;
        }
        case Op::Push:
            for (const auto& pv : a.values)
                push(arg(pv));
            break;
        case Op::Jump: next = uint32_t(int64_t(next) + a.number); break;
        case Op::If:
            if (vm.toBoolean(pop()))
                next = uint32_t(int64_t(next) + a.number);
            break;
        case Op::GetURL2: {
            std::string t = vm.toString(pop()); // the window converts before the address
            std::string u = vm.toString(pop());
            scriptGetUrl(vm, f.target, u, t, int(a.number));
            break;
        }
        case Op::Call: {
            // Runs the actions of a frame of the target, as a subroutine.
            Value fv = frameValue(pop());
            clipCallFrame(vm, cur(), fv);
            break;
        }
        case Op::GotoFrame2: {
            Value fv = frameValue(pop());
            clipGotoValue(vm, cur(), fv, (a.number & 1) != 0, a.number2);
            break;
        }
        }
        if (vm.aborting())
            return Completion::Abort;
        if (baseAlive && haltingCall && !vm.throwing() && clipIsDead(f.originalTarget))
            return Completion::Normal;
        if (vm.throwing()) {
            f.pc = next;
            if (!unwind(done, result))
                return done;
            continue;
        }
        f.pc = next;
    }
    return Completion::Normal;
}

Completion Vm::execute(Frame& f, Value& result)
{
    Frame* outer = m_currentFrame;
    m_currentFrame = &f;
    Interp in(*this, f);
    if (f.carriedStack)
        in.stack.swap(*f.carriedStack);
    Completion c = in.run(result);
    if (f.carriedStack) {
        // Bounded: a script that leaves values behind on every run cannot
        // grow the stack without end.
        constexpr size_t kMaxCarried = 1024;
        if (in.stack.size() > kMaxCarried)
            in.stack.erase(in.stack.begin(), in.stack.end() - kMaxCarried);
        in.stack.swap(*f.carriedStack);
    }
    m_currentFrame = outer;
    return c;
}

// Entry for a script function call.
Value Vm::callScript(FunctionObject* fn, const Value& thisv, std::span<const Value> args, Object* homeObj)
{
    const ScriptCode& sc = *fn->script;
    bool constructing = std::exchange(m_constructNext, false);
    // The action list that made the first call counts as one level.
    if (m_depth + 1 >= m_maxDepth) {
        m_host.warn(std::to_string(m_maxDepth) + " levels of recursion were exceeded in one action list.");
        m_abort = true;
        return Value();
    }
    RealmScope realm(*this, sc.program->swfVersion);
    Frame f;
    f.program = sc.program;
    // SWF 5 functions have no closure: they see the timeline of the clip they
    // are called on, else the one that defined them.
    std::shared_ptr<Scope> scope = sc.scope;
    Object* swf5Target = nullptr;
    // A later movie's function that SWF 5 code calls as a plain function
    // works as a SWF 5 function there, on the caller's timeline.
    bool plainSwf5Call = m_plainCallFromSwf5;
    m_plainCallFromSwf5 = false;
    if (sc.program->swfVersion >= 6 && plainSwf5Call) {
        swf5Target = currentTarget();
        if (swf5Target) {
            auto globalScope = std::make_shared<Scope>(Scope{m_global, nullptr});
            scope = std::make_shared<Scope>(Scope{swf5Target, globalScope});
        } else {
            swf5Target = nullptr;
        }
    }
    if (sc.program->swfVersion < 6) {
        Object* t = thisv.asObject();
        swf5Target = t && t->clip() ? t : sc.baseClip;
        auto globalScope = std::make_shared<Scope>(Scope{m_global, nullptr});
        scope = swf5Target ? std::make_shared<Scope>(Scope{swf5Target, globalScope}) : globalScope;
    }
    f.pc = sc.start;
    f.end = std::min<uint32_t>(sc.start + sc.size, uint32_t(sc.program->bytes.size()));
    if (sc.program->swfVersion >= 6 && swf5Target)
        f.versionOverride = 5;
    // A function whose clip is gone works on the clip that has its path now,
    // else on the clip it is called on, else on _level0.
    Object* baseClip = sc.baseClip ? liveObject(sc.baseClip) : nullptr;
    if (clipIsDead(baseClip)) {
        Object* t = thisv.asObject();
        baseClip = t && t->clip() ? t : resolveTarget(nullptr, "_root");
    }
    f.thisv = thisv.isNullish() ? Value(baseClip) : thisv;
    f.originalTarget = swf5Target ? swf5Target : baseClip;
    f.target = f.originalTarget;
    f.callee = fn;
    // A method found on the object itself has that object's prototype as
    // the home super starts from.
    if (!homeObj || homeObj == thisv.asObject())
        homeObj = thisv.isObject() ? thisv.asObject()->proto() : nullptr;
    f.homeObj = homeObj;
    f.pool = sc.pool;
    f.isFunction = true;
    f.constructing = constructing;
    // The activation has no prototype: a local lookup of "toString" must not
    // find Object.prototype's. One left over from an earlier call is reused.
    std::unique_ptr<Object> ownedLocals;
    if (!m_spareActivations.empty()) {
        ownedLocals = std::move(m_spareActivations.back());
        m_spareActivations.pop_back();
    }
    if (!ownedLocals || ownedLocals->caseInsensitive() != caseInsensitive())
        ownedLocals = std::make_unique<ActivationObject>(caseInsensitive());
    auto* locals = static_cast<ActivationObject*>(ownedLocals.get());
    locals->begin(fn, m_currentFunction, args, homeObj, thisv);
    f.locals = locals;
    f.scope = std::make_shared<Scope>(Scope{locals, scope});
    std::weak_ptr<Scope> localScope = f.scope;

    if (sc.isFunction2) {
        using namespace swf::avm1;
        // Preloaded values fill registers 1, 2, ... in this order; a value
        // with no register left is dropped. A missing _parent takes no
        // register at all, so _global moves up into its place.
        f.registers.assign(sc.registerCount, Value());
        size_t r = 1;
        auto preload = [&](Value v) {
            if (r < f.registers.size())
                f.registers[r] = std::move(v);
            ++r;
        };
        bool suppressThis = sc.flags & kSuppressThis;
        bool suppressSuper = sc.flags & kSuppressSuper;
        if (sc.flags & kPreloadThis)
            preload(suppressThis ? Value() : thisv);
        else if (!suppressThis)
            locals->addThis(thisv);
        if (sc.flags & kPreloadArguments)
            preload(locals->makeArguments(*this));
        else if (!(sc.flags & kSuppressArguments))
            locals->deferArguments();
        if (sc.flags & kPreloadSuper)
            preload(suppressSuper ? Value() : Value(makeSuperObject(homeObj, thisv)));
        else if (!suppressSuper)
            locals->deferSuper();
        if (sc.flags & kPreloadRoot)
            preload(resolveTarget(baseClip, "_root") ? Value(resolveTarget(baseClip, "_root")) : Value());
        if (sc.flags & kPreloadParent)
            if (Object* parent = resolveTarget(baseClip, "_parent"))
                preload(Value(parent));
        if (sc.flags & kPreloadGlobal)
            preload(Value(m_global));
        for (size_t i = 0; i < sc.params.size(); ++i) {
            Value v = i < args.size() ? args[i] : Value();
            if (sc.params[i].reg) {
                if (sc.params[i].reg < f.registers.size())
                    f.registers[sc.params[i].reg] = v;
            } else if (!sc.params[i].name.empty()) {
                locals->put(sc.params[i].name, v);
            }
        }
    } else {
        locals->addThis(thisv);
        locals->deferArguments();
        if (m_version >= 6)
            locals->deferSuper();
        for (size_t i = 0; i < sc.params.size(); ++i)
            locals->put(sc.params[i].name, i < args.size() ? args[i] : Value());
    }
    ++m_depth;
    Object* outerFunction = m_currentFunction;
    m_currentFunction = fn;
    Value result;
    Completion c = execute(f, result);
    m_currentFunction = outerFunction;
    --m_depth;
    // A closure made here (or a with block inside it) keeps the scope, and
    // with it the activation: that one stays on the heap, its deferred
    // locals built while the call's values are still there.
    f.scope.reset();
    f.locals = nullptr;
    if (!localScope.expired() || locals->escaped()) {
        locals->settle(*this);
        m_heap.push_back(std::move(ownedLocals));
    } else if (m_spareActivations.size() < size_t(kMaxCallDepth)) {
        locals->reset();
        m_spareActivations.push_back(std::move(ownedLocals));
    }
    if (c == Completion::Return)
        return result;
    return Value();
}

Object* Vm::makeSuperObject(Object* home, const Value& thisv)
{
    return alloc<SuperObject>(home, thisv, caseInsensitive());
}

} // namespace rt::avm1
