// String: the constructor, the methods of String.prototype, fromCharCode.
// Texts are UTF-8 inside; the methods count and index UTF-16 units as Flash does.

#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/Vm.h"

#include <algorithm>
#include <cmath>

namespace rt::avm1 {

namespace {

std::string thisString(CallInfo& c)
{
    if (c.thisv.isString())
        return c.thisv.asString();
    Object* o = c.thisObject();
    if (o && o->kind() == Kind::String)
        return o->primitive.asString();
    return c.vm.toString(c.thisv);
}

Value stringCtor(CallInfo& c)
{
    std::string s = c.count() ? c.vm.toString(c.arg(0)) : std::string();
    if (c.construct) {
        Object* o = c.thisObject();
        o->setKind(Kind::String);
        o->primitive = Value(s);
        // The length is a property of the object: scripts may overwrite it but not delete it.
        o->putFlags("length", Value(double(utf8ToUtf16(s).size())), kDontEnum | kDontDelete);
        return c.thisv;
    }
    return Value(s);
}

Value strToString(CallInfo& c)
{
    Object* o = c.thisObject();
    if (c.thisv.isString())
        return c.thisv;
    if (o && o->kind() == Kind::String)
        return o->primitive;
    return Value();
}

std::u16string thisU16(CallInfo& c) { return utf8ToUtf16(thisString(c)); }
Value u16(const std::u16string& s) { return Value(utf16ToUtf8(s)); }

int argInt(CallInfo& c, size_t i, int dflt)
{
    if (i >= c.count() || c.arg(i).isUndefined())
        return dflt;
    // Indices wrap through 32 bits, as Flash converts them.
    return c.vm.toInt32(c.arg(i));
}

Value strCharAt(CallInfo& c)
{
    std::u16string s = thisU16(c);
    int i = argInt(c, 0, 0);
    if (i < 0 || size_t(i) >= s.size())
        return Value("");
    return u16(s.substr(size_t(i), 1));
}

Value strCharCodeAt(CallInfo& c)
{
    std::u16string s = thisU16(c);
    int i = argInt(c, 0, 0);
    if (i < 0)
        return Value(NAN);
    // SWF 5 answers 0 past the end, later versions NaN.
    if (size_t(i) >= s.size())
        return Value(c.vm.swfVersion() < 6 ? 0.0 : NAN);
    return Value(double(s[size_t(i)]));
}

Value strIndexOf(CallInfo& c)
{
    if (!c.count())
        return Value();
    std::u16string s = thisU16(c);
    std::u16string t = utf8ToUtf16(c.vm.toString(c.arg(0)));
    int from = std::max(0, argInt(c, 1, 0));
    if (size_t(from) > s.size())
        return Value(-1.0);
    size_t p = s.find(t, size_t(from));
    return Value(p == std::u16string::npos ? -1.0 : double(p));
}

Value strLastIndexOf(CallInfo& c)
{
    if (!c.count())
        return Value();
    std::u16string s = thisU16(c);
    std::u16string t = utf8ToUtf16(c.vm.toString(c.arg(0)));
    int from = argInt(c, 1, int(s.size()));
    if (from < 0)
        return Value(-1.0);
    size_t p = s.rfind(t, size_t(from));
    return Value(p == std::u16string::npos ? -1.0 : double(p));
}

Value strSubstring(CallInfo& c)
{
    // Without arguments these give undefined, not the whole text.
    if (!c.count())
        return Value();
    std::u16string s = thisU16(c);
    int len = int(s.size());
    int a = std::clamp(argInt(c, 0, 0), 0, len);
    int b = std::clamp(argInt(c, 1, len), 0, len);
    if (a > b)
        std::swap(a, b);
    return u16(s.substr(size_t(a), size_t(b - a)));
}

Value strSubstr(CallInfo& c)
{
    // Without arguments these give undefined, not the whole text.
    if (!c.count())
        return Value();
    std::u16string s = thisU16(c);
    int len = int(s.size());
    int a = argInt(c, 0, 0);
    if (a < 0)
        a = std::max(0, len + a);
    a = std::min(a, len);
    int n = argInt(c, 1, len - a);
    if (n < 0) {
        // A negative count is taken from the length; reaching the end gives nothing.
        n = len + n;
        if (n < 0 || a + n >= len)
            n = 0;
    }
    n = std::min(n, len - a);
    return u16(s.substr(size_t(a), size_t(std::max(0, n))));
}

Value strSlice(CallInfo& c)
{
    // Without arguments these give undefined, not the whole text.
    if (!c.count())
        return Value();
    std::u16string s = thisU16(c);
    int len = int(s.size());
    int a = argInt(c, 0, 0), b = argInt(c, 1, len);
    if (a < 0)
        a = std::max(0, len + a);
    if (b < 0)
        b = std::max(0, len + b);
    a = std::min(a, len);
    b = std::min(b, len);
    if (a >= b)
        return Value("");
    return u16(s.substr(size_t(a), size_t(b - a)));
}

Value strSplit(CallInfo& c)
{
    std::string s = thisString(c);
    ArrayObject* out = c.vm.newArray();
    size_t limit = c.count() > 1 && !c.arg(1).isUndefined() ? size_t(std::max(0, c.vm.toInt32(c.arg(1)))) : SIZE_MAX;
    bool swf5 = c.vm.swfVersion() < 6;
    std::string sep;
    if (!c.count() || c.arg(0).isUndefined()) {
        // SWF 5 splits at commas when no separator is given; later versions
        // give the whole text.
        if (!swf5) {
            out->push(Value(s));
            return Value(out);
        }
        sep.push_back(',');
    } else {
        sep = c.vm.toString(c.arg(0));
    }
    if (sep.empty() && swf5) {
        if (limit > 0)
            out->push(Value(s));
        return Value(out);
    }
    if (sep.empty()) {
        std::u16string w = utf8ToUtf16(s);
        for (size_t i = 0; i < w.size() && out->size() < limit; ++i)
            out->push(u16(w.substr(i, 1)));
        return Value(out);
    }
    size_t start = 0;
    while (out->size() < limit) {
        size_t p = s.find(sep, start);
        if (p == std::string::npos) {
            out->push(Value(s.substr(start)));
            break;
        }
        out->push(Value(s.substr(start, p - start)));
        start = p + sep.size();
    }
    return Value(out);
}

Value strToUpper(CallInfo& c) { return Value(textToUpper(thisString(c))); }
Value strToLower(CallInfo& c) { return Value(textToLower(thisString(c))); }

Value strConcat(CallInfo& c)
{
    std::string s = thisString(c);
    for (auto& v : c.args)
        s += c.vm.toString(v);
    return Value(s);
}

Value strFromCharCode(CallInfo& c)
{
    std::u16string s;
    for (auto& v : c.args) {
        char16_t cp = char16_t(uint32_t(c.vm.toInt32(v)) & 0xFFFF);
        if (cp == 0)
            break; // a NUL ends the text
        s += cp;
    }
    return u16(s);
}

} // namespace

void installString(Vm& vm, Object* g)
{
    vm.stringProto = vm.newObject();
    vm.stringProto->setKind(Kind::String);
    vm.stringProto->primitive = Value("");
    FunctionObject* ctor = vm.makeClass("String", stringCtor, vm.stringProto, g);
    Object* p = vm.stringProto;
    vm.method(p, "toString", strToString);
    vm.method(p, "valueOf", strToString);
    vm.method(p, "charAt", strCharAt);
    vm.method(p, "charCodeAt", strCharCodeAt);
    vm.method(p, "indexOf", strIndexOf);
    vm.method(p, "lastIndexOf", strLastIndexOf);
    vm.method(p, "substring", strSubstring);
    vm.method(p, "substr", strSubstr);
    vm.method(p, "slice", strSlice);
    vm.method(p, "split", strSplit);
    vm.method(p, "toUpperCase", strToUpper);
    vm.method(p, "toLowerCase", strToLower);
    vm.method(p, "concat", strConcat);
    vm.method(ctor, "fromCharCode", strFromCharCode);
}

} // namespace rt::avm1
