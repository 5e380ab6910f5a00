// The networked classes as a local, offline player has them: LocalConnection
// between the movies of this player, NetConnection with its local
// (connect(null)) form and remoting calls sent through the host (NetStream
// lives in BuiltinsNetStream.cpp), FileReference
// and FileReferenceList whose dialogs a
// headless player cannot show (they report a cancel), and
// System.security. Work that Flash finishes after the frame (delivery,
// dialogs closing) goes through Loader::later.

#include "runtime/MovieClip.h"
#include "runtime/Player.h"
#include "runtime/avm1/Amf.h"
#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/Loader.h"
#include "runtime/avm1/ScriptBridge.h"
#include "runtime/avm1/Vm.h"

#include <algorithm>
#include <cctype>
#include <tuple>

namespace rt::avm1 {

namespace {

std::string lower(std::string s)
{
    for (auto& ch : s)
        ch = char(std::tolower(uint8_t(ch)));
    return s;
}

// The domain of local content.
constexpr const char* kLocalDomain = "localhost";

Object* statusObject(Vm& vm, const char* level, const char* code = nullptr)
{
    Object* info = vm.newObject(vm.objectProto);
    vm.set(info, "level", Value(level));
    if (code)
        vm.set(info, "code", Value(code));
    return info;
}

void callStatus(Vm& vm, Object* o, Object* info)
{
    Value arg(info);
    vm.callHandler(o, "onStatus", std::span<const Value>(&arg, info ? 1 : 0));
}

// ---- System.security ----------------------------------------------------

Value secSandboxType(CallInfo& c)
{
    // Local content may read files, or reach the network when its
    // FileAttributes say so.
    MovieClip* root = c.vm.bridge() ? c.vm.bridge()->player().level(0) : nullptr;
    bool network = false;
    if (root && root->library())
        for (const swf::Tag& t : root->library()->movie().tags)
            if (auto* fa = t.as<swf::FileAttributes>())
                network = fa->useNetwork;
    return Value(network ? "localWithNetwork" : "localWithFile");
}

Value secNoop(CallInfo&) { return Value(); }

// ---- LocalConnection --------------------------------------------------------

// The registry key of a connection name: names starting with "_" are shared
// by every domain, others belong to one ("domain:name"); case is ignored.
std::string connectionKey(const std::string& name)
{
    if (!name.empty() && name[0] == '_')
        return lower(name);
    if (name.find(':') != std::string::npos)
        return lower(name);
    return std::string(kLocalDomain) + ":" + lower(name);
}

Value lcConnect(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o || !c.vm.bridge() || !c.arg(0).isString())
        return Value(false);
    std::string name = c.arg(0).asString();
    if (name.empty() || name.find(':') != std::string::npos)
        return Value(false);
    auto& table = c.vm.bridge()->loader().localConnections;
    for (auto& [key, holder] : table)
        if (holder == o)
            return Value(false); // already connected under some name
    std::string key = connectionKey(name);
    if (table.count(key))
        return Value(false);
    table[key] = o;
    return Value(true);
}

Value lcClose(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o || !c.vm.bridge())
        return Value();
    std::erase_if(c.vm.bridge()->loader().localConnections, [o](const auto& e) { return e.second == o; });
    return Value();
}

Value lcDomain(CallInfo&) { return Value(kLocalDomain); }

Value lcSend(CallInfo& c)
{
    Object* sender = c.thisObject();
    if (!sender || !c.vm.bridge() || c.count() < 2 || !c.arg(0).isString() || !c.arg(1).isString())
        return Value(false);
    std::string name = c.arg(0).asString(), method = c.arg(1).asString();
    if (name.empty() || method.empty())
        return Value(false);
    // The connection's own methods cannot be called from outside.
    for (const char* reserved : {"send", "connect", "close", "allowDomain", "allowInsecureDomain", "domain"})
        if (lower(method) == lower(reserved))
            return Value(false);
    // Arguments travel as AMF: copies, without clips or functions.
    std::vector<Value> args;
    for (size_t i = 2; i < c.count(); ++i)
        args.push_back(amfCopy(c.vm, c.args[i]));
    Vm* vm = &c.vm;
    std::string key = connectionKey(name);
    // A name nobody holds when the message is sent fails, even when a
    // receiver takes it before the frame ends; one that is held then goes
    // to whoever holds it at delivery.
    bool heldNow = c.vm.bridge()->loader().localConnections.count(key) > 0;
    c.vm.bridge()->loader().later([vm, sender, key, method, args, heldNow] {
        auto& table = vm->bridge()->loader().localConnections;
        auto it = table.find(key);
        Object* receiver = it == table.end() || !heldNow ? nullptr : it->second;
        callStatus(*vm, sender, statusObject(*vm, receiver ? "status" : "error"));
        if (receiver)
            vm->callHandler(receiver, method, args);
    });
    return Value(true);
}

