// SharedObject: local shared objects kept by the host (Host::saveSharedObject)
// as AMF0 .sol files named "localhost/<movie path>/<name>.sol". getLocal reads
// one on first use; flush writes it; clear empties and removes it. Remote
// shared objects (getRemote) need a server and are never connected.

#include "runtime/MovieClip.h"
#include "runtime/Player.h"
#include "runtime/avm1/Amf.h"
#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/Loader.h"
#include "runtime/avm1/ScriptBridge.h"
#include "runtime/avm1/Vm.h"

namespace rt::avm1 {

namespace {

// What a shared object remembers besides its data.
struct SharedObjectState : Object::NativeData {
    std::string key;  // storage key
    std::string name; // as getLocal was given it
};

SharedObjectState* soState(Object* o) { return o ? dynamic_cast<SharedObjectState*>(o->native.get()) : nullptr; }

// The storage folder of a movie: its path without a scheme or leading
// slashes, or the localPath a script gives.
std::string moviePath(Vm& vm, const Value& localPath)
{
    std::string path;
    if (localPath.isString())
        path = localPath.asString();
    else if (MovieClip* root = vm.bridge() ? vm.bridge()->player().level(0) : nullptr; root && root->library())
        path = root->library()->url();
    if (auto scheme = path.find("://"); scheme != std::string::npos)
        path = path.substr(scheme + 3);
    while (!path.empty() && path[0] == '/')
        path.erase(0, 1);
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

Value soGetLocal(CallInfo& c)
{
    if (!c.vm.bridge() || !c.arg(0).isString())
        return Value::null();
    std::string name = c.arg(0).asString();
    if (name.empty() || name.find_first_of("~%&\\;:\"',<>?# ") != std::string::npos)
        return Value::null();
    std::string folder = moviePath(c.vm, c.arg(1));
    std::string key = "localhost/" + (folder.empty() ? std::string() : folder + "/") + name + ".sol";
    if (!SharedObjectStore::validKey(key))
        return Value::null();
    auto& cache = c.vm.bridge()->loader().sharedObjects;
    if (auto it = cache.find(key); it != cache.end())
        return Value(it->second);
    Object* ctor = c.vm.get(c.vm.global(), "SharedObject").asObject();
    Object* proto = ctor ? c.vm.get(ctor, "prototype").asObject() : nullptr;
    Object* so = c.vm.newObject(proto ? proto : c.vm.objectProto);
    auto st = std::make_unique<SharedObjectState>();
    st->key = key;
    st->name = name;
    so->native = std::move(st);
    Object* data = c.vm.newObject(c.vm.objectProto);
    so->putFlags("data", Value(data), kDontDelete);
    if (auto bytes = c.vm.bridge()->player().host().loadSharedObject(key))
        readSolFile(c.vm, *bytes, data);
    cache[key] = so;
    return Value(so);
}

Object* soData(CallInfo& c) { return c.thisObject() ? c.vm.get(c.thisObject(), "data").asObject() : nullptr; }

Value soFlush(CallInfo& c)
{
    SharedObjectState* st = soState(c.thisObject());
    if (!st || !c.vm.bridge())
        return Value(false);
    auto bytes = writeSolFile(c.vm, st->name, soData(c));
    return Value(c.vm.bridge()->player().host().saveSharedObject(st->key, bytes));
}

Value soClear(CallInfo& c)
{
    SharedObjectState* st = soState(c.thisObject());
    if (!st || !c.vm.bridge())
        return Value();
    if (Object* data = soData(c)) {
        std::vector<std::string> names;
        data->forEachOwn([&](const Property& p) { names.push_back(p.name); });
        for (auto& n : names)
            data->removeOwn(n);
    }
    c.vm.bridge()->player().host().deleteSharedObject(st->key);
    return Value();
}

Value soGetSize(CallInfo& c)
{
    SharedObjectState* st = soState(c.thisObject());
    Object* data = soData(c);
    if (!st || !data || data->ownCount() == 0)
        return Value(0.0);
    return Value(double(writeSolFile(c.vm, st->name, data).size()));
}

Value soNoop(CallInfo&) { return Value(); }
Value soFalse(CallInfo&) { return Value(false); }

} // namespace

void installSharedObject(Vm& vm, Object* g)
{
    Object* p = vm.newObject();
    FunctionObject* ctor = vm.makeClass("SharedObject", [](CallInfo& c) { return c.thisv; }, p, g);
    ctor->superYieldsNothing = true;
    vm.method(ctor, "getLocal", soGetLocal);
    vm.method(ctor, "getRemote", [](CallInfo&) { return Value::null(); });
    vm.method(ctor, "deleteAll", soNoop);
    vm.method(ctor, "getDiskUsage", [](CallInfo&) { return Value(0.0); });
    vm.method(p, "flush", soFlush);
    vm.method(p, "clear", soClear);
    vm.method(p, "getSize", soGetSize);
    vm.method(p, "close", soNoop);
    vm.method(p, "connect", soFalse);
    vm.method(p, "send", soNoop);
    vm.method(p, "setFps", soFalse);
}

} // namespace rt::avm1
