// Object, Function, Boolean, Number, Error, AsBroadcaster and the global functions.

#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/ClipObject.h"
#include "runtime/avm1/ClipOps.h"
#include "runtime/avm1/TextFieldBinding.h"
#include "runtime/avm1/Vm.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace rt::avm1 {
bool Interp_strictSame(const Value& a, const Value& b);

namespace {

Value objectCtor(CallInfo& c)
{
    Value a = c.arg(0);
    if (a.isObject())
        return a;
    if (c.count() && !a.isNullish())
        return Value(c.vm.toObject(a));
    if (c.construct)
        return c.thisv;
    // Called without new and without a value, Object() gives a bare object.
    return Value(c.vm.alloc<Object>(nullptr, c.vm.caseInsensitive()));
}

Value objToString(CallInfo& c)
{
    Object* o = c.thisObject();
    if (o && o->kind() == Kind::Function)
        return Value("[type Function]");
    return Value("[object Object]");
}

Value objValueOf(CallInfo& c)
{
    Object* o = c.thisObject();
    if (o && (o->kind() == Kind::Boolean || o->kind() == Kind::Number || o->kind() == Kind::String))
        return o->primitive;
    return c.thisv;
}

Value objHasOwnProperty(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o || !c.count())
        return Value(false);
    return Value(c.vm.hasOwn(o, c.vm.toString(c.arg(0))));
}

Value objIsPropertyEnumerable(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value(false);
    Property* p = o->findOwn(c.vm.toString(c.arg(0)));
    return Value(p && !(p->flags & kDontEnum) && c.vm.visible(*p));
}

Value objIsPrototypeOf(CallInfo& c)
{
    Object* o = c.thisObject();
    Object* v = c.arg(0).asObject();
    if (!o || !v)
        return Value(false);
    for (Object* cur = v->proto(); cur; cur = cur->proto())
        if (cur == o)
            return Value(true);
    return Value(false);
}

Value objAddProperty(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o || c.count() < 3)
        return Value(false);
    std::string name = c.vm.toString(c.arg(0));
    Object* g = c.arg(1).asObject();
    Value setter = c.arg(2);
    if (name.empty() || !c.vm.isCallable(c.arg(1)))
        return Value(false);
    if (!setter.isNull() && !c.vm.isCallable(setter))
        return Value(false);
    // A plain value the property had stays behind the accessors (watchers
    // see it as the old value).
    Value old;
    if (Property* existing = o->findOwn(name))
        old = existing->value;
    Property& p = o->put(name, old);
    p.getter = g;
    p.setter = setter.asObject();
    if (!p.setter)
        p.flags |= kReadOnly;
    // An index past an array's end is an element like any other: the
    // length grows over it.
    int32_t idx;
    if (ArrayObject* a = asArray(o); a && ArrayObject::parseIndex(name, idx) && idx >= a->length())
        a->setLength(int32_t(uint32_t(idx) + 1u));
    return Value(true);
}

Value objWatch(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o || c.count() < 2 || !c.vm.isCallable(c.arg(1)))
        return Value(false);
    std::string name = c.vm.toString(c.arg(0));
    if (Object::Watch* w = o->findWatch(name)) {
        w->callback = c.arg(1).asObject();
        w->userData = c.arg(2);
    } else {
        o->watches.push_back(Object::Watch{name, c.arg(1).asObject(), c.arg(2)});
    }
    return Value(true);
}

Value objUnwatch(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value(false);
    std::string name = c.vm.toString(c.arg(0));
    for (auto it = o->watches.begin(); it != o->watches.end(); ++it)
        if (o->namesEqual(it->name, name)) {
            o->watches.erase(it);
            return Value(true);
        }
    return Value(false);
}

Value objRegisterClass(CallInfo& c)
{
    // Object.registerClass(symbol, ctor) in the table for the calling code's
    // version; the display side reads it. null or undefined takes the symbol's class away.
    if (c.count() < 2)
        return Value(false);
    Value ctor = c.arg(1);
    if (!ctor.isNullish() && !c.vm.isCallable(ctor))
        return Value(false);
    const Program* p = c.vm.runningProgram();
    Object* table = c.vm.classRegistry(p ? p->swfVersion : c.vm.swfVersion(), true);
    std::string name = c.vm.toString(c.arg(0));
    // The latest registration wins, in the spelling it used.
    table->removeOwn(name);
    if (!ctor.isNullish())
        table->put(name, ctor);
    return Value(true);
}

