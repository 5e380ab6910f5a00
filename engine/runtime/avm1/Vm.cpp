#include "runtime/avm1/Vm.h"

#include "runtime/avm1/ClipOps.h"
#include "runtime/avm1/Loader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

namespace rt::avm1 {

Vm::Vm(VmHost& host, int swfVersion) : m_host(host), m_version(swfVersion)
{
    m_realm = realmOf(swfVersion);
    installBuiltins();
    m_realms[m_realm].built = true;
}

void Vm::storeRealm(Realm& r)
{
    r.global = m_global;
    r.objectProto = objectProto, r.functionProto = functionProto, r.arrayProto = arrayProto;
    r.stringProto = stringProto, r.numberProto = numberProto, r.booleanProto = booleanProto;
    r.dateProto = dateProto, r.errorProto = errorProto, r.movieClipProto = movieClipProto;
    r.buttonProto = buttonProto, r.textFieldProto = textFieldProto, r.xmlNodeProto = xmlNodeProto;
    r.xmlProto = xmlProto, r.asBroadcaster = asBroadcaster;
    r.objectCtor = objectCtor, r.functionCtor = functionCtor, r.arrayCtor = arrayCtor;
    r.natives = std::move(natives);
    natives.clear();
}

void Vm::loadRealm(Realm& r)
{
    m_global = r.global;
    objectProto = r.objectProto, functionProto = r.functionProto, arrayProto = r.arrayProto;
    stringProto = r.stringProto, numberProto = r.numberProto, booleanProto = r.booleanProto;
    dateProto = r.dateProto, errorProto = r.errorProto, movieClipProto = r.movieClipProto;
    buttonProto = r.buttonProto, textFieldProto = r.textFieldProto, xmlNodeProto = r.xmlNodeProto;
    xmlProto = r.xmlProto, asBroadcaster = r.asBroadcaster;
    objectCtor = r.objectCtor, functionCtor = r.functionCtor, arrayCtor = r.arrayCtor;
    natives = std::move(r.natives);
    r.natives.clear();
}

int Vm::enterRealm(int swfVersion)
{
    int was = m_realm;
    switchRealm(realmOf(swfVersion));
    return was;
}

void Vm::leaveRealm(int realm)
{
    switchRealm(realm);
}

void Vm::switchRealm(int realm)
{
    if (realm == m_realm || realm < 0 || realm > 1)
        return;
    storeRealm(m_realms[m_realm]);
    m_realm = realm;
    Realm& r = m_realms[realm];
    if (r.built) {
        loadRealm(r);
        return;
    }
    // The first code of the other versions builds its classes afresh.
    loadRealm(r);
    installBuiltins();
    r.built = true;
}

Vm::~Vm() = default;

Object* Vm::newObject(Object* proto)
{
    return alloc<Object>(proto ? proto : objectProto, caseInsensitive());
}

ArrayObject* Vm::newArray(std::vector<Value> elements)
{
    auto* a = alloc<ArrayObject>(arrayProto, caseInsensitive());
    a->assign(elements);
    return a;
}

FunctionObject* Vm::newNative(NativeFn fn, int length, Object* prototype)
{
    auto* f = alloc<FunctionObject>(functionProto, caseInsensitive());
    f->native = fn;
    (void)length;
    if (prototype) {
        f->putFlags("prototype", Value(prototype), kDontEnum | kDontDelete);
        prototype->putFlags("constructor", Value(f), kDontEnum);
    }
    return f;
}

FunctionObject* Vm::method(Object* on, const char* name, NativeFn fn, int length, uint16_t flags)
{
    FunctionObject* f = newNative(fn, length);
    on->putFlags(name, Value(f), flags);
    return f;
}

FunctionObject* Vm::makeClass(const char* name, NativeFn fn, Object* prototype, Object* on)
{
    FunctionObject* f = newNative(fn, 0, prototype);
    (on ? on : m_global)->putFlags(name, Value(f), kDontEnum);
    return f;
}

// ---- conversions ----

double Vm::toNumber(const Value& v)
{
    switch (v.type()) {
    case Type::Undefined:
    case Type::Null: return m_version >= 7 ? NAN : 0.0;
    case Type::Boolean: return v.asBool() ? 1 : 0;
    case Type::Number: return v.asNumber();
    case Type::String: return stringToNumber(v.asString(), m_version);
    case Type::Object: {
        Value p = toPrimitive(v);
        if (p.isObject())
            return m_version < 5 ? 0.0 : NAN;
        return toNumber(p);
    }
    }
    return NAN;
}

std::string Vm::toString(const Value& v)
{
    switch (v.type()) {
    case Type::Undefined: return m_version >= 7 ? "undefined" : "";
    case Type::Null: return "null";
    case Type::Boolean:
        // SWF 4 timelines print booleans as numbers; functions, which only
        // SWF 5 code can define, follow SWF 5 rules even in SWF 4 movies.
        if (m_version < 5 && !m_currentFunction)
            return v.asBool() ? "1" : "0";
        return v.asBool() ? "true" : "false";
    case Type::Number: return numberToString(v.asNumber());
    case Type::String: return v.asString();
    case Type::Object: {
        Object* o = v.asObject();
        if (o->kind() >= Kind::Clip && o->kind() <= Kind::TextField && !o->clip()) {
            // A removed clip: the one now at its path, else its old path
            // while it unloads, else nothing.
            Object* l = liveObject(o);
            if (!l->clip())
                return clipGone(o) ? std::string() : targetPath(o);
            o = l;
        }
        if (o->clip() && !o->findOwn("toString")) {
            // Clips print as their target path unless a toString was defined on them.
            Value ts;
            Object* holder = o->proto();
            if (!holder || !getIfPresent(o, "toString", ts) || !isCallable(ts) || static_cast<FunctionObject*>(ts.asObject())->native)
                return targetPath(o);
        }
        // A toString that gives anything but a text leaves the type name.
        // Conversions find their methods without __resolve.
        Value fn, r;
        if (getIfPresent(o, "toString", fn))
            r = call(fn, v, {});
        if (!r.isString() || m_throwing)
            return o->kind() == Kind::Function ? "[type Function]" : "[type Object]";
        return r.asString();
    }
    }
    return "";
}

bool Vm::toBoolean(const Value& v)
{
    switch (v.type()) {
    case Type::Undefined:
    case Type::Null: return false;
    case Type::Boolean: return v.asBool();
    case Type::Number: return v.asNumber() != 0 && !std::isnan(v.asNumber());
    case Type::String:
        if (m_version >= 7)
            return !v.asString().empty();
        {
            double n = stringToNumber(v.asString(), m_version);
            return n != 0 && !std::isnan(n);
        }
    case Type::Object: return true;
    }
    return false;
}

Value Vm::toPrimitive(const Value& v, bool hintString)
{
    if (!v.isObject())
        return v;
    Object* o = v.asObject();
    if (o->kind() == Kind::Date && !hintString)
        hintString = true;
    if (o->clip() && !hintString) {
        // Clips have no primitive value of their own: arithmetic on them gives NaN.
        Value vo = get(o, "valueOf");
        if (!isCallable(vo) || static_cast<FunctionObject*>(vo.asObject())->native)
            return v;
    }
    // Without a hint only valueOf is asked: an object whose valueOf gives an
    // object stays one (arithmetic on it is NaN, "a" + it calls toString).
    Value f1;
    getIfPresent(o, hintString ? "toString" : "valueOf", f1);
    if (isCallable(f1)) {
        Value r = call(f1, v, {});
        if (!r.isObject())
            return r;
        // A Date's toString that gives an object is not followed by valueOf:
        // the Date stays an object.
        if (o->kind() == Kind::Date)
            return v;
    } else if (o->kind() == Kind::Date) {
        // Nor is a Date's toString that is missing: its value is undefined.
        return Value();
    } else if (!hintString) {
        // An object with no valueOf at all (one without a prototype) is undefined.
        return Value();
    }
    if (hintString) {
        Value f2;
        getIfPresent(o, "valueOf", f2);
        if (isCallable(f2)) {
            Value r = call(f2, v, {});
            if (!r.isObject())
                return r;
        }
    }
    return v;
}

Object* Vm::toObject(const Value& v)
{
    switch (v.type()) {
    case Type::Undefined:
    case Type::Null: return nullptr;
    case Type::Object: return v.asObject();
    case Type::Boolean: {
        Object* o = alloc<Object>(booleanProto, caseInsensitive(), Kind::Boolean);
        o->primitive = v;
        return o;
    }
    case Type::Number: {
        Object* o = alloc<Object>(numberProto, caseInsensitive(), Kind::Number);
        o->primitive = v;
        return o;
    }
    case Type::String: {
        Object* o = alloc<Object>(stringProto, caseInsensitive(), Kind::String);
        o->primitive = v;
        return o;
    }
    }
    return nullptr;
}

Vm::WrapperCtor Vm::wrapperConstructor(const Value& v, Value& ctor)
{
    const char* ctorName = nullptr;
    Object* proto = nullptr;
    switch (v.type()) {
    case Type::Boolean: ctorName = "Boolean", proto = booleanProto; break;
    case Type::Number: ctorName = "Number", proto = numberProto; break;
    case Type::String: ctorName = "String", proto = stringProto; break;
    default: return WrapperCtor::None;
    }
    if (!getIfPresent(m_global, ctorName, ctor) || !isCallable(ctor))
        return WrapperCtor::None;
    auto* f = static_cast<FunctionObject*>(ctor.asObject());
    const Property* pp = f->findOwn("prototype");
    return f->native && pp && pp->value.asObject() == proto ? WrapperCtor::Builtin : WrapperCtor::Replaced;
}

Object* Vm::coerceToObject(const Value& v)
{
    if (v.isObject())
        return v.asObject();
    Value ctor;
    switch (wrapperConstructor(v, ctor)) {
    case WrapperCtor::None: return nullptr;
    // The built-in constructor itself makes the plain wrapper; a replaced
    // one runs as new would run it.
    case WrapperCtor::Builtin: return toObject(v);
    case WrapperCtor::Replaced: break;
    }
    return construct(ctor, std::span<const Value>(&v, 1)).asObject();
}

std::string Vm::typeOf(const Value& v)
{
    if (!v.isObject())
        return typeName(v.type());
    Object* o = v.asObject();
    if (o->kind() == Kind::Clip)
        return "movieclip";
    if (o->kind() == Kind::Function)
        return "function";
    return "object";
}

// ---- properties ----

namespace {

std::string lowerName(std::string_view n)
{
    std::string s(n);
    for (char& c : s)
        c = char(std::tolower((unsigned char)c));
    return s;
}

} // namespace

bool Vm::visible(const Property& p) const
{
    // The version of the code looking decides: a SWF 5 movie loaded into a
    // SWF 6 one does not see the SWF 6 methods, and the other way round.
    int version = m_version;
    if (m_currentFrame && m_currentFrame->versionOverride)
        version = m_currentFrame->versionOverride;
    else if (m_currentFrame && m_currentFrame->program)
        version = m_currentFrame->isFunction ? std::max(5, int(m_currentFrame->program->swfVersion))
                                             : int(m_currentFrame->program->swfVersion);
    if ((p.flags & kVersion6) && version < 6)
        return false;
    if ((p.flags & kVersion7) && version < 7)
        return false;
    if ((p.flags & kVersion8) && version < 8)
        return false;
    if ((p.flags & kVersion9) && version < 9)
        return false;
    if ((p.flags & kVersion10) && version < 10)
        return false;
    if ((p.flags & kNotVersion6) && version == 6)
        return false;
    return true;
}

bool Vm::getIfPresent(Object* o, std::string_view name, Value& out)
{
    if (o && o->namesEqual(name, "__proto__")) {
        out = o->protoValue();
        return true;
    }
    int guard = 0;
    for (Object* cur = o; cur && guard < 256; cur = cur->proto(), ++guard) {
        if (cur->getSpecial(*this, name, out))
            return true;
        // String objects answer their length like a property of their own.
        if (cur->kind() == Kind::String && cur->primitive.isString() && name == "length" && !cur->findOwn(name)) {
            out = Value(double(utf8ToUtf16(cur->primitive.asString()).size()));
            return true;
        }
        if (Property* p = cur->findOwn(name)) {
            if (!visible(*p))
                continue;
            if (p->isAccessor()) {
                if (!p->getter) {
                    out = Value();
                    return true;
                }
                // Past the nesting limit the accessor is a plain value.
                if (specialDepth(cur, name) >= kMaxSpecialDepth) {
                    out = p->value;
                    return true;
                }
                ++specialDepth(cur, name);
                out = call(Value(p->getter), o->selfValue(), {});
                leaveSpecial(cur, name);
                return true;
            }
            out = p->value;
            return true;
        }
    }
    if (guard >= 256) {
        // A prototype chain that loops (or runs this long) stops the script.
        m_host.warn("a prototype chain of 256 objects was exceeded.");
        m_abort = true;
    }
    return false;
}

Value Vm::get(Object* o, std::string_view name)
{
    if (!o)
        return Value();
    Value out;
    if (getIfPresent(o, name, out))
        return out;
    if (name != "__resolve") {
        // The nearest __resolve that is a function answers. Numbers, texts
        // and clips there are passed over; any other object, or a getter,
        // ends the search with undefined.
        int guard = 0;
        for (Object* cur = o; cur && guard < 256; cur = cur->proto(), ++guard) {
            Property* p = cur->findOwn("__resolve");
            if (!p || !visible(*p))
                continue;
            if (p->isAccessor())
                return Value();
            const Value& r = p->value;
            if (isCallable(r)) {
                Value arg(name);
                return call(r, Value(o), std::span<const Value>(&arg, 1));
            }
            if (r.isObject() && !r.asObject()->clip())
                return Value();
        }
    }
    return Value();
}

bool Vm::has(Object* o, std::string_view name)
{
    if (name == "__proto__")
        return o && o->proto();
    int guard = 0;
    for (Object* cur = o; cur && guard < 256; cur = cur->proto(), ++guard) {
        if (cur->hasSpecial(*this, name))
            return true;
        if (Property* p = cur->findOwn(name))
            if (visible(*p))
                return true;
    }
    return false;
}

bool Vm::hasOwn(Object* o, std::string_view name)
{
    if (!o)
        return false;
    if (name == "__proto__")
        return o->proto() != nullptr;
    if (o->hasSpecial(*this, name))
        return true;
    if (o->kind() == Kind::String && o->primitive.isString() && name == "length")
        return true;
    // A property hidden from this version is still the object's own.
    return o->findOwn(name) != nullptr;
}

void Vm::set(Object* o, std::string_view name, const Value& v0)
{
    if (!o)
        return;
    bool proto = o->namesEqual(name, "__proto__");
    Value v = v0;
    // watch() callbacks see the old and new value and decide what is stored.
    if (!o->watches.empty()) {
        // Watchers may set the property again; their calls nest only so deep.
        if (Object::Watch* w = o->findWatch(name); w && w->callback && specialDepth(o, name) < kMaxSpecialDepth) {
            // The old value as stored: watchers do not run getters, and a
            // display object's native properties (a text field's text) have none.
            Value old;
            if (proto) {
                old = o->protoValue();
            } else if (o->clip()) {
                if (Property* own = o->findOwn(name); own && visible(*own) && !own->isAccessor())
                    old = own->value;
            } else {
                int guard = 0;
                for (Object* cur = o; cur && guard < 256; cur = cur->proto(), ++guard)
                    if (Property* p = cur->findOwn(name); p && visible(*p)) {
                        old = p->value;
                        break;
                    } else if (cur->getSpecial(*this, name, old)) {
                        break;
                    }
            }
            Object* cb = w->callback;
            Value argv[4] = {Value(name), old, v, w->userData};
            ++specialDepth(o, name);
            v = call(Value(cb), Value(o), std::span<const Value>(argv, 4));
            leaveSpecial(o, name);
        }
    }
    if (proto) {
        o->setProto(v.asObject());
        if (!v.isObject())
            o->protoOther = v;
        return;
    }
    if (o->setSpecial(*this, name, v))
        return;
    // Assigning to a property hidden from this version replaces it with a
    // plain visible one.
    if (Property* p = o->findOwn(name); p && !visible(*p)) {
        o->put(name, v);
        p->flags &= uint16_t(~(kVersion6 | kNotVersion6 | kVersion7 | kVersion8 | kVersion9 | kVersion10));
        return;
    }
    if (Property* p = o->findOwn(name); p && visible(*p)) {
        if (p->isAccessor()) {
            runSetter(o, o, name, p->setter, v);
            return;
        }
        if (p->flags & kReadOnly)
            return;
        p->value = v;
        return;
    }
    // An inherited setter runs with this = o.
    int guard = 0;
    for (Object* cur = o->proto(); cur && guard < 256; cur = cur->proto(), ++guard) {
        Property* p = cur->findOwn(name);
        if (!p || !visible(*p))
            continue;
        if (p->isAccessor()) {
            runSetter(o, cur, name, p->setter, v);
            return;
        }
        break;
    }
    o->put(name, v);
}

void Vm::runSetter(Object* self, Object* holder, std::string_view name, Object* setter, const Value& v)
{
    // The accessor's value slot keeps what was last assigned (it is what the
    // property reads as once accessors nest too deep); the setter runs
    // unless they already do.
    auto store = [&] {
        if (Property* p = holder->findOwn(name))
            p->value = v;
    };
    if (!setter || specialDepth(holder, name) >= kMaxSpecialDepth) {
        if (setter)
            store();
        return;
    }
    ++specialDepth(holder, name);
    call(Value(setter), self->selfValue(), std::span<const Value>(&v, 1));
    leaveSpecial(holder, name);
    store();
}

int& Vm::specialDepth(Object* o, std::string_view name)
{
    return m_specialDepth[{o, o->caseInsensitive() ? lowerName(name) : std::string(name)}];
}

void Vm::leaveSpecial(Object* o, std::string_view name)
{
    auto it = m_specialDepth.find({o, o->caseInsensitive() ? lowerName(name) : std::string(name)});
    if (it != m_specialDepth.end() && --it->second <= 0)
        m_specialDepth.erase(it);
}

bool Vm::remove(Object* o, std::string_view name)
{
    if (o->namesEqual(name, "__proto__")) {
        if (o->protoFlags & kDontDelete)
            return false;
        o->setProto(nullptr);
        return true;
    }
    Property* p = o->findOwn(name);
    if (!p || (p->flags & kDontDelete))
        return false;
    // A property made again is a new one: its accessors nest afresh.
    if (p->isAccessor() && !m_specialDepth.empty())
        m_specialDepth.erase({o, o->caseInsensitive() ? lowerName(name) : std::string(name)});
    return o->removeOwn(name);
}

Value Vm::getMember(const Value& base0, std::string_view name)
{
    Value base = live(base0);
    if (!base.isObject() && !base.isNullish()) {
        // A member of a primitive comes from the wrapper that _global's
        // constructor of its type makes; the built-in one's needs no object.
        Value ctor;
        switch (wrapperConstructor(base, ctor)) {
        case WrapperCtor::None: return Value();
        case WrapperCtor::Builtin: break;
        case WrapperCtor::Replaced: {
            Object* w = construct(ctor, std::span<const Value>(&base, 1)).asObject();
            return w ? get(w, name) : Value();
        }
        }
    }
    if (base.isString() && name == "length")
        return Value(double(utf8ToUtf16(base.asString()).size()));
    Object* o = nullptr;
    switch (base.type()) {
    case Type::Object: o = base.asObject(); break;
    case Type::String: o = stringProto; break;
    case Type::Number: o = numberProto; break;
    case Type::Boolean: o = booleanProto; break;
    default: return Value();
    }
    if (!base.isObject()) {
        // Getters on prototypes see the primitive as this; plain values need no wrapper.
        Value out;
        if (name == "__proto__")
            return Value(o);
        if (getIfPresent(o, name, out))
            return out;
        return Value();
    }
    return get(o, name);
}

void Vm::setMember(const Value& base, std::string_view name, const Value& v)
{
    // A member without a name is never created.
    if (name.empty())
        return;
    if (Object* o = live(base).asObject())
        set(o, name, v);
}

std::vector<std::string> Vm::enumerate(Object* o)
{
    // Each name belongs to the nearest object of the chain that has it; the
    // farthest prototype's names come first, each object's newest first.
    std::vector<std::vector<std::string>> levels;
    std::unordered_set<std::string> seenKeys;
    auto seenKey = [&](const std::string& n) { return o->caseInsensitive() ? textToLower(n) : n; };
    auto known = [&](const std::string& n) { return seenKeys.count(seenKey(n)) != 0; };
    int guard = 0;
    for (Object* cur = o; cur && guard < 256; cur = cur->proto(), ++guard) {
        std::vector<std::string> level;
        std::vector<std::string> special;
        cur->specialNames(*this, special);
        for (auto& s : special)
            if (!known(s)) {
                seenKeys.insert(seenKey(s));
                level.push_back(s);
            }
        std::vector<std::string> own;
        cur->forEachOwn([&](const Property& p) {
            if (!known(p.name)) {
                seenKeys.insert(seenKey(p.name));
                // Names a later version brings are listed all the same;
                // only reading them finds nothing.
                if (!(p.flags & kDontEnum))
                    own.push_back(p.name);
            }
        });
        level.insert(level.begin(), own.rbegin(), own.rend());
        levels.push_back(std::move(level));
    }
    std::vector<std::string> out;
    for (auto it = levels.rbegin(); it != levels.rend(); ++it)
        out.insert(out.end(), it->begin(), it->end());
    return out;
}

// ---- calls ----

bool Vm::isCallable(const Value& v) const
{
    Object* o = v.asObject();
    if (!o || o->kind() != Kind::Function)
        return false;
    auto* f = static_cast<FunctionObject*>(o);
    return f->native || f->script;
}

Value Vm::call(const Value& callee, const Value& thisv, std::span<const Value> args)
{
    return callWithHome(callee, thisv, args, nullptr);
}

Value Vm::callWithHome(const Value& callee, const Value& thisv, std::span<const Value> args, Object* homeObj)
{
    if (!isCallable(callee) || m_abort)
        return Value();
    auto* f = static_cast<FunctionObject*>(callee.asObject());
    if (f->native) {
        if (m_depth + 1 >= m_maxDepth) {
            m_host.warn(std::to_string(m_maxDepth) + " levels of recursion were exceeded in one action list.");
            m_abort = true;
            return Value();
        }
        CallInfo c{*this, thisv, args, f, false};
        ++m_depth;
        Value r = f->native(c);
        --m_depth;
        return r;
    }
    return callScript(f, thisv, args, homeObj);
}

Value Vm::callAsSuper(const Value& callee, const Value& thisv, std::span<const Value> args, Object* homeObj)
{
    auto* f = isCallable(callee) ? static_cast<FunctionObject*>(callee.asObject()) : nullptr;
    // A clip stays a clip: on one, the constructor runs as a plain call.
    Object* self = thisv.asObject();
    if (!f || !f->native || !self || (self->kind() >= Kind::Clip && self->kind() <= Kind::TextField) || m_abort) {
        Value r = callWithHome(callee, thisv, args, homeObj);
        return f && f->superYieldsNothing ? Value() : r;
    }
    if (m_depth + 1 >= m_maxDepth) {
        m_host.warn(std::to_string(m_maxDepth) + " levels of recursion were exceeded in one action list.");
        m_abort = true;
        return Value();
    }
    // A built-in constructor builds this as new would build its own object:
    // the subclass's instance becomes a real Array, Date, XML...
    CallInfo c{*this, thisv, args, f, true};
    c.viaSuper = true;
    ++m_depth;
    Value r = f->native(c);
    --m_depth;
    if (c.refused || f->superYieldsNothing)
        return Value();
    return r.isUndefined() ? thisv : r;
}

Value Vm::callMethod(const Value& obj, std::string_view name, std::span<const Value> args)
{
    Value m = getMember(obj, name);
    return call(m, obj, args);
}

Value Vm::construct(const Value& ctorV, std::span<const Value> args)
{
    if (!isCallable(ctorV) || m_abort)
        return Value();
    auto* ctor = static_cast<FunctionObject*>(ctorV.asObject());
    Value protoV = get(ctor, "prototype");
    Object* proto = protoV.asObject();
    Object* obj;
    switch (ctor->constructsKind) {
    case Kind::Array: obj = alloc<ArrayObject>(proto, caseInsensitive()); break;
    // A dormant array: the Array constructor may yet make it one (super()).
    default: obj = alloc<ArrayObject>(proto ? proto : objectProto, caseInsensitive(), ctor->constructsKind); break;
    }
    if (!proto) {
        // A prototype that is no object is what __proto__ holds.
        obj->setProto(nullptr);
        obj->protoOther = protoV;
    }
    obj->putFlags("__constructor__", ctorV, kDontEnum);
    if (m_version < 7)
        obj->putFlags("constructor", ctorV, kDontEnum);
    if (ctor->native) {
        CallInfo c{*this, Value(obj), args, ctor, true};
        ++m_depth;
        Value r = ctor->native(c);
        --m_depth;
        if (c.refused)
            return Value();
        if (r.isObject())
            return r;
        return Value(obj);
    }
    m_constructNext = true;
    Value r = callScript(ctor, Value(obj), args, proto);
    (void)r;
    return Value(obj);
}

namespace {

// Is `proto` an interface's prototype that implements recorded, or one that
// such an interface implements in turn? Interfaces' own prototype chains
// do not count.
bool interfaceReaches(Object* iface, Object* proto, int depth)
{
    if (!iface || depth > 32)
        return false;
    if (iface == proto)
        return true;
    Property* p = iface->findOwn("__implements__");
    auto* list = p ? asArray(p->value.asObject()) : nullptr;
    if (!list)
        return false;
    for (const Value& i : list->values())
        if (interfaceReaches(i.asObject(), proto, depth + 1))
            return true;
    return false;
}

// Does the prototype chain from `start` reach `proto`, directly or through
// the interfaces its prototypes implement?
bool chainReaches(Object* start, Object* proto)
{
    int guard = 0;
    for (Object* cur = start; cur && guard < 256; cur = cur->proto(), ++guard) {
        if (cur == proto)
            return true;
        Property* p = cur->findOwn("__implements__");
        auto* list = p ? asArray(p->value.asObject()) : nullptr;
        if (!list)
            continue;
        for (const Value& i : list->values())
            if (Object* io = i.asObject(); io && io != cur && interfaceReaches(io, proto, 0))
                return true;
    }
    return false;
}

} // namespace

bool Vm::instanceOf(const Value& v, Object* ctor)
{
    Object* o = v.asObject();
    if (!o)
        return false;
    Value protoV = get(ctor, "prototype");
    Object* proto = protoV.asObject();
    if (!proto)
        return false;
    return chainReaches(o->proto(), proto);
}

bool Vm::instanceOfOperator(const Value& v, const Value& klass)
{
    auto gone = [](Object* o) { return o->kind() >= Kind::Clip && o->kind() <= Kind::TextField && !o->clip(); };
    Object* o = v.asObject();
    if (!o)
        return false;
    Object* ctor = coerceToObject(klass);
    if (!ctor || gone(ctor))
        return false;
    const Property* pp = ctor->findOwn("prototype");
    if (!pp)
        return false;
    Object* proto = coerceToObject(pp->value);
    if (!proto || proto->clip() || gone(proto) || gone(o))
        return false;
    return chainReaches(o->proto(), proto);
}

const Program* Vm::runningProgram() const { return m_currentFrame ? m_currentFrame->program.get() : nullptr; }

Object* Vm::classRegistry(int swfVersion, bool create)
{
    // One table for the movies that compare names with case (SWF 7 on), one
    // for those that do not, whichever movie registered or asks.
    bool exact = swfVersion >= 7;
    Object*& table = exact ? m_exactRegistry : m_foldedRegistry;
    if (!table && create)
        table = alloc<Object>(nullptr, !exact);
    return table;
}

// ---- exceptions and limits ----

void Vm::throwValue(const Value& v)
{
    m_throwing = true;
    m_exception = v;
}

void Vm::throwError(const std::string& message)
{
    Object* e = newObject(errorProto);
    e->put("message", Value(message));
    throwValue(Value(e));
}

Value Vm::takeException()
{
    m_throwing = false;
    Value v = std::move(m_exception);
    m_exception = Value();
    return v;
}

bool Vm::checkTime()
{
    if ((++m_tick & 0xFFF) != 0)
        return false;
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_scriptStart).count();
    if (s > m_timeLimit) {
        m_host.warn("A script has been running for longer than " + numberToString(m_timeLimit) + " seconds and was stopped.");
        m_abort = true;
        m_sliceSpent = m_sliceDepth > 0;
        return true;
    }
    return false;
}