// ---- NetConnection ----------------------------------------------------------

// Where a connection stands, kept in the object's DontEnum "isConnected" and
// a remote flag of its native state.
struct NetConnectionState : Object::NativeData {
    bool remote = false; // connect() to a server that has not answered
    int calls = 0;       // responses are named "/1", "/2"... in call order
    std::vector<std::tuple<std::string, bool, Value>> headers; // addHeader
};

NetConnectionState* ncState(Object* o) { return Object::nativeState<NetConnectionState>(o); }

Value ncCtor(CallInfo& c)
{
    if (Object* o = c.thisObject()) {
        o->putFlags("isConnected", Value(false), kDontEnum);
        ncState(o);
    }
    return Value();
}

// Ends what the connection had: "Closed" when it was connected or waiting.
void ncCloseNow(Vm& vm, Object* o)
{
    NetConnectionState* st = ncState(o);
    bool connected = vm.toBoolean(vm.get(o, "isConnected"));
    bool remote = st && st->remote;
    o->putFlags("isConnected", Value(false), kDontEnum);
    if (st)
        st->remote = false;
    if (connected || remote)
        callStatus(vm, o, statusObject(vm, "status", "NetConnection.Connect.Closed"));
    // A server connection that never came up reports so without details.
    if (remote)
        callStatus(vm, o, nullptr);
}

Value ncConnect(CallInfo& c)
{
    Object* o = c.thisObject();
    NetConnectionState* st = ncState(o);
    if (!o || !st)
        return Value(false);
    ncCloseNow(c.vm, o);
    if (c.arg(0).isNullish()) {
        // No server: the local form, connected at once.
        o->putFlags("isConnected", Value(true), kDontEnum);
        callStatus(c.vm, o, statusObject(c.vm, "status", "NetConnection.Connect.Success"));
        return Value(true);
    }
    o->putFlags("uri", Value(c.vm.toString(c.arg(0))), kDontEnum);
    st->remote = true;
    return Value(true);
}

Value ncClose(CallInfo& c)
{
    if (Object* o = c.thisObject())
        ncCloseNow(c.vm, o);
    return Value();
}

// call(method, responder, args...): an AMF0 remoting request to the server:
// version, headers, one message (target, response name, length, the
// arguments as a strict array).
Value ncCall(CallInfo& c)
{
    Object* o = c.thisObject();
    NetConnectionState* st = ncState(o);
    if (!st || !st->remote || !c.vm.bridge() || !c.count())
        return Value(false);
    std::string target = c.vm.toString(c.arg(0));
    std::string response = "/" + std::to_string(++st->calls);
    AmfWriter args(c.vm);
    args.u8(0x0A);
    args.u32(uint32_t(c.count() > 2 ? c.count() - 2 : 0));
    for (size_t i = 2; i < c.count(); ++i)
        args.value(c.args[i]);
    AmfWriter packet(c.vm);
    packet.u16(0);
    packet.u16(uint16_t(st->headers.size()));
    for (auto& [name, mustUnderstand, value] : st->headers) {
        AmfWriter hv(c.vm);
        hv.value(value);
        packet.utf8(name);
        packet.u8(mustUnderstand ? 1 : 0);
        packet.u32(uint32_t(hv.out.size()));
        packet.out.insert(packet.out.end(), hv.out.begin(), hv.out.end());
    }
    packet.u16(1);
    packet.utf8(target);
    packet.utf8(response);
    packet.u32(uint32_t(args.out.size()));
    packet.out.insert(packet.out.end(), args.out.begin(), args.out.end());
    c.vm.bridge()->player().host().sendRequest(c.vm.toString(c.vm.get(o, "uri")), "POST", "application/x-amf", packet.out);
    return Value(true);
}

Value ncAddHeader(CallInfo& c)
{
    NetConnectionState* st = ncState(c.thisObject());
    if (st && c.count() >= 1)
        st->headers.emplace_back(c.vm.toString(c.arg(0)), c.vm.toBoolean(c.arg(1)), c.arg(2));
    return Value();
}

// ---- FileReference and FileReferenceList ----------------------------------------

