// MovieClip, Button and TextField prototypes, and the Stage, Key, Mouse and
// System objects as far as the headless timeline can answer them.

#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/ClipOps.h"
#include "runtime/avm1/Stage.h"
#include "runtime/avm1/Vm.h"

#include <cmath>

namespace rt::avm1 {

namespace {

Clip* thisClip(CallInfo& c)
{
    Object* o = c.thisObject();
    Clip* cl = o ? o->clip() : nullptr;
    return cl && !cl->dead ? cl : nullptr;
}

Value mcPlay(CallInfo& c) { clipPlay(c.thisObject(), true); return Value(); }
Value mcStop(CallInfo& c) { clipPlay(c.thisObject(), false); return Value(); }
Value mcNext(CallInfo& c) { clipStep(c.vm, c.thisObject(), 1); return Value(); }
Value mcPrev(CallInfo& c) { clipStep(c.vm, c.thisObject(), -1); return Value(); }
Value mcGotoAndPlay(CallInfo& c) { clipGotoValue(c.vm, c.thisObject(), c.arg(0), true, 0); return Value(); }
Value mcGotoAndStop(CallInfo& c) { clipGotoValue(c.vm, c.thisObject(), c.arg(0), false, 0); return Value(); }

Value mcAttachMovie(CallInfo& c)
{
    Clip* cl = thisClip(c);
    if (!cl || c.count() < 3)
        return Value();
    Clip* n = cl->stage->attach(cl, c.vm.toString(c.arg(0)), c.vm.toString(c.arg(1)), c.vm.toInt32(c.arg(2)), c.arg(3).asObject());
    return n ? Value(static_cast<Object*>(n->object)) : Value();
}

Value mcDuplicate(CallInfo& c)
{
    Clip* cl = thisClip(c);
    if (!cl || !cl->parent || c.count() < 2)
        return Value();
    Clip* n = cl->stage->duplicate(cl, c.vm.toString(c.arg(0)), c.vm.toInt32(c.arg(1)), c.arg(2).asObject());
    return n ? Value(static_cast<Object*>(n->object)) : Value();
}

Value mcCreateEmpty(CallInfo& c)
{
    Clip* cl = thisClip(c);
    if (!cl || c.count() < 2)
        return Value();
    Clip* n = cl->stage->createClip(cl, c.vm.toInt32(c.arg(1)), -1, c.vm.toString(c.arg(0)), true);
    n->frame = 0;
    n->loadDone = true;
    return Value(static_cast<Object*>(n->object));
}

Value mcCreateTextField(CallInfo& c)
{
    Clip* cl = thisClip(c);
    if (!cl || c.count() < 6)
        return Value();
    Clip* n = cl->stage->createClip(cl, c.vm.toInt32(c.arg(1)), -1, c.vm.toString(c.arg(0)), true);
    n->type = CharType::EditText;
    n->object->setKind(Kind::TextField);
    n->object->setProto(c.vm.textFieldProto);
    n->x = c.vm.toNumber(c.arg(2));
    n->y = c.vm.toNumber(c.arg(3));
    n->object->put("text", Value(""));
    return c.vm.swfVersion() >= 8 ? Value(static_cast<Object*>(n->object)) : Value();
}

Value mcRemove(CallInfo& c)
{
    clipRemove(c.vm, c.thisObject());
    return Value();
}

Value mcGetDepth(CallInfo& c)
{
    Clip* cl = thisClip(c);
    return cl ? Value(double(cl->depth)) : Value();
}

Value mcSwapDepths(CallInfo& c)
{
    Clip* cl = thisClip(c);
    if (!cl || !cl->parent)
        return Value();
    Clip* p = cl->parent;
    int target;
    if (Object* o = c.arg(0).asObject()) {
        Clip* other = o->clip();
        if (!other || other->parent != p)
            return Value();
        target = other->depth;
    } else {
        target = c.vm.toInt32(c.arg(0));
    }
    if (target == cl->depth)
        return Value();
    auto it = p->children.find(target);
    Clip* other = it != p->children.end() ? it->second : nullptr;
    p->children.erase(cl->depth);
    if (other) {
        other->depth = cl->depth;
        p->children[other->depth] = other;
    }
    cl->depth = target;
    p->children[target] = cl;
    cl->scriptPlaced = true;
    return Value();
}

Value mcNextDepth(CallInfo& c)
{
    Clip* cl = thisClip(c);
    if (!cl)
        return Value();
    int d = 0;
    if (!cl->children.empty())
        d = std::max(0, cl->children.rbegin()->first + 1);
    return Value(double(d));
}

Value mcInstanceAtDepth(CallInfo& c)
{
    Clip* cl = thisClip(c);
    if (!cl)
        return Value();
    auto it = cl->children.find(c.vm.toInt32(c.arg(0)));
    return it != cl->children.end() ? Value(static_cast<Object*>(it->second->object)) : Value();
}

Value mcBytes(CallInfo& c)
{
    Clip* cl = thisClip(c);
    return cl ? Value(double(cl->totalFrames())) : Value();
}

Value mcHitTest(CallInfo&) { return Value(false); }

Value mcLocalToGlobal(CallInfo& c)
{
    Clip* cl = thisClip(c);
    Object* pt = c.arg(0).asObject();
    if (!cl || !pt)
        return Value();
    double x = c.vm.toNumber(c.vm.get(pt, "x")), y = c.vm.toNumber(c.vm.get(pt, "y"));
    for (Clip* cur = cl; cur && cur->parent; cur = cur->parent) {
        x = x * cur->xscale / 100 + cur->x;
        y = y * cur->yscale / 100 + cur->y;
    }
    c.vm.set(pt, "x", Value(x));
    c.vm.set(pt, "y", Value(y));
    return Value();
}

Value mcGlobalToLocal(CallInfo& c)
{
    Clip* cl = thisClip(c);
    Object* pt = c.arg(0).asObject();
    if (!cl || !pt)
        return Value();
    double x = c.vm.toNumber(c.vm.get(pt, "x")), y = c.vm.toNumber(c.vm.get(pt, "y"));
    std::vector<Clip*> chain;
    for (Clip* cur = cl; cur && cur->parent; cur = cur->parent)
        chain.push_back(cur);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Clip* cur = *it;
        x = (x - cur->x) / (cur->xscale ? cur->xscale / 100 : 1);
        y = (y - cur->y) / (cur->yscale ? cur->yscale / 100 : 1);
    }
    c.vm.set(pt, "x", Value(x));
    c.vm.set(pt, "y", Value(y));
    return Value();
}

Value mcGetBounds(CallInfo& c)
{
    Object* o = c.vm.newObject();
    Clip* cl = thisClip(c);
    double w = cl ? c.vm.toNumber(c.vm.get(cl->object, "_width")) : 0;
    double h = cl ? c.vm.toNumber(c.vm.get(cl->object, "_height")) : 0;
    o->put("xMin", Value(0.0));
    o->put("xMax", Value(w));
    o->put("yMin", Value(0.0));
    o->put("yMax", Value(h));
    return Value(o);
}

// Drawing calls reach no renderer in the headless timeline.
// FIXME: record them for the runtime's renderer once it owns the clip.
Value mcDrawingNoop(CallInfo&) { return Value(); }

Value mcToString(CallInfo& c)
{
    return Value(c.vm.targetPath(c.thisObject()));
}

Value tfToString(CallInfo& c) { return Value(c.vm.targetPath(c.thisObject())); }

Value gTargetPath(CallInfo& c)
{
    Object* o = c.arg(0).asObject();
    return o && o->clip() ? Value(c.vm.targetPath(o)) : Value();
}

Value sysNoop(CallInfo&) { return Value(); }
Value keyIsDown(CallInfo&) { return Value(false); }
Value keyGetCode(CallInfo&) { return Value(0.0); }

Value stageWidth(CallInfo& c) { return Value(c.vm.stage() ? c.vm.stage()->movie().width : 550.0); }
Value stageHeight(CallInfo& c) { return Value(c.vm.stage() ? c.vm.stage()->movie().height : 400.0); }

} // namespace