bool Vm::startOuterScript()
{
    if (m_sliceDepth > 0 && m_sliceClock) {
        if (m_sliceSpent)
            return false;
    } else {
        m_scriptStart = std::chrono::steady_clock::now();
        m_sliceClock = m_sliceDepth > 0;
    }
    m_abort = false;
    return true;
}

void Vm::runScript(const std::shared_ptr<Program>& prog, Object* clip, uint32_t start, uint32_t size, bool unloading)
{
    if (!prog || !clip || (clipIsDead(clip) && !unloading))
        return;
    bool outer = m_scriptNesting == 0;
    if (outer) {
        if (!startOuterScript())
            return;
        std::fill(std::begin(m_registers), std::end(m_registers), Value());
    } else {
        // A frame's actions run from inside a script (the Call action) take a
        // level of the recursion limit, as a function call does.
        if (m_abort)
            return;
        if (m_depth + 1 >= m_maxDepth) {
            m_host.warn(std::to_string(m_maxDepth) + " levels of recursion were exceeded in one action list.");
            m_abort = true;
            return;
        }
    }
    ++m_scriptNesting;
    const int depthAdded = outer ? 0 : 1;
    m_depth += depthAdded;
    RealmScope realm(*this, prog->swfVersion);
    // Every action list starts with four empty shared registers.
    std::array<Value, kGlobalRegisters> savedRegisters;
    std::swap_ranges(savedRegisters.begin(), savedRegisters.end(), m_registers);
    Frame f;
    f.program = prog;
    f.pc = start;
    f.end = uint32_t(std::min<uint64_t>(uint64_t(start) + size, prog->bytes.size()));
    f.target = clip;
    f.originalTarget = clip;
    f.thisv = Value(clip);
    auto globalScope = std::make_shared<Scope>(Scope{m_global, nullptr});
    f.scope = std::make_shared<Scope>(Scope{clip, globalScope});
    if (outer)
        f.carriedStack = &m_carriedStack;
    Value result;
    Completion c = execute(f, result);
    if (c == Completion::Throw || m_throwing) {
        Value ex = takeException();
        m_host.trace("Warning: Uncaught exception, " + toString(ex));
    }
    std::swap_ranges(savedRegisters.begin(), savedRegisters.end(), m_registers);
    m_depth -= depthAdded;
    --m_scriptNesting;
    if (outer)
        m_abort = false;
}