// ASSetPropFlags(obj, names, set, clear): names is a comma list, an array or null for all.
Value asSetPropFlags(CallInfo& c)
{
    Object* o = c.arg(0).asObject();
    if (!o)
        return Value();
    uint16_t setBits = uint16_t(c.vm.toInt32(c.arg(2)));
    uint16_t clearBits = uint16_t(c.vm.toInt32(c.arg(3)));
    std::vector<std::string> names;
    Value n = c.arg(1);
    bool all = n.isNull();
    if (auto* arr = asArray(n.asObject())) {
        size_t count = std::min(arr->size(), std::max<size_t>(arr->ownCount(), 65536));
        for (size_t i = 0; i < count; ++i)
            names.push_back(c.vm.toString(arr->at(i)));
    } else if (!all) {
        std::string s = c.vm.toString(n);
        size_t start = 0;
        while (start <= s.size()) {
            size_t comma = s.find(',', start);
            names.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    bool proto = all;
    for (auto& nm : names)
        proto = proto || o->namesEqual(nm, "__proto__");
    if (proto)
        o->protoFlags = uint16_t((o->protoFlags & ~clearBits) | setBits);
    o->forEachOwnMutable([&](Property& p) {
        bool hit = all;
        for (auto& nm : names)
            if (o->namesEqual(nm, p.name))
                hit = true;
        if (hit)
            p.flags = uint16_t((p.flags & ~clearBits) | setBits);
    });
    return Value();
}

// call and apply run a function on null or undefined with _global as this.
// The this call() and apply() run a function with: a primitive made an
// object by its constructor, _global when there is none.
Value thisForCall(Vm& vm, const Value& v)
{
    if (v.isObject())
        return v;
    Object* o = v.isNullish() ? nullptr : vm.coerceToObject(v);
    return Value(o ? o : vm.global());
}

Value functionCall(CallInfo& c)
{
    Value thisv = thisForCall(c.vm, c.arg(0));
    std::span<const Value> rest = c.count() > 1 ? c.args.subspan(1) : std::span<const Value>();
    return c.vm.call(c.thisv, thisv, rest);
}

Value functionApply(CallInfo& c)
{
    Value thisv = thisForCall(c.vm, c.arg(0));
    // Any object with a length serves as the argument list.
    std::vector<Value> args;
    if (auto* arr = asArray(c.arg(1).asObject())) {
        // A length far past the elements does not make millions of arguments.
        size_t count = std::min(arr->size(), std::max<size_t>(arr->ownCount(), 65536));
        for (size_t i = 0; i < count; ++i)
            args.push_back(arr->at(i));
    } else if (Object* o = c.arg(1).asObject()) {
        double n = c.vm.toNumber(c.vm.get(o, "length"));
        size_t count = n > 0 ? size_t(std::min(n, 65536.0)) : 0;
        for (size_t i = 0; i < count; ++i)
            args.push_back(c.vm.get(o, std::to_string(i)));
    }
    return c.vm.call(c.thisv, thisv, args);
}

Value functionCtor(CallInfo& c)
{
    // Function(x) gives its first argument back, whatever it is (super(x)
    // too); without one, an empty object with no prototype.
    if (c.count() > 0 && (!c.construct || c.viaSuper || c.vm.isCallable(c.arg(0))))
        return c.arg(0);
    if (c.construct)
        return c.thisv;
    Object* o = c.vm.newObject();
    o->setProto(nullptr);
    return Value(o);
}

Value booleanCtor(CallInfo& c)
{
    bool b = c.count() ? c.vm.toBoolean(c.arg(0)) : false;
    if (c.construct) {
        c.thisObject()->setKind(Kind::Boolean);
        c.thisObject()->primitive = Value(b);
        return c.thisv;
    }
    // Boolean() with nothing to convert gives undefined.
    return c.count() ? Value(b) : Value();
}

Value booleanToString(CallInfo& c)
{
    Object* o = c.thisObject();
    if (c.thisv.isBool())
        return Value(c.thisv.asBool() ? "true" : "false");
    if (o && o->kind() == Kind::Boolean)
        return Value(o->primitive.asBool() ? "true" : "false");
    return Value();
}

Value booleanValueOf(CallInfo& c)
{
    Object* o = c.thisObject();
    if (c.thisv.isBool())
        return c.thisv;
    if (o && o->kind() == Kind::Boolean)
        return o->primitive;
    return Value();
}

Value numberCtor(CallInfo& c)
{
    double n = c.count() ? c.vm.toNumber(c.arg(0)) : 0.0;
    if (c.construct) {
        c.thisObject()->setKind(Kind::Number);
        c.thisObject()->primitive = Value(n);
        return c.thisv;
    }
    return Value(n);
}

double thisNumber(CallInfo& c, bool& ok)
{
    ok = true;
    if (c.thisv.isNumber())
        return c.thisv.asNumber();
    Object* o = c.thisObject();
    if (o && o->kind() == Kind::Number)
        return o->primitive.asNumber();
    ok = false;
    return NAN;
}

Value numberToStringM(CallInfo& c)
{
    bool ok;
    double n = thisNumber(c, ok);
    if (!ok)
        return Value();
    int radix = c.count() && !c.arg(0).isUndefined() ? c.vm.toInt32(c.arg(0)) : 10;
    return Value(numberToRadix(n, radix));
}

Value numberValueOf(CallInfo& c)
{
    bool ok;
    double n = thisNumber(c, ok);
    return ok ? Value(n) : Value();
}

Value errorCtor(CallInfo& c)
{
    Object* o = c.construct ? c.thisObject() : c.vm.newObject(c.vm.errorProto);
    if (c.count() && !c.arg(0).isUndefined())
        o->put("message", c.arg(0));
    return Value(o);
}

Value errorToString(CallInfo& c)
{
    return Value(c.vm.toString(c.vm.get(c.thisObject(), "message")));
}

// ---- global functions ----

Value gTrace(CallInfo& c)
{
    Value v = c.arg(0);
    c.vm.host().trace(v.isUndefined() ? "undefined" : c.vm.toString(v));
    return Value();
}

// A missing argument is NaN to both, whatever the version makes of undefined.
Value gIsNaN(CallInfo& c) { return Value(!c.count() || std::isnan(c.vm.toNumber(c.arg(0)))); }
Value gIsFinite(CallInfo& c) { return Value(c.count() && std::isfinite(c.vm.toNumber(c.arg(0)))); }

static bool isParseSpace(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

static int digitValue(char ch)
{
    return ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'z' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'Z' ? ch - 'A' + 10 : 99;
}

// parseInt(text, radix). A "0x" prefix counts only at the very start of the
// text (then white space and a sign may follow it); a sign right before such
// a prefix is dropped with the zero, leaving the parse at the "x". A leading
// zero means octal only when no white space precedes it and every character
// after it is an octal digit. An explicit radix outside 2..36 gives NaN.
Value gParseInt(CallInfo& c)
{
    if (!c.count())
        return Value();
    std::string s = c.vm.toString(c.arg(0));
    int radix = 0;
    if (c.count() > 1) {
        radix = c.vm.toInt32(c.arg(1));
        if (radix < 2 || radix > 36)
            return Value(NAN);
    }
    auto isHexPrefix = [&](size_t at) { return at + 1 < s.size() && s[at] == '0' && (s[at + 1] == 'x' || s[at + 1] == 'X'); };
    size_t i = 0;
    bool neg = false;
    if (isHexPrefix(0)) {
        i = 2;
        if (!radix)
            radix = 16;
        while (i < s.size() && isParseSpace(s[i]))
            ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            neg = s[i++] == '-';
    } else if (s.size() > 2 && (s[0] == '+' || s[0] == '-') && isHexPrefix(1)) {
        i = 2;
        if (!radix)
            radix = 10;
    } else {
        while (i < s.size() && isParseSpace(s[i]))
            ++i;
        bool spaced = i > 0;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            neg = s[i++] == '-';
        if (!radix) {
            radix = 10;
            if (!spaced && i + 1 < s.size() && s[i] == '0') {
                bool octal = true;
                for (size_t k = i; k < s.size() && octal; ++k)
                    octal = s[k] >= '0' && s[k] <= '7';
                if (octal)
                    radix = 8;
            }
        }
    }
    double v = 0;
    bool any = false;
    for (; i < s.size(); ++i) {
        int d = digitValue(s[i]);
        if (d >= radix)
            break;
        v = v * radix + d;
        any = true;
    }
    if (!any)
        return Value(NAN);
    return Value(neg ? -v : v);
}

// parseFloat(text): the longest number at the start. The digits are summed
// one by one (tenths, hundredths... as doubles), which is why ".1499999"
// is not the nearest double to 0.1499999. A second point is skipped and the
// digits go on, but then no exponent is read; the exponent wraps to 32 bits.
Value gParseFloat(CallInfo& c)
{
    if (!c.count())
        return Value();
    std::string s = c.vm.toString(c.arg(0));
    size_t i = 0;
    while (i < s.size() && isParseSpace(s[i]))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        neg = s[i++] == '-';
    double v = 0, place = 0.1;
    bool digits = false, fraction = false, secondPoint = false;
    for (; i < s.size(); ++i) {
        char ch = s[i];
        if (ch >= '0' && ch <= '9') {
            digits = true;
            if (fraction) {
                v += (ch - '0') * place;
                place /= 10;
            } else {
                v = v * 10 + (ch - '0');
            }
        } else if (ch == '.') {
            if (fraction)
                secondPoint = true;
            fraction = true;
        } else {
            break;
        }
    }
    if (!digits)
        return Value(NAN);
    if (!secondPoint && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t k = i + 1;
        bool eneg = false;
        if (k < s.size() && (s[k] == '+' || s[k] == '-'))
            eneg = s[k++] == '-';
        uint32_t e = 0;
        for (; k < s.size() && s[k] >= '0' && s[k] <= '9'; ++k)
            e = e * 10 + uint32_t(s[k] - '0');
        int32_t exp = int32_t(e);
        if (eneg)
            exp = -exp;
        if (exp > 0)
            v *= std::pow(10.0, exp);
        else if (exp < 0)
            v /= std::pow(10.0, -double(exp));
    }
    return Value(neg ? -v : v);
}

Value gEscape(CallInfo& c)
{
    std::string s = c.vm.toString(c.arg(0)), out;
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char ch : s) {
        if (isalnum(ch))
            out += char(ch);
        else {
            out += '%';
            out += hex[ch >> 4];
            out += hex[ch & 15];
        }
    }
    return Value(out);
}

Value gUnescape(CallInfo& c)
{
    std::string s = c.vm.toString(c.arg(0)), out;
    auto hv = [](char ch) { return ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1; };
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            // A broken escape is dropped up to and including its first bad
            // character: "%zz" gives "z", "%4zz" gives "z", a lone "%" nothing.
            if (i + 1 >= s.size() || hv(s[i + 1]) < 0) {
                i += 1;
                continue;
            }
            if (i + 2 >= s.size() || hv(s[i + 2]) < 0) {
                i += 2;
                continue;
            }
            out += char(hv(s[i + 1]) * 16 + hv(s[i + 2]));
            i += 2;
        } else if (s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return Value(out);
}

Value gGetTimer(CallInfo& c) { return Value(std::floor(c.vm.host().timerMs())); }
Value gGetVersion(CallInfo&) { return Value(kPlayerVersion); }
Value gRandom(CallInfo& c)
{
    int max = c.vm.toInt32(c.arg(0));
    return Value(max > 0 ? double(std::rand() % max) : 0.0);
}

Value gFscommand(CallInfo& c)
{
    c.vm.host().fscommand(c.vm.toString(c.arg(0)), c.vm.toString(c.arg(1)));
    return Value();
}

Value gGetUrl(CallInfo& c)
{
    scriptGetUrl(c.vm, c.thisObject(), c.vm.toString(c.arg(0)), c.vm.toString(c.arg(1)), 0);
    return Value();
}

Value timerStart(CallInfo& c, bool once)
{
    Vm::Timer t;
    size_t first;
    // A missing or undefined interval makes no timer (null counts as 0).
    if (c.vm.isCallable(c.arg(0))) {
        if (c.arg(1).isUndefined())
            return Value();
        t.target = c.arg(0);
        t.intervalMs = c.vm.toNumber(c.arg(1));
        first = 2;
    } else if (c.arg(0).isObject()) {
        if (c.arg(2).isUndefined())
            return Value();
        t.target = c.arg(0);
        t.method = c.vm.toString(c.arg(1));
        t.intervalMs = c.vm.toNumber(c.arg(2));
        first = 3;
    } else {
        return Value();
    }
    if (std::isnan(t.intervalMs) || t.intervalMs < 0)
        t.intervalMs = 0;
    for (size_t i = first; i < c.count(); ++i)
        t.args.push_back(c.args[i]);
    t.once = once;
    t.id = c.vm.nextTimerId++;
    t.nextMs = c.vm.host().timerMs() + t.intervalMs;
    c.vm.timers[t.id] = t;
    return Value(double(t.id));
}

Value gSetInterval(CallInfo& c) { return timerStart(c, false); }
Value gSetTimeout(CallInfo& c) { return timerStart(c, true); }
Value gClearInterval(CallInfo& c)
{
    c.vm.timers.erase(c.vm.toInt32(c.arg(0)));
    return Value();
}

// ---- AsBroadcaster ----

// Listeners match as == does: undefined and null are the same listener.
bool sameListener(const Value& a, const Value& b)
{
    return (a.isNullish() && b.isNullish()) || Interp_strictSame(a, b);
}

// addListener moves a listener already there to the end.
Value bcAddListener(CallInfo& c)
{
    Object* o = c.thisObject();
    auto* list = asArray(c.vm.get(o, "_listeners").asObject());
    if (!list)
        return Value(false);
    std::vector<Value> e = list->values();
    e.erase(std::remove_if(e.begin(), e.end(), [&](const Value& v) { return sameListener(v, c.arg(0)); }), e.end());
    e.push_back(c.arg(0));
    list->assign(e);
    return Value(true);
}

Value bcRemoveListener(CallInfo& c)
{
    Object* o = c.thisObject();
    auto* list = asArray(c.vm.get(o, "_listeners").asObject());
    if (!list)
        return Value(false);
    std::vector<Value> e = list->values();
    for (size_t i = 0; i < e.size(); ++i)
        if (sameListener(e[i], c.arg(0))) {
            e.erase(e.begin() + long(i));
            list->assign(e);
            return Value(true);
        }
    return Value(false);
}

Value bcBroadcastMessage(CallInfo& c)
{
    Object* o = c.thisObject();
    auto* list = asArray(c.vm.get(o, "_listeners").asObject());
    if (!list || !c.count())
        return Value();
    std::string name = c.vm.toString(c.arg(0));
    std::vector<Value> copy = list->values();
    std::span<const Value> rest = c.args.subspan(1);
    for (auto& l : copy) {
        // A clip that left the stage hears nothing.
        if (auto* clip = dynamic_cast<ClipObject*>(l.asObject()); clip && clip->dead())
            continue;
        // As CallMethod does, an empty name calls the listener itself.
        if (name.empty())
            c.vm.call(l, Value(), rest);
        else
            c.vm.callMethod(l, name, rest);
    }
    return Value(true);
}

Value bcInitialize(CallInfo& c)
{
    Object* o = c.arg(0).asObject();
    if (!o)
        return Value();
    Object* b = c.vm.asBroadcaster;
    o->putFlags("_listeners", Value(c.vm.newArray()), kDontEnum);
    for (const char* m : {"broadcastMessage", "addListener", "removeListener"})
        o->putFlags(m, c.vm.get(b, m), kDontEnum);
    return Value();
}

} // namespace

bool Interp_strictSame(const Value& a, const Value& b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case Type::Undefined:
    case Type::Null: return true;
    case Type::Boolean: return a.asBool() == b.asBool();
    case Type::Number: return a.asNumber() == b.asNumber();
    case Type::String: return a.asString() == b.asString();
    case Type::Object: return a.asObject() == b.asObject();
    }
    return false;
}

