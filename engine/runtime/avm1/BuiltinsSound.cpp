// Sound: ActionScript's Sound class over the movie's mixer. A Sound object
// names a target clip (the whole movie without one); volume, pan and
// transform belong to that target, so every Sound of one clip shares them.
// The target is kept as a path and found again at every call, from the
// target of the code that calls: a clip that was renamed no longer answers
// to it, one made again under the old name does, and a relative path means
// something else in another timeline. A call whose target is not found
// does nothing (the getters answer undefined).
//
// Without a mixer (a player that plays no sound) the object keeps its
// transform itself and starts nothing.

#include "runtime/Player.h"
#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/ScriptBridge.h"
#include "runtime/avm1/Vm.h"
#include "runtime/sound/SoundObject.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace rt::avm1 {

namespace {

struct SoundData : Object::NativeData {
    std::unique_ptr<rt::SoundObject> sound; // null without a mixer
    audio::SoundTransform transform;        // the transform when there is no mixer
    bool movieWide = true;                  // new Sound() without a target
    std::string targetPath;                 // else the target, found anew at each call
    bool hasSource = false; // attachSound found a sound or loadSound was called
    // A loadSound whose onLoad has not been delivered yet.
    struct Load {
        bool ok = false;
        bool streaming = false;
        uint32_t serial = 0; // tells a load from one a handler asked for meanwhile
    };
    uint32_t loads = 0;
    std::optional<Load> pendingLoad;
    bool loaded = false;    // a loaded sound whose onLoad was delivered
    double bytesTotal = -1; // of the last file loadSound read; -1 before any
    Value id3;              // the id3 object, once delivered
    bool listed = false;    // in Vm::soundObjects
};

SoundData* soundOf(Object* o)
{
    return o ? dynamic_cast<SoundData*>(o->native.get()) : nullptr;
}

rt::MovieSound* mixerOf(Vm& vm)
{
    return vm.bridge() ? dynamic_cast<rt::MovieSound*>(vm.bridge()->player().soundHooks()) : nullptr;
}

// Finds the target for this call and points the mixer object at it; false
// when the path leads to no clip.
bool resolve(Vm& vm, SoundData& d)
{
    DisplayObject* clip = nullptr;
    if (d.movieWide) {
        clip = vm.bridge() ? vm.bridge()->player().level(0) : nullptr;
    } else {
        Object* t = vm.resolveTarget(vm.currentTarget(), d.targetPath);
        clip = t ? t->clip() : nullptr;
        if (!clip)
            return false;
    }
    if (d.sound)
        d.sound->setTarget(d.movieWide || !clip ? 0 : clip->instanceId(), clip ? clip->library().get() : nullptr);
    return true;
}

// The Sound object of `this` with its target found, or nullptr.
SoundData* resolved(CallInfo& c)
{
    SoundData* d = soundOf(c.thisObject());
    return d && resolve(c.vm, *d) ? d : nullptr;
}

void list(Vm& vm, Object* o, SoundData& d)
{
    if (!d.listed) {
        d.listed = true;
        vm.soundObjects.push_back(o);
    }
}

audio::SoundTransform transformOf(const SoundData& d)
{
    return d.sound ? d.sound->transform() : d.transform;
}

void setTransformOf(SoundData& d, const audio::SoundTransform& t)
{
    if (d.sound)
        d.sound->setTransform(t);
    else
        d.transform = t;
}

// setVolume and setPan take their number as a 32-bit integer the way the
// processor truncates: what does not fit (NaN included) becomes INT_MIN.
// Without an argument the number is 0.
double integerArg(CallInfo& c)
{
    if (c.count() == 0)
        return 0;
    const double v = c.vm.toNumber(c.arg(0));
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return INT_MIN;
    return std::trunc(v);
}

// 32-bit integer arithmetic of the pan terms: 100 ± pan wraps.
double wrap32(double v)
{
    return double(int32_t(uint32_t(int64_t(v))));
}

Value soundCtor(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    auto d = std::make_unique<SoundData>();
    const Value target = c.arg(0);
    if (!target.isUndefined() && !target.isNull()) {
        d->movieWide = false;
        if (Object* t = target.asObject(); t && t->clip()) {
            d->targetPath = c.vm.targetPath(t);
        } else {
            d->targetPath = c.vm.toString(target); // may run a script's toString
            if (c.vm.throwing())
                return Value();
        }
    }
    if (rt::MovieSound* mixer = mixerOf(c.vm))
        d->sound = std::make_unique<rt::SoundObject>(*mixer, 0);
    o->native = std::move(d);
    return Value();
}

void installSourceProperties(CallInfo& c);

Value soundAttach(CallInfo& c)
{
    SoundData* d = resolved(c);
    if (d && d->sound && d->sound->attachSound(c.vm.toString(c.arg(0)))) {
        installSourceProperties(c);
        d->hasSource = true;
        d->pendingLoad.reset();
        d->loaded = false;
    }
    return Value();
}

Value soundStart(CallInfo& c)
{
    SoundData* d = resolved(c);
    if (!d || !d->sound)
        return Value();
    const double offset = c.count() > 0 ? c.vm.toNumber(c.arg(0)) : 0;
    const double loops = c.count() > 1 ? c.vm.toNumber(c.arg(1)) : 1;
    d->sound->start(std::isfinite(offset) && offset > 0 ? offset : 0,
                    std::isfinite(loops) && loops >= 1 ? int(std::min(loops, 1e6)) : 1);
    list(c.vm, c.thisObject(), *d);
    return Value();
}

Value soundStop(CallInfo& c)
{
    SoundData* d = resolved(c);
    if (!d || !d->sound)
        return Value();
    if (c.count() > 0 && !c.arg(0).isUndefined())
        d->sound->stop(c.vm.toString(c.arg(0)));
    else
        d->sound->stop();
    return Value();
}

Value soundGetVolume(CallInfo& c)
{
    SoundData* d = resolved(c);
    return d ? Value(transformOf(*d).volume) : Value();
}

Value soundSetVolume(CallInfo& c)
{
    if (SoundData* d = resolved(c)) {
        const double v = integerArg(c);
        audio::SoundTransform t = transformOf(*d);
        t.volume = v;
        setTransformOf(*d, t);
    }
    return Value();
}

Value soundGetPan(CallInfo& c)
{
    SoundData* d = resolved(c);
    return d ? Value(transformOf(*d).pan()) : Value();
}

Value soundSetPan(CallInfo& c)
{
    if (SoundData* d = resolved(c)) {
        const double p = integerArg(c);
        audio::SoundTransform t = transformOf(*d);
        // A pan to the right turns the left speaker down and the other way
        // round; past ±100 the term goes negative, unclamped.
        t.ll = p > 0 ? wrap32(100 - p) : 100;
        t.rr = p < 0 ? wrap32(100 + p) : 100;
        t.lr = t.rl = 0;
        setTransformOf(*d, t);
    }
    return Value();
}

Value soundGetTransform(CallInfo& c)
{
    SoundData* d = resolved(c);
    if (!d)
        return Value();
    const audio::SoundTransform t = transformOf(*d);
    Object* o = c.vm.newObject();
    o->put("ll", Value(t.ll));
    o->put("lr", Value(t.lr));
    o->put("rr", Value(t.rr));
    o->put("rl", Value(t.rl));
    return Value(o);
}

Value soundSetTransform(CallInfo& c)
{
    SoundData* d = resolved(c);
    Object* in = c.arg(0).asObject();
    if (!d || !in)
        return Value();
    // Only the object's own fields count, as 32-bit integers; those it
    // leaves out keep their values.
    audio::SoundTransform t = transformOf(*d);
    auto take = [&](const char* name, double& field) {
        if (c.vm.hasOwn(in, name))
            field = c.vm.toInt32(c.vm.get(in, name));
    };
    take("ll", t.ll);
    take("lr", t.lr);
    take("rr", t.rr);
    take("rl", t.rl);
    setTransformOf(*d, t);
    return Value();
}

// duration and position: undefined without a sound, 0 while a load is on
// its way, then milliseconds.
Value durationOf(SoundData* d)
{
    if (!d || !d->sound || !d->hasSource)
        return Value();
    if (d->pendingLoad || !d->sound->hasSound())
        return Value(0);
    return Value(double(d->sound->durationMs()));
}

Value positionOf(SoundData* d)
{
    if (!d || !d->sound || !d->hasSource)
        return Value();
    if (d->pendingLoad || !d->sound->hasSound())
        return Value(0);
    return Value(double(d->sound->positionMs()));
}

Value soundDuration(CallInfo& c) { return durationOf(soundOf(c.thisObject())); }
Value soundPosition(CallInfo& c) { return positionOf(soundOf(c.thisObject())); }

Value soundId3(CallInfo& c)
{
    SoundData* d = soundOf(c.thisObject());
    return d ? d->id3 : Value();
}

// duration, position and id3 join Sound.prototype, read-only, when the
// movie's first sound is attached or loaded: before that a script may give
// any Sound object values of its own by those names (which then hide the
// prototype's), after it an assignment is lost.
void installSourceProperties(CallInfo& c)
{
    auto* self = static_cast<FunctionObject*>(c.callee);
    Object* proto = self ? self->data.asObject() : nullptr;
    if (!proto || proto->findOwn("duration"))
        return;
    const uint16_t flags = kDontEnum | kDontDelete | kVersion6;
    auto getter = [&](const char* name, NativeFn get) {
        Property& p = proto->put(name, Value());
        p.getter = c.vm.newNative(get);
        p.flags = flags;
    };
    getter("duration", soundDuration);
    getter("position", soundPosition);
    getter("id3", soundId3);
}

Value soundLoad(CallInfo& c)
{
    Object* o = c.thisObject();
    SoundData* d = soundOf(o);
    if (!d || !d->sound)
        return Value();
    const std::string url = c.vm.toString(c.arg(0));
    const bool streaming = c.vm.toBoolean(c.arg(1));
    installSourceProperties(c);
    d->hasSource = true;
    d->loaded = false;
    d->id3 = Value();
    SoundData::Load load;
    load.streaming = streaming;
    load.serial = ++d->loads;
    if (auto bytes = c.vm.host().loadFile(url)) {
        d->bytesTotal = double(bytes->size());
        load.ok = bool(d->sound->loadSound(*bytes, false));
    } else {
        d->bytesTotal = -1;
        d->sound->stopOwnVoices();
    }
    d->pendingLoad = load;
    list(c.vm, o, *d);
    return Value();
}

Value soundBytesLoaded(CallInfo& c)
{
    SoundData* d = soundOf(c.thisObject());
    if (!d || d->bytesTotal < 0)
        return Value();
    return Value(d->pendingLoad ? 0.0 : d->bytesTotal);
}

Value soundBytesTotal(CallInfo& c)
{
    SoundData* d = soundOf(c.thisObject());
    return d && d->bytesTotal >= 0 ? Value(d->bytesTotal) : Value();
}

// setDuration and setPosition exist from SWF 6 on and change nothing.
Value soundNothing(CallInfo&) { return Value(); }

// The id3 object: no prototype (it converts to undefined), the tag's fields
// in the order the file gives them, COMM as the list of every comment.
Object* id3Object(Vm& vm, const audio::Id3Tags& tags)
{
    Object* o = vm.newObject();
    o->setProto(nullptr);
    for (const audio::Id3Tags::Field& f : tags.fields) {
        if (f.key == "COMM") {
            std::vector<Value> items;
            for (const std::string& v : f.values)
                items.emplace_back(v);
            o->put(f.key, Value(vm.newArray(std::move(items))));
        } else {
            o->put(f.key, Value(f.values.back()));
        }
    }
    return o;
}

// A finished loadSound: the id3 object and onID3 when the file has tags,
// a streaming sound starts, then onLoad(success). False when none was due.
bool deliverLoad(Vm& vm, Object* o)
{
    SoundData* d = soundOf(o);
    if (!d || !d->pendingLoad)
        return false;
    const SoundData::Load load = *d->pendingLoad;
    if (load.ok && d->sound && !d->sound->id3().empty()) {
        d->id3 = Value(id3Object(vm, d->sound->id3()));
        Value arg(true);
        vm.callHandler(o, "onID3", std::span<const Value>(&arg, 1));
    }
    if (d->pendingLoad && d->pendingLoad->serial == load.serial) { // onID3 may have loaded again
        d->pendingLoad.reset();
        d->loaded = load.ok;
        // A streaming sound plays as it arrives: from the moment it is there.
        if (load.ok && load.streaming && d->sound && resolve(vm, *d))
            d->sound->start();
    }
    Value arg(load.ok);
    vm.callHandler(o, "onLoad", std::span<const Value>(&arg, 1));
    return true;
}

// Rounds of loads one frame delivers: a handler's load arrives in the same
// frame, but an endless chain of them cannot hold the frame forever.
constexpr int kLoadRoundsPerFrame = 64;

} // namespace

