// LoadVars and the loading side of XML: url-encoded variables, load and
// sendAndLoad of local files (finished a frame later through onData).

#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/Vm.h"

namespace rt::avm1 {

namespace {

std::string urlDecode(const std::string& s)
{
    std::string o;
    auto hv = [](char ch) { return ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10 : -1; };
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+')
            o += ' ';
        else if (s[i] == '%' && i + 2 < s.size() && hv(s[i + 1]) >= 0 && hv(s[i + 2]) >= 0) {
            o += char(hv(s[i + 1]) * 16 + hv(s[i + 2]));
            i += 2;
        } else
            o += s[i];
    }
    return o;
}

// The escaping of LoadVars.toString and of sent variables: letters and
// digits stay, every other byte is %XX (a space too).
std::string urlEncode(const std::string& s)
{
    static const char* hex = "0123456789ABCDEF";
    std::string o;
    for (unsigned char ch : s) {
        if (isalnum(ch))
            o += char(ch);
        else {
            o += '%';
            o += hex[ch >> 4];
            o += hex[ch & 15];
        }
    }
    return o;
}

// Starts a load of `url` into `target`: the state a script sees at once.
bool startLoad(Vm& vm, Object* target, const Value& url)
{
    if (!target || url.isNullish())
        return false;
    std::string u = vm.toString(url);
    if (u.empty())
        return false;
    vm.set(target, "_bytesLoaded", Value(0.0));
    vm.set(target, "_bytesTotal", Value());
    vm.set(target, "loaded", Value(false));
    vm.pendingLoads.push_back(Vm::PendingLoad{target, u});
    return true;
}

Value lvCtor(CallInfo& c) { return c.thisv; }

Value lvLoad(CallInfo& c) { return Value(startLoad(c.vm, c.thisObject(), c.arg(0))); }

Value lvSendAndLoad(CallInfo& c)
{
    Object* target = c.arg(1).asObject();
    if (c.count() < 2 || !target)
        return Value(false);
    return Value(startLoad(c.vm, target, c.arg(0)));
}

Value lvSend(CallInfo& c)
{
    if (!c.count() || c.arg(0).isNullish())
        return Value(false);
    c.vm.host().getUrl(c.vm.toString(c.arg(0)), c.vm.toString(c.arg(1)), 2);
    return Value(true);
}

Value lvDecode(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    std::string s = c.vm.toString(c.arg(0));
    size_t start = 0;
    while (start <= s.size()) {
        size_t amp = s.find('&', start);
        std::string pair = s.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        if (!pair.empty()) {
            size_t eq = pair.find('=');
            std::string k = urlDecode(pair.substr(0, eq));
            std::string v = eq == std::string::npos ? std::string() : urlDecode(pair.substr(eq + 1));
            c.vm.set(o, k, Value(v));
        }
        if (amp == std::string::npos)
            break;
        start = amp + 1;
    }
    return Value();
}

Value lvToString(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    std::string out;
    for (auto& name : c.vm.enumerate(o)) {
        Value v = c.vm.get(o, name);
        if (c.vm.throwing())
            return Value();
        std::string text = c.vm.toString(v);
        if (c.vm.throwing())
            return Value();
        if (!out.empty())
            out += '&';
        out += urlEncode(name) + "=" + urlEncode(text);
    }
    return Value(out);
}

Value lvOnData(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    Value src = c.arg(0);
    Value ok(false);
    if (!src.isUndefined()) {
        c.vm.callMethod(Value(o), "decode", std::span<const Value>(&src, 1));
        c.vm.set(o, "loaded", Value(true));
        ok = Value(true);
    }
    c.vm.callMethod(Value(o), "onLoad", std::span<const Value>(&ok, 1));
    return Value();
}

Value bytesLoaded(CallInfo& c) { return c.vm.get(c.thisObject(), "_bytesLoaded"); }
Value bytesTotal(CallInfo& c) { return c.vm.get(c.thisObject(), "_bytesTotal"); }

Value xmlLoad(CallInfo& c) { return Value(startLoad(c.vm, c.thisObject(), c.arg(0))); }

Value xmlSendAndLoad(CallInfo& c)
{
    Object* target = c.arg(1).asObject();
    if (c.count() < 2 || !target)
        return Value(false);
    return Value(startLoad(c.vm, target, c.arg(0)));
}

Value xmlOnData(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    Value src = c.arg(0);
    Value ok(false);
    if (!src.isUndefined()) {
        c.vm.callMethod(Value(o), "parseXML", std::span<const Value>(&src, 1));
        c.vm.set(o, "loaded", Value(true));
        ok = Value(true);
    }
    c.vm.callMethod(Value(o), "onLoad", std::span<const Value>(&ok, 1));
    return Value();
}

} // namespace

void installLoad(Vm& vm, Object* g)
{
    Object* p = vm.newObject();
    vm.makeClass("LoadVars", lvCtor, p, g);
    vm.method(p, "load", lvLoad);
    vm.method(p, "sendAndLoad", lvSendAndLoad);
    vm.method(p, "send", lvSend);
    vm.method(p, "decode", lvDecode);
    vm.method(p, "toString", lvToString);
    vm.method(p, "onData", lvOnData);
    vm.method(p, "getBytesLoaded", bytesLoaded);
    vm.method(p, "getBytesTotal", bytesTotal);
    p->putFlags("contentType", Value("application/x-www-form-urlencoded"), kDontEnum);
    if (Object* x = vm.xmlProto) {
        vm.method(x, "load", xmlLoad);
        vm.method(x, "sendAndLoad", xmlSendAndLoad);
        vm.method(x, "onData", xmlOnData);
        vm.method(x, "getBytesLoaded", bytesLoaded);
        vm.method(x, "getBytesTotal", bytesTotal);
    }
}

} // namespace rt::avm1
