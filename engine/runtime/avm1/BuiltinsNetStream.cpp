// NetStream over local FLV files: play() reads the file beside the movie,
// takes its duration from the onMetaData script tag (else from the last
// tag's timestamp) and hands that object to onMetaData; the stream's time
// then runs with the frames, and the status events come as Flash sends
// them: Play.Start and Buffer.Full once it starts, Seek.Notify for each
// seek, Buffer.Flush, Play.Stop and Buffer.Empty at the end. Video frames
// are not decoded (FIXME: pictures for attached Video objects). Events wait
// for the end of the frame; the Loader advances the streams then.

#include "runtime/Player.h"
#include "runtime/avm1/Amf.h"
#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/Loader.h"
#include "runtime/avm1/ScriptBridge.h"
#include "runtime/avm1/Vm.h"

#include <algorithm>
#include <cmath>

namespace rt::avm1 {

namespace {

struct NetStreamState : Object::NativeData {
    bool open = false;      // a file plays (or is paused)
    bool paused = false;
    bool started = false;   // Play.Start was sent
    double time = 0;        // seconds into the stream
    double duration = 0;    // seconds
    std::vector<uint8_t> metaData; // the AMF0 of the onMetaData tag's argument, if any
    bool hasMetaData = false;
};

NetStreamState* nsState(Object* o) { return Object::nativeState<NetStreamState>(o); }

void sendStatus(Vm& vm, Object* o, const char* level, const char* code)
{
    // Made code first: a for..in lists level first, as Flash's do.
    Object* info = vm.newObject(vm.objectProto);
    vm.set(info, "code", Value(code));
    vm.set(info, "level", Value(level));
    Value arg(info);
    vm.callHandler(o, "onStatus", std::span<const Value>(&arg, 1));
}

uint32_t be(std::span<const uint8_t> d, size_t at, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | d[at + size_t(i)];
    return v;
}

// What play() needs of an FLV file: the onMetaData argument's bytes and the
// stream's length. False when the bytes are no FLV.
bool readFlv(std::span<const uint8_t> d, NetStreamState& st)
{
    if (d.size() < 9 || d[0] != 'F' || d[1] != 'L' || d[2] != 'V')
        return false;
    size_t at = be(d, 5, 4);
    double lastMs = 0;
    // Each tag: the previous tag's size (4), type (1), data size (3),
    // timestamp (3, then its high byte), stream id (3), the data.
    while (at + 4 + 11 <= d.size()) {
        at += 4;
        uint8_t type = d[at] & 0x1F;
        size_t size = be(d, at + 1, 3);
        uint32_t ms = be(d, at + 4, 3) | uint32_t(d[at + 7]) << 24;
        size_t data = at + 11;
        if (data + size > d.size())
            break;
        if (type == 18 && !st.hasMetaData) {
            // A script tag: an AMF0 string (the handler's name), then its argument.
            std::span<const uint8_t> s = d.subspan(data, size);
            if (s.size() >= 3 && s[0] == 2) {
                size_t len = be(s, 1, 2);
                if (3 + len <= s.size() && std::string(s.begin() + 3, s.begin() + 3 + long(len)) == "onMetaData") {
                    st.metaData.assign(s.begin() + 3 + long(len), s.end());
                    st.hasMetaData = true;
                }
            }
        } else if (type == 8 || type == 9) {
            lastMs = std::max(lastMs, double(ms));
        }
        at = data + size;
    }
    st.duration = lastMs / 1000;
    return true;
}

std::vector<Object*>& streams(Vm& vm) { return vm.bridge()->loader().streams; }

Value nsCtor(CallInfo& c)
{
    if (Object* o = c.thisObject()) {
        for (const char* n : {"bufferLength", "bufferTime", "bytesLoaded", "bytesTotal", "currentFps"})
            o->putFlags(n, Value(0.0), kDontEnum);
        nsState(o);
    }
    return Value();
}

Value nsTime(CallInfo& c)
{
    NetStreamState* st = nsState(c.thisObject());
    return Value(st ? st->time : 0.0);
}

Value nsPlay(CallInfo& c)
{
    Object* o = c.thisObject();
    NetStreamState* st = nsState(o);
    if (!st || !c.vm.bridge() || !c.count())
        return Value();
    *st = NetStreamState{};
    std::string url = c.vm.toString(c.arg(0));
    auto bytes = c.vm.bridge()->loadFile(url);
    Vm* vm = &c.vm;
    if (!bytes || !readFlv(*bytes, *st)) {
        c.vm.bridge()->loader().later([vm, o] { sendStatus(*vm, o, "error", "NetStream.Play.StreamNotFound"); });
        return Value();
    }
    o->putFlags("bytesLoaded", Value(double(bytes->size())), kDontEnum);
    o->putFlags("bytesTotal", Value(double(bytes->size())), kDontEnum);
    // The duration the file states wins over the one its tags show.
    if (st->hasMetaData) {
        AmfReader r(c.vm, st->metaData);
        Value meta = r.value();
        if (Object* m = meta.asObject()) {
            double d = c.vm.toNumber(c.vm.get(m, "duration"));
            if (std::isfinite(d) && d > 0)
                st->duration = d;
        }
    }
    st->open = true;
    auto& list = streams(c.vm);
    if (std::find(list.begin(), list.end(), o) == list.end())
        list.push_back(o);
    return Value();
}

Value nsPause(CallInfo& c)
{
    NetStreamState* st = nsState(c.thisObject());
    if (!st || !st->open)
        return Value();
    // pause() toggles; pause(flag) sets.
    st->paused = c.count() && !c.arg(0).isUndefined() ? c.vm.toBoolean(c.arg(0)) : !st->paused;
    return Value();
}

Value nsSeek(CallInfo& c)
{
    Object* o = c.thisObject();
    NetStreamState* st = nsState(o);
    if (!st || !st->open || !c.vm.bridge())
        return Value();
    double t = c.vm.toNumber(c.arg(0));
    st->time = std::isfinite(t) ? std::clamp(t, 0.0, st->duration) : 0.0;
    Vm* vm = &c.vm;
    c.vm.bridge()->loader().later([vm, o] { sendStatus(*vm, o, "status", "NetStream.Seek.Notify"); });
    return Value();
}

Value nsClose(CallInfo& c)
{
    Object* o = c.thisObject();
    if (NetStreamState* st = nsState(o)) {
        *st = NetStreamState{};
        if (c.vm.bridge())
            std::erase(streams(c.vm), o);
    }
    return Value();
}

Value nsNoop(CallInfo&) { return Value(); }

} // namespace

void advanceNetStreams(Vm& vm, double elapsedMs)
{
    if (!vm.bridge())
        return;
    std::vector<Object*> list = streams(vm);
    for (Object* o : list) {
        NetStreamState* st = nsState(o);
        if (!st || !st->open)
            continue;
        if (!st->started) {
            st->started = true;
            sendStatus(vm, o, "status", "NetStream.Play.Start");
            sendStatus(vm, o, "status", "NetStream.Buffer.Full");
            if (st->hasMetaData) {
                AmfReader r(vm, st->metaData);
                Value meta = r.value();
                vm.callHandler(o, "onMetaData", std::span<const Value>(&meta, 1));
            }
            continue;
        }
        if (st->paused)
            continue;
        st->time = std::min(st->duration, st->time + elapsedMs / 1000);
        if (st->time >= st->duration) {
            st->open = false;
            sendStatus(vm, o, "status", "NetStream.Buffer.Flush");
            sendStatus(vm, o, "status", "NetStream.Play.Stop");
            sendStatus(vm, o, "status", "NetStream.Buffer.Empty");
        }
    }
    std::erase_if(streams(vm), [](Object* o) {
        NetStreamState* st = nsState(o);
        return !st || !st->open;
    });
}

void installNetStream(Vm& vm, Object* g)
{
    Object* ns = vm.newObject();
    vm.makeClass("NetStream", nsCtor, ns, g)->superYieldsNothing = true;
    vm.method(ns, "play", nsPlay);
    vm.method(ns, "pause", nsPause);
    vm.method(ns, "seek", nsSeek);
    vm.method(ns, "close", nsClose);
    for (const char* m : {"setBufferTime", "attachAudio", "attachVideo", "receiveAudio", "receiveVideo"})
        vm.method(ns, m, nsNoop);
    Property& time = ns->put("time", Value(), kDontEnum);
    time.getter = vm.newNative(nsTime);
}

} // namespace rt::avm1