void deliverSoundEvents(Vm& vm)
{
    if (vm.soundObjects.empty())
        return;
    rt::MovieSound* mixer = mixerOf(vm);
    const std::vector<audio::VoiceId> completed = mixer ? mixer->mixer().takeCompleted() : std::vector<audio::VoiceId>{};
    // Handlers may make new Sound objects and start sounds: each round works
    // on a copy of the list.
    for (int round = 0; round < kLoadRoundsPerFrame; ++round) {
        const std::vector<Object*> objects = vm.soundObjects;
        bool delivered = false;
        for (Object* o : objects)
            delivered |= deliverLoad(vm, o);
        if (!delivered)
            break;
    }
    const std::vector<Object*> objects = vm.soundObjects;
    for (audio::VoiceId v : completed)
        for (Object* o : objects)
            if (SoundData* d = soundOf(o); d && d->sound && d->sound->takeCompleted(v)) {
                vm.callHandler(o, "onSoundComplete");
                break;
            }
    // Keep only objects that still have something to report.
    std::erase_if(vm.soundObjects, [](Object* o) {
        SoundData* d = soundOf(o);
        if (!d)
            return true;
        if (d->pendingLoad || (d->sound && d->sound->pruneVoices()))
            return false;
        d->listed = false;
        return true;
    });
}

