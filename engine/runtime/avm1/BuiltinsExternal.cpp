// flash.external.ExternalInterface. This player has no script container, so
// `available` is false, call() gives null and addCallback() false. The static
// helpers that turn values into the XML of the container protocol and back
// texts (_escapeXML, _toXML, _jsQuoteString...) work as in any player: class
// libraries use them on their own.

#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/Vm.h"

namespace rt::avm1 {

namespace {

// Texts of the helpers: the empty text (and no argument) gives null.
bool textArg(CallInfo& c, std::string& out)
{
    if (!c.count())
        return false;
    out = c.vm.toString(c.arg(0));
    return !out.empty();
}

std::string escapeXml(const std::string& s)
{
    std::string o;
    o.reserve(s.size());
    for (char ch : s) {
        switch (ch) {
        case '&': o += "&amp;"; break;
        case '<': o += "&lt;"; break;
        case '>': o += "&gt;"; break;
        case '"': o += "&quot;"; break;
        case '\'': o += "&apos;"; break;
        default: o += ch;
        }
    }
    return o;
}

Value eiEscapeXml(CallInfo& c)
{
    std::string s;
    return textArg(c, s) ? Value(escapeXml(s)) : Value::null();
}

// Only the five entities, spelled exactly so, in one pass.
Value eiUnescapeXml(CallInfo& c)
{
    std::string s;
    if (!textArg(c, s))
        return Value::null();
    static const struct { const char* entity; char ch; } table[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''},
    };
    std::string o;
    for (size_t i = 0; i < s.size();) {
        bool hit = false;
        if (s[i] == '&') {
            for (auto& t : table) {
                size_t n = std::char_traits<char>::length(t.entity);
                if (s.compare(i, n, t.entity) == 0) {
                    o += t.ch;
                    i += n;
                    hit = true;
                    break;
                }
            }
        }
        if (!hit)
            o += s[i++];
    }
    return Value(o);
}

// Quotes are escaped for a JavaScript string; nothing else is.
Value eiJsQuoteString(CallInfo& c)
{
    std::string s;
    if (!textArg(c, s))
        return Value::null();
    std::string o;
    for (char ch : s) {
        if (ch == '"')
            o += '\\';
        o += ch;
    }
    return Value(o);
}

std::string toXml(Vm& vm, const Value& v, int depth);

// The elements 0..length-1 (from `first` on) of anything with a length.
template <typename F> void forEachIndex(Vm& vm, const Value& v, size_t first, F&& f)
{
    if (v.isNullish() || v.isBool() || v.isNumber())
        return;
    double n = vm.toNumber(vm.getMember(v, "length"));
    if (!(n > 0))
        return;
    size_t len = size_t(std::min(n, double(kMaxArrayLength)));
    for (size_t i = first; i < len && !vm.throwing(); ++i)
        f(i, vm.getMember(v, std::to_string(i)));
}

std::string arrayToXml(Vm& vm, const Value& v, int depth)
{
    std::string s = "<array>";
    forEachIndex(vm, v, 0, [&](size_t i, const Value& e) {
        s += "<property id=\"" + std::to_string(i) + "\">" + toXml(vm, e, depth + 1) + "</property>";
    });
    return s + "</array>";
}

std::string argumentsToXml(Vm& vm, const Value& v, int depth)
{
    // The first element is the name of the called function, not an argument.
    std::string s = "<arguments>";
    forEachIndex(vm, v, 1, [&](size_t, const Value& e) { s += toXml(vm, e, depth + 1); });
    return s + "</arguments>";
}

std::string objectToXml(Vm& vm, const Value& v, int depth)
{
    std::string s = "<object>";
    if (Object* o = v.asObject()) {
        for (const std::string& name : vm.enumerate(o)) {
            if (vm.throwing())
                break;
            s += "<property id=\"" + name + "\">" + toXml(vm, vm.get(o, name), depth + 1) + "</property>";
        }
    }
    return s + "</object>";
}

std::string toXml(Vm& vm, const Value& v, int depth)
{
    if (depth > 64)
        return "<null/>";
    switch (v.type()) {
    case Type::Undefined: return "<undefined/>";
    case Type::Null: return "<null/>";
    case Type::Boolean: return v.asBool() ? "<true/>" : "<false/>";
    case Type::Number: return "<number>" + numberToString(v.asNumber()) + "</number>";
    case Type::String: return "<string>" + (v.asString().empty() ? std::string("null") : escapeXml(v.asString())) + "</string>";
    case Type::Object: break;
    }
    Object* o = v.asObject();
    if (o->kind() == Kind::Function)
        return "<null/>";
    // Anything with a numeric length goes as an array.
    if (vm.getMember(v, "length").isNumber())
        return arrayToXml(vm, v, depth);
    return objectToXml(vm, v, depth);
}

Value eiToXml(CallInfo& c) { return Value(toXml(c.vm, c.arg(0), 0)); }
Value eiArrayToXml(CallInfo& c) { return Value(arrayToXml(c.vm, c.arg(0), 0)); }
Value eiArgumentsToXml(CallInfo& c) { return Value(argumentsToXml(c.vm, c.arg(0), 0)); }
Value eiObjectToXml(CallInfo& c) { return Value(objectToXml(c.vm, c.arg(0), 0)); }

// The way back: the XML form's nodes (XMLNode objects, or anything that
// looks like one) as values. A node is known by its nodeName; what has
// none, or a name of no known kind, is undefined.
Value toAs(Vm& vm, const Value& node, int depth);
// Nodes nested deeper than this (a cycle a script made) end as undefined.
constexpr int kMaxDepth = 64;

// The "property" children of a node, each with its id and value.
template <typename F> void forEachProperty(Vm& vm, const Value& node, int depth, F&& f)
{
    if (!node.isObject() || depth > kMaxDepth)
        return;
    Value kids = vm.getMember(node, "childNodes");
    auto* arr = asArray(kids.asObject());
    if (!arr)
        return;
    std::vector<Value> elements = arr->values();
    for (const Value& child : elements) {
        if (vm.toString(vm.getMember(child, "nodeName")) != "property")
            continue;
        Value attrs = vm.getMember(child, "attributes");
        std::string id = vm.toString(vm.getMember(attrs, "id"));
        f(id, toAs(vm, vm.getMember(child, "firstChild"), depth + 1));
    }
}

ArrayObject* arrayToAs(Vm& vm, const Value& node, int depth)
{
    ArrayObject* out = vm.newArray();
    forEachProperty(vm, node, depth, [&](const std::string& id, const Value& v) { vm.set(out, id, v); });
    return out;
}

Object* objectToAs(Vm& vm, const Value& node, int depth)
{
    Object* out = vm.newObject(vm.objectProto);
    forEachProperty(vm, node, depth, [&](const std::string& id, const Value& v) { vm.set(out, id, v); });
    return out;
}

ArrayObject* argumentsToAs(Vm& vm, const Value& node, int depth)
{
    ArrayObject* out = vm.newArray();
    if (!node.isObject() || depth > kMaxDepth)
        return out;
    auto* arr = asArray(vm.getMember(node, "childNodes").asObject());
    if (!arr)
        return out;
    std::vector<Value> elements = arr->values();
    for (const Value& child : elements)
        out->push(toAs(vm, child, depth + 1));
    return out;
}

Value toAs(Vm& vm, const Value& node, int depth)
{
    if (!node.isObject() || depth > kMaxDepth)
        return Value();
    // A String object names a kind too; other objects do not.
    Value name = vm.getMember(node, "nodeName");
    if (Object* o = name.asObject(); o && o->kind() == Kind::String)
        name = Value(vm.toString(name));
    if (!name.isString())
        return Value();
    const std::string n = name.asString();
    if (n == "null")
        return Value::null();
    if (n == "true" || n == "false")
        return Value(n == "true");
    if (n == "string")
        return Value(vm.toString(vm.getMember(node, "firstChild")));
    if (n == "number")
        return Value(vm.toNumber(Value(vm.toString(vm.getMember(node, "firstChild")))));
    if (n == "array")
        return Value(arrayToAs(vm, node, depth));
    if (n == "object")
        return Value(objectToAs(vm, node, depth));
    return Value();
}

Value eiToAs(CallInfo& c) { return toAs(c.vm, c.arg(0), 0); }
Value eiArrayToAs(CallInfo& c) { return Value(arrayToAs(c.vm, c.arg(0), 0)); }
Value eiArgumentsToAs(CallInfo& c) { return Value(argumentsToAs(c.vm, c.arg(0), 0)); }
Value eiObjectToAs(CallInfo& c) { return Value(objectToAs(c.vm, c.arg(0), 0)); }

Value eiCall(CallInfo&) { return Value::null(); }
Value eiAddCallback(CallInfo&) { return Value(false); }

} // namespace

void installExternal(Vm& vm, Object* g)
{
    Object* pkg = package(vm, g, "external");
    Object* proto = vm.newObject();
    FunctionObject* ei = vm.makeClass("ExternalInterface", [](CallInfo& c) { return c.construct ? c.thisv : Value(); }, proto, pkg);
    ei->putFlags("available", Value(false), kDontEnum | kDontDelete | kReadOnly);
    struct { const char* n; NativeFn f; } fns[] = {
        {"call", eiCall}, {"addCallback", eiAddCallback}, {"_escapeXML", eiEscapeXml}, {"_unescapeXML", eiUnescapeXml},
        {"_jsQuoteString", eiJsQuoteString}, {"_toXML", eiToXml}, {"_arrayToXML", eiArrayToXml},
        {"_argumentsToXML", eiArgumentsToXml}, {"_objectToXML", eiObjectToXml}, {"_toAS", eiToAs},
        {"_arrayToAS", eiArrayToAs}, {"_argumentsToAS", eiArgumentsToAs}, {"_objectToAS", eiObjectToAs},
    };
    for (auto& f : fns)
        vm.method(ei, f.n, f.f);
}

} // namespace rt::avm1