void installCore(Vm& vm, Object* g)
{
    // Object.prototype and Function.prototype come first: everything else hangs off them.
    vm.objectProto = vm.alloc<Object>(nullptr, vm.caseInsensitive());
    vm.functionProto = vm.alloc<Object>(vm.objectProto, vm.caseInsensitive());
    // _global has no prototype: it prints as [type Object] and has no valueOf.
    (void)g;
    Object* op = vm.objectProto;
    vm.objectCtor = vm.makeClass("Object", objectCtor, op);
    vm.method(op, "toString", objToString);
    vm.method(op, "toLocaleString", objToString);
    vm.method(op, "valueOf", objValueOf);
    vm.method(op, "hasOwnProperty", objHasOwnProperty);
    vm.method(op, "isPropertyEnumerable", objIsPropertyEnumerable);
    vm.method(op, "isPrototypeOf", objIsPrototypeOf);
    vm.method(op, "addProperty", objAddProperty);
    vm.method(op, "watch", objWatch);
    vm.method(op, "unwatch", objUnwatch);
    vm.method(vm.objectCtor, "registerClass", objRegisterClass);
    // The functions themselves are Objects' hidden to SWF 5 movies.
    op->forEachOwnMutable([](Property& p) {
        if (p.name == "hasOwnProperty" || p.name == "isPropertyEnumerable" || p.name == "isPrototypeOf" || p.name == "addProperty" || p.name == "watch" || p.name == "unwatch")
            p.flags |= kVersion6;
    });

    vm.functionCtor = vm.makeClass("Function", functionCtor, vm.functionProto);
    vm.method(vm.functionProto, "call", functionCall);
    vm.method(vm.functionProto, "apply", functionApply);
    vm.functionProto->put("__proto__", Value());
    vm.functionProto->removeOwn("__proto__");
    vm.objectCtor->setProto(vm.functionProto);

    vm.booleanProto = vm.newObject();
    vm.booleanProto->setKind(Kind::Boolean);
    vm.booleanProto->primitive = Value(false);
    vm.makeClass("Boolean", booleanCtor, vm.booleanProto);
    vm.method(vm.booleanProto, "toString", booleanToString);
    vm.method(vm.booleanProto, "valueOf", booleanValueOf);

    vm.numberProto = vm.newObject();
    vm.numberProto->setKind(Kind::Number);
    vm.numberProto->primitive = Value(0.0);
    FunctionObject* num = vm.makeClass("Number", numberCtor, vm.numberProto);
    vm.method(vm.numberProto, "toString", numberToStringM);
    vm.method(vm.numberProto, "valueOf", numberValueOf);
    uint16_t constFlags = kDontEnum | kDontDelete | kReadOnly;
    num->putFlags("MAX_VALUE", Value(1.79769313486231e+308), constFlags);
    num->putFlags("MIN_VALUE", Value(4.9406564584124654e-324), constFlags);
    num->putFlags("NaN", Value(NAN), constFlags);
    num->putFlags("POSITIVE_INFINITY", Value(INFINITY), constFlags);
    num->putFlags("NEGATIVE_INFINITY", Value(-INFINITY), constFlags);

    vm.errorProto = vm.newObject();
    vm.makeClass("Error", errorCtor, vm.errorProto);
    vm.errorProto->putFlags("message", Value("Error"), kDontEnum);
    vm.errorProto->putFlags("name", Value("Error"), kDontEnum);
    vm.method(vm.errorProto, "toString", errorToString);

    vm.method(g, "trace", gTrace);
    vm.method(g, "isNaN", gIsNaN);
    vm.method(g, "isFinite", gIsFinite);
    vm.method(g, "parseInt", gParseInt);
    vm.method(g, "parseFloat", gParseFloat);
    vm.method(g, "escape", gEscape);
    vm.method(g, "unescape", gUnescape);
    vm.method(g, "getTimer", gGetTimer);
    vm.method(g, "getVersion", gGetVersion);
    vm.method(g, "random", gRandom);
    vm.method(g, "fscommand", gFscommand);
    vm.method(g, "getURL", gGetUrl);
    vm.method(g, "setInterval", gSetInterval);
    vm.method(g, "setTimeout", gSetTimeout);
    vm.method(g, "clearInterval", gClearInterval);
    vm.method(g, "clearTimeout", gClearInterval);
    vm.method(g, "ASSetPropFlags", asSetPropFlags);
    g->putFlags("NaN", Value(NAN), kDontEnum);
    g->putFlags("Infinity", Value(INFINITY), kDontEnum);

    Object* bc = vm.newNative([](CallInfo& c) { return c.construct ? c.thisv : Value(); }, 0, vm.newObject());
    vm.asBroadcaster = bc;
    g->putFlags("AsBroadcaster", Value(bc), kDontEnum);
    vm.method(bc, "initialize", bcInitialize);
    vm.method(bc, "addListener", bcAddListener);
    vm.method(bc, "removeListener", bcRemoveListener);
    vm.method(bc, "broadcastMessage", bcBroadcastMessage);
}

void Vm::installBuiltins()
{
    m_global = alloc<Object>(nullptr, caseInsensitive());
    installCore(*this, m_global);
    installArray(*this, m_global);
    installString(*this, m_global);
    installMath(*this, m_global);
    installXml(*this, m_global);
    installLoad(*this, m_global);
    installClipClasses(*this, m_global);
    installText(*this, m_global);
    installGeom(*this, m_global);
    installBitmap(*this, m_global);
    installSound(*this, m_global);
    installMovieLoading(*this, m_global);
    installNet(*this, m_global);
    installSharedObject(*this, m_global);
    installSocket(*this, m_global);
    installExternal(*this, m_global);
    installInput(*this, m_global);
    installAbsent(*this, m_global);
    installNative(*this, m_global);
}

} // namespace rt::avm1