void installSound(Vm& vm, Object* global)
{
    Object* proto = vm.newObject();
    vm.makeClass("Sound", soundCtor, proto, global);
    // attachSound and loadSound know the prototype, for installSourceProperties.
    vm.method(proto, "attachSound", soundAttach, 1)->data = Value(proto);
    vm.method(proto, "start", soundStart, 2);
    vm.method(proto, "stop", soundStop, 1);
    vm.method(proto, "getVolume", soundGetVolume);
    vm.method(proto, "setVolume", soundSetVolume, 1);
    vm.method(proto, "getPan", soundGetPan);
    vm.method(proto, "setPan", soundSetPan, 1);
    vm.method(proto, "getTransform", soundGetTransform);
    vm.method(proto, "setTransform", soundSetTransform, 1);
    // What SWF 6 added.
    const uint16_t v6 = kDontEnum | kDontDelete | kVersion6;
    vm.method(proto, "getDuration", soundDuration, 0, v6);
    vm.method(proto, "setDuration", soundNothing, 1, v6);
    vm.method(proto, "getPosition", soundPosition, 0, v6);
    vm.method(proto, "setPosition", soundNothing, 1, v6);
    vm.method(proto, "loadSound", soundLoad, 2, v6)->data = Value(proto);
    vm.method(proto, "getBytesLoaded", soundBytesLoaded, 0, v6);
    vm.method(proto, "getBytesTotal", soundBytesTotal, 0, v6);
}

} // namespace rt::avm1