void Vm::callHandlerFunction(const Value& fn, Object* obj)
{
    if (!isCallable(fn) || !obj)
        return;
    bool outer = m_scriptNesting == 0;
    if (outer) {
        if (!startOuterScript())
            return;
        std::fill(std::begin(m_registers), std::end(m_registers), Value());
    }
    ++m_scriptNesting;
    callWithHome(fn, Value(obj), {}, obj->proto());
    if (m_throwing) {
        Value ex = takeException();
        m_host.trace("Warning: Uncaught exception, " + toString(ex));
    }
    --m_scriptNesting;
    if (outer)
        m_abort = false;
}

void Vm::callHandler(Object* obj, std::string_view name, std::span<const Value> args)
{
    if (!obj)
        return;
    Value fn = get(obj, name);
    if (!isCallable(fn))
        return;
    bool outer = m_scriptNesting == 0;
    if (outer) {
        if (!startOuterScript())
            return;
        std::fill(std::begin(m_registers), std::end(m_registers), Value());
    }
    ++m_scriptNesting;
    Object* holder = obj;
    while (holder && !hasOwn(holder, name))
        holder = holder->proto();
    callWithHome(fn, Value(obj), args, holder);
    if (m_throwing) {
        Value ex = takeException();
        m_host.trace("Warning: Uncaught exception, " + toString(ex));
    }
    --m_scriptNesting;
    if (outer)
        m_abort = false;
}

