// Sound: ActionScript's Sound class over the movie's mixer. A Sound object
// names a target clip (the whole movie without one); volume, pan and
// transform belong to that target, so every Sound of one clip shares them.
// Without a mixer (a player that plays no sound) the object keeps its
// transform itself and starts nothing.

#include "runtime/Player.h"
#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/ScriptBridge.h"
#include "runtime/avm1/Vm.h"
#include "runtime/sound/SoundObject.h"

#include <cmath>

namespace rt::avm1 {

namespace {

struct SoundData : Object::NativeData {
    std::unique_ptr<rt::SoundObject> sound; // null without a mixer
    audio::SoundTransform transform;        // the transform when there is no mixer
};

SoundData* soundOf(Object* o)
{
    return o ? dynamic_cast<SoundData*>(o->native.get()) : nullptr;
}

rt::MovieSound* mixerOf(Vm& vm)
{
    return vm.bridge() ? dynamic_cast<rt::MovieSound*>(vm.bridge()->player().soundHooks()) : nullptr;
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

Value soundCtor(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    auto d = std::make_unique<SoundData>();
    uint64_t target = 0;
    if (Object* t = c.arg(0).asObject(); t && t->clip())
        target = t->clip()->instanceId();
    if (rt::MovieSound* mixer = mixerOf(c.vm))
        d->sound = std::make_unique<rt::SoundObject>(*mixer, target);
    o->native = std::move(d);
    return Value();
}

Value soundAttach(CallInfo& c)
{
    SoundData* d = soundOf(c.thisObject());
    if (d && d->sound)
        d->sound->attachSound(c.vm.toString(c.arg(0)));
    return Value();
}

Value soundStart(CallInfo& c)
{
    SoundData* d = soundOf(c.thisObject());
    if (!d || !d->sound)
        return Value();
    const double offset = c.count() > 0 ? c.vm.toNumber(c.arg(0)) : 0;
    const double loops = c.count() > 1 ? c.vm.toNumber(c.arg(1)) : 1;
    d->sound->start(std::isfinite(offset) && offset > 0 ? offset : 0,
                    std::isfinite(loops) && loops >= 1 ? int(std::min(loops, 1e6)) : 1);
    return Value();
}

Value soundStop(CallInfo& c)
{
    SoundData* d = soundOf(c.thisObject());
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
    SoundData* d = soundOf(c.thisObject());
    return d ? Value(transformOf(*d).volume) : Value();
}

Value soundSetVolume(CallInfo& c)
{
    if (SoundData* d = soundOf(c.thisObject())) {
        const double v = c.vm.toNumber(c.arg(0));
        audio::SoundTransform t = transformOf(*d);
        t.volume = std::isfinite(v) ? std::trunc(v) : 0;
        setTransformOf(*d, t);
    }
    return Value();
}

Value soundGetPan(CallInfo& c)
{
    SoundData* d = soundOf(c.thisObject());
    return d ? Value(transformOf(*d).pan()) : Value();
}

Value soundSetPan(CallInfo& c)
{
    if (SoundData* d = soundOf(c.thisObject())) {
        const double p = c.vm.toNumber(c.arg(0));
        audio::SoundTransform t = transformOf(*d);
        t.setPan(std::isfinite(p) ? std::trunc(p) : 0);
        setTransformOf(*d, t);
    }
    return Value();
}

Value soundGetTransform(CallInfo& c)
{
    SoundData* d = soundOf(c.thisObject());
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
    SoundData* d = soundOf(c.thisObject());
    Object* in = c.arg(0).asObject();
    if (!d || !in)
        return Value();
    // Fields the object leaves out keep their values.
    audio::SoundTransform t = transformOf(*d);
    auto take = [&](const char* name, double& field) {
        Value v;
        if (c.vm.getIfPresent(in, name, v) && !v.isUndefined())
            field = c.vm.toNumber(v);
    };
    take("ll", t.ll);
    take("lr", t.lr);
    take("rr", t.rr);
    take("rl", t.rl);
    setTransformOf(*d, t);
    return Value();
}

Value soundDuration(CallInfo& c)
{
    SoundData* d = soundOf(c.thisObject());
    return d && d->sound ? Value(double(d->sound->durationMs())) : Value();
}

Value soundPosition(CallInfo& c)
{
    SoundData* d = soundOf(c.thisObject());
    return d && d->sound ? Value(double(d->sound->positionMs())) : Value();
}

// FIXME: loadSound needs the player's file loading handed to the VM, and
// onSoundComplete a per-frame look at the mixer's finished voices.
Value soundLoad(CallInfo&)
{
    return Value();
}

Value soundBytes(CallInfo& c)
{
    SoundData* d = soundOf(c.thisObject());
    return d && d->sound && d->sound->hasSound() ? Value(0) : Value();
}

void accessor(Vm& vm, Object* on, const char* name, NativeFn get)
{
    Property& p = on->put(name, Value());
    p.getter = vm.newNative(get);
    p.flags = kDontEnum | kDontDelete | kReadOnly;
}

} // namespace

void installSound(Vm& vm, Object* global)
{
    Object* proto = vm.newObject();
    vm.makeClass("Sound", soundCtor, proto, global);
    vm.method(proto, "attachSound", soundAttach, 1);
    vm.method(proto, "start", soundStart, 2);
    vm.method(proto, "stop", soundStop, 1);
    vm.method(proto, "getVolume", soundGetVolume);
    vm.method(proto, "setVolume", soundSetVolume, 1);
    vm.method(proto, "getPan", soundGetPan);
    vm.method(proto, "setPan", soundSetPan, 1);
    vm.method(proto, "getTransform", soundGetTransform);
    vm.method(proto, "setTransform", soundSetTransform, 1);
    vm.method(proto, "loadSound", soundLoad, 2);
    vm.method(proto, "getBytesLoaded", soundBytes);
    vm.method(proto, "getBytesTotal", soundBytes);
    accessor(vm, proto, "duration", soundDuration);
    accessor(vm, proto, "position", soundPosition);
}

} // namespace rt::avm1
