// XMLSocket over the host's sockets (Host::connectSocket): connect finishes
// at the end of the frame with onConnect(success); messages are texts ended
// by a zero byte both ways; every frame's end delivers what arrived, one
// onData per message (whose default parses it and calls onXML), then onClose
// when the far end has gone.

#include "runtime/Player.h"
#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/Loader.h"
#include "runtime/avm1/ScriptBridge.h"
#include "runtime/avm1/Vm.h"

#include <algorithm>

namespace rt::avm1 {

namespace {

struct SocketState : Object::NativeData {
    std::shared_ptr<Socket> socket;
    std::vector<uint8_t> pending; // bytes of a message not yet ended
    uint64_t attempt = 0;         // connect() calls, so a stale one is ignored
};

SocketState* socketState(Object* o) { return Object::nativeState<SocketState>(o); }

void forget(Vm& vm, Object* o)
{
    if (vm.bridge())
        std::erase(vm.bridge()->loader().sockets, o);
}

Value xsConnect(CallInfo& c)
{
    Object* o = c.thisObject();
    SocketState* st = socketState(o);
    if (!st || !c.vm.bridge())
        return Value(false);
    if (st->socket) {
        st->socket->close();
        st->socket.reset();
        forget(c.vm, o);
    }
    std::string host = c.arg(0).isNullish() ? std::string("localhost") : c.vm.toString(c.arg(0));
    int port = c.vm.toInt32(c.arg(1));
    uint64_t attempt = ++st->attempt;
    st->pending.clear();
    // The connection is asked for now; the movie learns how it went when
    // the frame has ended.
    std::shared_ptr<Socket> opened = c.vm.bridge()->player().host().connectSocket(host, port);
    Vm* vm = &c.vm;
    c.vm.bridge()->loader().later([vm, o, opened, attempt]() mutable {
        SocketState* s = socketState(o);
        if (!s || s->attempt != attempt || !vm->bridge())
            return;
        s->socket = std::move(opened);
        bool ok = s->socket != nullptr;
        if (ok)
            vm->bridge()->loader().sockets.push_back(o);
        Value arg(ok);
        vm->callHandler(o, "onConnect", std::span<const Value>(&arg, 1));
    });
    return Value(true);
}

Value xsSend(CallInfo& c)
{
    SocketState* st = socketState(c.thisObject());
    if (!st || !st->socket)
        return Value();
    std::string text = c.vm.toString(c.arg(0));
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    st->socket->send(bytes);
    return Value();
}

Value xsClose(CallInfo& c)
{
    Object* o = c.thisObject();
    SocketState* st = socketState(o);
    if (st && st->socket) {
        st->socket->close();
        st->socket.reset();
    }
    forget(c.vm, o);
    return Value();
}

// The default onData: the text as an XML document for onXML.
Value xsOnData(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    Value src = c.arg(0);
    Value doc = c.vm.construct(c.vm.get(c.vm.global(), "XML"), std::span<const Value>(&src, 1));
    c.vm.callHandler(o, "onXML", std::span<const Value>(&doc, 1));
    return Value();
}

} // namespace

void pollSockets(Vm& vm)
{
    if (!vm.bridge())
        return;
    std::vector<Object*> live = vm.bridge()->loader().sockets;
    for (Object* o : live) {
        SocketState* st = socketState(o);
        if (!st || !st->socket)
            continue;
        bool closed = false;
        std::vector<uint8_t> in = st->socket->receive(closed);
        st->pending.insert(st->pending.end(), in.begin(), in.end());
        // One onData a message; a handler may close the socket.
        while (st->socket) {
            auto zero = std::find(st->pending.begin(), st->pending.end(), uint8_t(0));
            if (zero == st->pending.end())
                break;
            std::vector<uint8_t> message(st->pending.begin(), zero);
            st->pending.erase(st->pending.begin(), zero + 1);
            Value arg(loadedText(vm, message));
            vm.callHandler(o, "onData", std::span<const Value>(&arg, 1));
        }
        if (closed && st->socket) {
            st->socket.reset();
            forget(vm, o);
            vm.callHandler(o, "onClose");
        }
    }
}

void installSocket(Vm& vm, Object* g)
{
    Object* p = vm.newObject();
    vm.makeClass("XMLSocket", [](CallInfo& c) { return c.thisv; }, p, g)->superYieldsNothing = true;
    vm.method(p, "connect", xsConnect);
    vm.method(p, "send", xsSend);
    vm.method(p, "close", xsClose);
    vm.method(p, "onData", xsOnData);
}

} // namespace rt::avm1