void installClipClasses(Vm& vm, Object* g)
{
    vm.movieClipProto = vm.newObject();
    vm.makeClass("MovieClip", [](CallInfo& c) { return c.thisv; }, vm.movieClipProto, g);
    Object* p = vm.movieClipProto;
    struct { const char* n; NativeFn f; } fns[] = {
        {"play", mcPlay}, {"stop", mcStop}, {"nextFrame", mcNext}, {"prevFrame", mcPrev},
        {"gotoAndPlay", mcGotoAndPlay}, {"gotoAndStop", mcGotoAndStop}, {"attachMovie", mcAttachMovie},
        {"duplicateMovieClip", mcDuplicate}, {"createEmptyMovieClip", mcCreateEmpty},
        {"createTextField", mcCreateTextField}, {"removeMovieClip", mcRemove}, {"getDepth", mcGetDepth},
        {"swapDepths", mcSwapDepths}, {"getNextHighestDepth", mcNextDepth},
        {"getInstanceAtDepth", mcInstanceAtDepth}, {"getBytesLoaded", mcBytes}, {"getBytesTotal", mcBytes},
        {"hitTest", mcHitTest}, {"localToGlobal", mcLocalToGlobal}, {"globalToLocal", mcGlobalToLocal},
        {"getBounds", mcGetBounds}, {"getRect", mcGetBounds}, {"toString", mcToString},
        {"lineStyle", mcDrawingNoop}, {"beginFill", mcDrawingNoop}, {"beginGradientFill", mcDrawingNoop},
        {"moveTo", mcDrawingNoop}, {"lineTo", mcDrawingNoop}, {"curveTo", mcDrawingNoop},
        {"endFill", mcDrawingNoop}, {"clear", mcDrawingNoop}, {"startDrag", mcDrawingNoop},
        {"stopDrag", mcDrawingNoop}, {"setMask", mcDrawingNoop},
    };
    for (auto& f : fns)
        vm.method(p, f.n, f.f);
    p->findOwn("toString")->flags |= kDontEnum;

    vm.buttonProto = vm.newObject();
    vm.makeClass("Button", [](CallInfo& c) { return c.thisv; }, vm.buttonProto, g);
    vm.textFieldProto = vm.newObject();
    vm.makeClass("TextField", [](CallInfo& c) { return c.thisv; }, vm.textFieldProto, g);
    vm.method(vm.textFieldProto, "toString", tfToString);

    vm.method(g, "targetPath", gTargetPath);

    Object* stage = vm.newObject();
    g->putFlags("Stage", Value(stage), kDontEnum);
    Property& w = stage->put("width", Value());
    w.getter = vm.newNative(stageWidth);
    w.flags = kDontEnum | kReadOnly;
    Property& h = stage->put("height", Value());
    h.getter = vm.newNative(stageHeight);
    h.flags = kDontEnum | kReadOnly;
    stage->put("scaleMode", Value("showAll"));
    stage->put("align", Value(""));

    Object* key = vm.newObject();
    g->putFlags("Key", Value(key), kDontEnum);
    vm.method(key, "isDown", keyIsDown);
    vm.method(key, "isToggled", keyIsDown);
    vm.method(key, "getCode", keyGetCode);
    vm.method(key, "getAscii", keyGetCode);
    struct { const char* n; int code; } keys[] = {{"BACKSPACE", 8}, {"TAB", 9}, {"ENTER", 13}, {"SHIFT", 16}, {"CONTROL", 17},
        {"CAPSLOCK", 20}, {"ESCAPE", 27}, {"SPACE", 32}, {"PGUP", 33}, {"PGDN", 34}, {"END", 35}, {"HOME", 36},
        {"LEFT", 37}, {"UP", 38}, {"RIGHT", 39}, {"DOWN", 40}, {"INSERT", 45}, {"DELETEKEY", 46}};
    for (auto& k : keys)
        key->putFlags(k.n, Value(double(k.code)), kDontEnum | kDontDelete | kReadOnly);
    Value initArg(key);
    CallInfo ci{vm, Value(), std::span<const Value>(&initArg, 1), nullptr, false};
    vm.call(vm.get(vm.asBroadcaster, "initialize"), Value(vm.asBroadcaster), std::span<const Value>(&initArg, 1));
    (void)ci;

    Object* mouse = vm.newObject();
    g->putFlags("Mouse", Value(mouse), kDontEnum);
    vm.method(mouse, "show", sysNoop);
    vm.method(mouse, "hide", sysNoop);
    Value mouseArg(mouse);
    vm.call(vm.get(vm.asBroadcaster, "initialize"), Value(vm.asBroadcaster), std::span<const Value>(&mouseArg, 1));
    Value stageArg(stage);
    vm.call(vm.get(vm.asBroadcaster, "initialize"), Value(vm.asBroadcaster), std::span<const Value>(&stageArg, 1));

    Object* system = vm.newObject();
    g->putFlags("System", Value(system), kDontEnum);
    Object* caps = vm.newObject();
    system->put("capabilities", Value(caps));
    caps->put("os", Value("Linux"));
    caps->put("version", Value("LNX 8,0,0,0"));
    caps->put("playerType", Value("StandAlone"));
    caps->put("language", Value("en"));
    caps->put("screenResolutionX", Value(1024.0));
    caps->put("screenResolutionY", Value(768.0));
    caps->put("hasAudio", Value(true));
    vm.method(system, "setClipboard", sysNoop);
    vm.method(system, "showSettings", sysNoop);
}

} // namespace rt::avm1