void Vm::finishLoads()
{
    std::vector<PendingLoad> loads;
    loads.swap(pendingLoads);
    for (auto& l : loads) {
        auto bytes = m_host.loadFile(l.url);
        Value arg;
        if (bytes) {
            std::string text = loadedText(*this, *bytes);
            double n = double(bytes->size());
            set(l.target, "_bytesLoaded", Value(n));
            set(l.target, "_bytesTotal", Value(n));
            arg = Value(text);
        }
        callHandler(l.target, "onData", std::span<const Value>(&arg, 1));
    }
}

bool Vm::timerDue(double nowMs) const
{
    for (auto& [id, t] : timers)
        if (t.nextMs <= nowMs)
            return true;
    return false;
}

void Vm::runTimers(double nowMs)
{
    std::vector<int> due;
    for (auto& [id, t] : timers)
        if (t.nextMs <= nowMs)
            due.push_back(id);
    for (int id : due) {
        auto it = timers.find(id);
        if (it == timers.end())
            continue;
        Timer t = it->second;
        if (t.once)
            timers.erase(it);
        else
            it->second.nextMs = t.nextMs + std::max(t.intervalMs, 1.0);
        bool outer = m_scriptNesting == 0;
        if (outer && !startOuterScript())
            continue;
        ++m_scriptNesting;
        if (t.method.empty())
            call(t.target, Value(), t.args);
        else
            callMethod(t.target, t.method, t.args);
        if (m_throwing) {
            Value ex = takeException();
            m_host.trace("Warning: Uncaught exception, " + toString(ex));
        }
        --m_scriptNesting;
        if (outer)
            m_abort = false;
    }
}

} // namespace rt::avm1
