// MovieClipLoader, the load methods of MovieClip (loadMovie, unloadMovie,
// loadVariables) and the load forms of getURL, all over the Loader.

#include "runtime/MovieClip.h"
#include "runtime/Player.h"
#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/Loader.h"
#include "runtime/avm1/ScriptBridge.h"
#include "runtime/avm1/Vm.h"

#include <cctype>
#include <cmath>

namespace rt::avm1 {

namespace {

// GetURL2's flag bits beside the method.
constexpr int kLoadTargetFlag = 0x40;
constexpr int kLoadVariablesFlag = 0x80;

Loader::Target clipTarget(DisplayObject* d)
{
    Loader::Target t;
    if (MovieClip* c = d ? d->asClip() : nullptr) {
        if (c->isLevelRoot())
            t.level = c->levelNumber();
        else
            t.clip = c->weak_from_this();
    }
    return t;
}

// A target a script names by path ("_level1", "a.b", "/a") from `base`.
// Variables may also go to a text field.
Loader::Target pathTarget(Vm& vm, Object* base, const std::string& path, bool anyObject = false)
{
    Loader::Target t;
    if (int n = levelNumberOf(path); n >= 0) {
        t.level = n;
        return t;
    }
    Object* o = base ? vm.resolveTarget(base, path) : nullptr;
    DisplayObject* d = o ? o->clip() : nullptr;
    if (anyObject && d && !d->asClip()) {
        t.clip = d->weak_from_this();
        return t;
    }
    return clipTarget(d);
}

// What loadClip, getProgress and unloadClip accept as a target: a clip, a
// level number, or a path from _level0.
bool mclTarget(Vm& vm, const Value& v, Loader::Target& t)
{
    if (v.isNumber()) {
        double n = std::floor(v.asNumber());
        if (!(n >= 0 && n < 1e9))
            return false;
        t.level = int(n);
        return true;
    }
    if (v.isString()) {
        MovieClip* root = vm.bridge() ? vm.bridge()->player().level(0) : nullptr;
        t = pathTarget(vm, root ? vm.bridge()->objectFor(*root) : nullptr, v.asString());
        return t.valid();
    }
    Object* o = v.asObject();
    DisplayObject* d = o ? o->clip() : nullptr;
    if (!d || !d->asClip())
        return false;
    t = clipTarget(d);
    return true;
}

// The variables a method sends: the timeline's own properties in for..in
// order, as texts (child clips are no variables).
Host::FormVariables sentVariables(Vm& vm, Object* timeline)
{
    Host::FormVariables out;
    if (!timeline)
        return out;
    for (const std::string& name : vm.enumerate(timeline)) {
        if (!timeline->findOwn(name))
            continue;
        Value v = vm.get(timeline, name);
        if (vm.throwing() || vm.isCallable(v))
            continue;
        std::string text = vm.toString(v);
        if (vm.throwing())
            return out;
        out.emplace_back(name, std::move(text));
    }
    return out;
}

const char* methodName(int flags) { return (flags & 3) == 1 ? "GET" : (flags & 3) == 2 ? "POST" : ""; }

// A script's method argument ("GET", "post"...) as GetURL2's method bits.
int methodFlags(Vm& vm, const Value& v)
{
    if (v.isUndefined())
        return 0;
    std::string m = vm.toString(v);
    for (char& ch : m)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return m == "GET" ? 1 : m == "POST" ? 2 : 0;
}

// A variables load with a method tells the host of the request it makes:
// the variables after the address for GET, as the body for POST.
void announceVariablesRequest(Vm& vm, Object* timeline, std::string url, int flags)
{
    if (!(flags & 3) || !vm.bridge())
        return;
    std::string form = formEncode(sentVariables(vm, timeline));
    std::vector<uint8_t> body;
    if ((flags & 3) == 1) {
        if (!form.empty())
            url += (url.find('?') == std::string::npos ? "?" : "&") + form;
    } else {
        body.assign(form.begin(), form.end());
    }
    vm.bridge()->player().host().sendRequest(url, methodName(flags), "application/x-www-form-urlencoded", body);
}

Value mclCtor(CallInfo& c)
{
    Object* o = c.thisObject();
    if (!o)
        return Value();
    // A loader is its own first listener.
    o->putFlags("_listeners", Value(c.vm.newArray({Value(o)})), kDontEnum);
    return Value();
}

Value mclLoadClip(CallInfo& c)
{
    if (c.count() < 2 || !c.vm.bridge())
        return Value();
    if (!c.arg(0).isString())
        return Value(false);
    Loader::Target t;
    if (!mclTarget(c.vm, c.arg(1), t))
        return Value(false);
    c.vm.bridge()->loader().loadMovie(t, c.arg(0).asString(), c.thisObject());
    return Value(true);
}

Value mclUnloadClip(CallInfo& c)
{
    Loader::Target t;
    if (!c.count() || !c.vm.bridge() || !mclTarget(c.vm, c.arg(0), t))
        return Value(false);
    c.vm.bridge()->loader().unload(t);
    return Value(true);
}

Value mclGetProgress(CallInfo& c)
{
    if (!c.count() || !c.vm.bridge())
        return Value();
    Value v = c.arg(0);
    Loader::Target t;
    bool named = v.isNumber() || v.isString();
    if (!named && !mclTarget(c.vm, v, t))
        return Value();
    if (named)
        mclTarget(c.vm, v, t);
    Object* out = c.vm.newObject(c.vm.objectProto);
    Value loaded, total;
    DisplayObject* d = t.level >= 0 ? c.vm.bridge()->player().level(t.level) : t.clip.lock().get();
    double l = 0, n = 0;
    if (d && !d->isRemoved() && c.vm.bridge()->loader().progress(*d, l, n)) {
        loaded = Value(l);
        total = Value(n);
    }
    c.vm.set(out, "bytesLoaded", loaded);
    c.vm.set(out, "bytesTotal", total);
    return Value(out);
}

MovieClip* thisClip(CallInfo& c)
{
    Object* o = c.thisObject();
    DisplayObject* d = o ? o->clip() : nullptr;
    return d ? d->asClip() : nullptr;
}

Value mcLoadMovie(CallInfo& c)
{
    MovieClip* clip = thisClip(c);
    if (!clip || !c.vm.bridge() || !c.count())
        return Value();
    std::string url = c.vm.toString(c.arg(0));
    if (url.empty())
        c.vm.bridge()->loader().unload(clipTarget(clip));
    else
        c.vm.bridge()->loader().loadMovie(clipTarget(clip), url);
    return Value();
}

Value mcUnloadMovie(CallInfo& c)
{
    if (MovieClip* clip = thisClip(c); clip && c.vm.bridge())
        c.vm.bridge()->loader().unload(clipTarget(clip));
    return Value();
}

Value mcLoadVariables(CallInfo& c)
{
    MovieClip* clip = thisClip(c);
    if (!clip || !c.vm.bridge() || !c.count())
        return Value();
    std::string url = c.vm.toString(c.arg(0));
    announceVariablesRequest(c.vm, c.thisObject(), url, methodFlags(c.vm, c.arg(1)));
    c.vm.bridge()->loader().loadVariables(clipTarget(clip), url);
    return Value();
}

// MovieClip.getURL(url, [window, [method]]): the variables sent are the clip's.
Value mcGetUrl(CallInfo& c)
{
    if (!c.count())
        return Value();
    scriptGetUrl(c.vm, c.thisObject(), c.vm.toString(c.arg(0)), c.vm.toString(c.arg(1)), methodFlags(c.vm, c.arg(2)));
    return Value();
}

// The SWF version of the movie the clip's content came from; -1 without one.
Value mcGetSwfVersion(CallInfo& c)
{
    MovieClip* clip = thisClip(c);
    // A clip showing a loaded image has no version: -1, as for no clip.
    if (!clip || !clip->library() || clip->library()->isImage() || clip->library()->stand() == MovieLibrary::Stand::FailedLoad)
        return Value(-1.0);
    return Value(double(clip->library()->swfVersion()));
}

} // namespace

bool scriptLoadRequest(Vm& vm, Object* base, const std::string& url, const std::string& target, int flags)
{
    if (!vm.bridge())
        return false;
    Loader& loader = vm.bridge()->loader();
    bool toLevel = levelNumberOf(target) >= 0;
    if (!(flags & (kLoadTargetFlag | kLoadVariablesFlag)) && !toLevel)
        return false; // a browser window
    Loader::Target t = pathTarget(vm, base, target, flags & kLoadVariablesFlag);
    if (!t.valid())
        return true; // no such clip: nothing happens
    if (flags & kLoadVariablesFlag) {
        announceVariablesRequest(vm, base, url, flags);
        loader.loadVariables(t, url);
    }
    else if (url.empty())
        loader.unload(t);
    else
        loader.loadMovie(t, url);
    return true;
}

void scriptGetUrl(Vm& vm, Object* base, const std::string& url, const std::string& target, int flags)
{
    if (url.rfind("FSCommand:", 0) == 0) {
        vm.host().fscommand(url.substr(10), target);
        return;
    }
    if (scriptLoadRequest(vm, base, url, target, flags))
        return;
    if (!(flags & 3) || !vm.bridge()) {
        vm.host().getUrl(url, target, flags & 3);
        return;
    }
    // The player's version goes with the timeline's variables.
    Host::FormVariables vars = sentVariables(vm, base);
    vars.emplace_back("$version", kPlayerVersion);
    vm.bridge()->player().scriptGetUrl(url, target, methodName(flags), vars);
}

void installMovieLoading(Vm& vm, Object* g)
{
    Object* p = vm.newObject();
    vm.makeClass("MovieClipLoader", mclCtor, p, g);
    for (const char* m : {"addListener", "removeListener", "broadcastMessage"})
        p->putFlags(m, vm.get(vm.asBroadcaster, m), kDontEnum);
    vm.method(p, "loadClip", mclLoadClip);
    vm.method(p, "unloadClip", mclUnloadClip);
    vm.method(p, "getProgress", mclGetProgress);
    if (Object* mc = vm.movieClipProto) {
        vm.method(mc, "loadMovie", mcLoadMovie);
        vm.method(mc, "unloadMovie", mcUnloadMovie);
        vm.method(mc, "loadVariables", mcLoadVariables);
        vm.method(mc, "getSWFVersion", mcGetSwfVersion);
        vm.method(mc, "getURL", mcGetUrl);
    }
}

} // namespace rt::avm1