Value frCtor(CallInfo& c)
{
    if (Object* o = c.thisObject())
        o->putFlags("_listeners", Value(c.vm.newArray()), kDontEnum);
    return Value();
}

// A browse() type list: an array of objects, each with its own non-empty
// description and extension. A getter that throws makes the list invalid;
// a value whose toString throws passes the throw on (result undefined).
Value checkTypeList(Vm& vm, const Value& v, bool& ok)
{
    ok = false;
    auto* arr = asArray(v.asObject());
    if (!arr || arr->empty())
        return Value(false);
    for (const Value& e : arr->values()) {
        Object* f = e.asObject();
        if (!f || !vm.hasOwn(f, "description") || !vm.hasOwn(f, "extension"))
            return Value(false);
        for (const char* field : {"description", "extension", "macType"}) {
            if (!vm.hasOwn(f, field)) {
                continue;
            }
            Value fv = vm.get(f, field);
            if (vm.throwing()) {
                vm.takeException();
                return Value(false);
            }
            std::string text = vm.toString(fv);
            if (vm.throwing())
                return Value();
            if (text.empty() && std::string(field) != "macType")
                return Value(false);
        }
    }
    ok = true;
    return Value(true);
}

// The dialog a headless player cannot show closes as if cancelled, after the
// frame.
void cancelLater(Vm& vm, Object* o)
{
    if (!vm.bridge())
        return;
    Vm* p = &vm;
    vm.bridge()->loader().later([p, o] {
        Value args[2] = {Value("onCancel"), Value(o)};
        p->callMethod(Value(o), "broadcastMessage", args);
    });
}

Value frBrowse(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value(false);
    if (c.count() >= 1) {
        bool ok = false;
        Value r = checkTypeList(c.vm, c.arg(0), ok);
        if (!ok)
            return r;
    }
    cancelLater(c.vm, o);
    return Value(true);
}

Value frDownload(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o || !c.arg(0).isString())
        return Value(false);
    // Only a url with a scheme and a host can be fetched.
    std::string url = c.arg(0).asString();
    size_t scheme = url.find("://");
    if (scheme == std::string::npos || scheme == 0 || scheme + 3 >= url.size())
        return Value(false);
    cancelLater(c.vm, o);
    return Value(true);
}

// Nothing was ever selected, so there is nothing to upload.
Value frUpload(CallInfo&) { return Value(false); }

Value frCancel(CallInfo&) { return Value(); }

} // namespace

void installNet(Vm& vm, Object* g)
{
    // System.security.
    if (Object* system = vm.get(g, "System").asObject()) {
        Object* sec = vm.newObject(vm.objectProto);
        system->put("security", Value(sec));
        Property& p = sec->put("sandboxType", Value());
        p.getter = vm.newNative(secSandboxType);
        for (const char* m : {"allowDomain", "allowInsecureDomain", "loadPolicyFile"})
            vm.method(sec, m, secNoop);
    }

    Object* lc = vm.newObject();
    vm.makeClass("LocalConnection", [](CallInfo& c) { return c.thisv; }, lc, g);
    vm.method(lc, "connect", lcConnect, 0, kDontEnum | kDontDelete);
    vm.method(lc, "send", lcSend, 0, kDontEnum | kDontDelete);
    vm.method(lc, "close", lcClose, 0, kDontEnum | kDontDelete);
    vm.method(lc, "domain", lcDomain, 0, kDontEnum | kDontDelete);

    Object* nc = vm.newObject();
    vm.makeClass("NetConnection", ncCtor, nc, g)->superYieldsNothing = true;
    vm.method(nc, "connect", ncConnect);
    vm.method(nc, "close", ncClose);
    vm.method(nc, "call", ncCall);
    vm.method(nc, "addHeader", ncAddHeader);

    installNetStream(vm, g);

    Object* net = package(vm, g, "net");
    Object* fr = vm.newObject();
    vm.makeClass("FileReference", frCtor, fr, net)->superYieldsNothing = true;
    Object* frl = vm.newObject();
    vm.makeClass("FileReferenceList", frCtor, frl, net);
    for (Object* p : {fr, frl}) {
        for (const char* m : {"addListener", "removeListener", "broadcastMessage"})
            p->putFlags(m, vm.get(vm.asBroadcaster, m), kDontEnum);
        vm.method(p, "browse", frBrowse);
    }
    vm.method(fr, "download", frDownload);
    vm.method(fr, "upload", frUpload);
    vm.method(fr, "cancel", frCancel);
}

} // namespace rt::avm1
