// MovieClip, Button and TextField prototypes, and the Key, Mouse and System
// objects as far as the headless timeline can answer them.

#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/ClipOps.h"
#include "runtime/MovieClip.h"
#include "runtime/Player.h"
#include "runtime/avm1/ScriptBridge.h"
#include "runtime/avm1/Vm.h"

#include <cmath>
#include <optional>

namespace rt::avm1 {

namespace {

MovieClip* thisClip(CallInfo& c)
{
    Object* o = c.thisObject();
    DisplayObject* d = o ? o->clip() : nullptr;
    return d ? d->asClip() : nullptr;
}

Value objectValue(Vm& vm, DisplayObject* d)
{
    if (!d || !vm.bridge())
        return Value();
    return Value(static_cast<Object*>(vm.bridge()->objectFor(*d)));
}

void applyInit(Vm& vm, Object* target, const Value& init)
{
    if (Object* io = init.asObject())
        io->forEachOwn([&](const Property& p) { vm.set(target, p.name, p.value); });
}

Value mcPlay(CallInfo& c) { clipPlay(c.thisObject(), true); return Value(); }
Value mcStop(CallInfo& c) { clipPlay(c.thisObject(), false); return Value(); }
Value mcNext(CallInfo& c) { clipStep(c.vm, c.thisObject(), 1); return Value(); }
Value mcPrev(CallInfo& c) { clipStep(c.vm, c.thisObject(), -1); return Value(); }
Value mcGotoAndPlay(CallInfo& c) { clipGotoValue(c.vm, c.thisObject(), c.arg(0), true, 0); return Value(); }
Value mcGotoAndStop(CallInfo& c) { clipGotoValue(c.vm, c.thisObject(), c.arg(0), false, 0); return Value(); }

Value mcAttachMovie(CallInfo& c)
{
    MovieClip* cl = thisClip(c);
    if (!cl || c.count() < 3)
        return Value();
    if (c.vm.bridge())
        c.vm.bridge()->setPendingInit(c.arg(3).asObject());
    std::string exportName = c.vm.toString(c.arg(0));
    std::string name = c.vm.toString(c.arg(1));
    int32_t depth = c.vm.toInt32(c.arg(2));
    DisplayObject* n = cl->attach(exportName, name, int32_t(uint32_t(depth) + uint32_t(kTimelineDepthOffset)));
    if (c.vm.bridge())
        c.vm.bridge()->setPendingInit(nullptr);
    return objectValue(c.vm, n);
}

Value mcDuplicate(CallInfo& c)
{
    MovieClip* cl = thisClip(c);
    if (!cl || !cl->parent() || c.count() < 2)
        return Value();
    std::string name = c.vm.toString(c.arg(0)); // the name converts before the depth
    int32_t depth = c.vm.toInt32(c.arg(1));
    MovieClip* n = cl->duplicate(name, int32_t(uint32_t(depth) + uint32_t(kTimelineDepthOffset)));
    Value v = objectValue(c.vm, n);
    if (Object* o = v.asObject())
        applyInit(c.vm, o, c.arg(2));
    return v;
}

Value mcCreateEmpty(CallInfo& c)
{
    MovieClip* cl = thisClip(c);
    if (!cl || c.count() < 2)
        return Value();
    std::string name = c.vm.toString(c.arg(0));
    int32_t depth = c.vm.toInt32(c.arg(1));
    return objectValue(c.vm, cl->createEmptyClip(name, int32_t(uint32_t(depth) + uint32_t(kTimelineDepthOffset))));
}

Value mcRemove(CallInfo& c)
{
    clipRemove(c.vm, c.thisObject());
    return Value();
}

Value mcGetDepth(CallInfo& c)
{
    Object* o = c.thisObject();
    DisplayObject* d = o ? o->clip() : nullptr;
    return d ? Value(double(d->depth() - kTimelineDepthOffset)) : Value();
}

Value mcSwapDepths(CallInfo& c)
{
    Object* self = c.thisObject();
    DisplayObject* d = self ? self->clip() : nullptr;
    if (!d || !d->parent() || !c.count() || c.arg(0).isUndefined())
        return Value();
    // A clip (or a target path naming one) of the same parent trades places;
    // anything else is a depth, taken as a 32-bit integer.
    Object* other = c.arg(0).asObject();
    if (!other && c.arg(0).isString())
        other = c.vm.resolveTarget(self, c.arg(0).asString());
    int32_t target;
    if (DisplayObject* od = other ? other->clip() : nullptr) {
        if (od->parent() != d->parent())
            return Value();
        target = od->depth();
    } else if (c.arg(0).isObject()) {
        return Value();
    } else {
        target = int32_t(uint32_t(c.vm.toInt32(c.arg(0))) + uint32_t(kTimelineDepthOffset));
        if (c.vm.toInt32(c.arg(0)) > 2130690044)
            return Value();
    }
    d->parent()->swapDepths(*d, target);
    return Value();
}

Value mcNextDepth(CallInfo& c)
{
    MovieClip* cl = thisClip(c);
    return cl ? Value(double(cl->nextHighestDepth() - kTimelineDepthOffset)) : Value();
}

Value mcInstanceAtDepth(CallInfo& c)
{
    MovieClip* cl = thisClip(c);
    if (!cl || !c.count())
        return Value();
    return objectValue(c.vm, cl->childAtDepth(c.vm.toInt32(c.arg(0)) + kTimelineDepthOffset));
}

Value mcBytes(CallInfo& c, bool total)
{
    MovieClip* cl = thisClip(c);
    if (!cl || !cl->library())
        return Value();
    // A failed load has loaded nothing of a total it does not know.
    if (cl->library()->stand() == MovieLibrary::Stand::FailedLoad)
        return Value(total ? -1.0 : 0.0);
    // A sprite counts the tags of its timeline (its DefineSprite body after
    // the id and frame count); a clip made by script has none; a movie's
    // main timeline counts its whole file.
    if (const Character* ch = cl->character()) {
        const swf::Tag* tag = ch->tag;
        return Value(tag && tag->length > 4 ? double(tag->length - 4) : 0.0);
    }
    if (&cl->timeline() != &cl->library()->rootTimeline())
        return Value(0.0);
    return Value(double(cl->library()->movie().header.fileLength));
}

Value mcBytesLoaded(CallInfo& c) { return mcBytes(c, false); }
Value mcBytesTotal(CallInfo& c) { return mcBytes(c, true); }

Value mcHitTest(CallInfo& c)
{
    Object* self = c.thisObject();
    DisplayObject* d = self ? self->clip() : nullptr;
    if (!d)
        return Value(false);
    // One argument: another clip, or a target path naming one.
    Object* o = c.arg(0).asObject();
    if (!o && c.count() == 1 && c.arg(0).isString() && !c.arg(0).asString().empty())
        o = c.vm.resolveTarget(self, c.arg(0).asString());
    if (o) {
        DisplayObject* other = o->clip();
        if (!other)
            return Value(false);
        gfx::Rect a = d->boundsIn(nullptr), b = other->boundsIn(nullptr);
        return Value(!a.isEmpty() && !b.isEmpty() && a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1);
    }
    if (c.count() < 2)
        return Value(false);
    // The point counts in the space the level's root sits in: a moved or
    // rotated _root carries it along to the stage.
    gfx::Point p{c.vm.toNumber(c.arg(0)) * 20, c.vm.toNumber(c.arg(1)) * 20};
    if (MovieClip* root = d->root())
        p = root->matrix().map(p);
    return Value(d->hitTest(p, c.vm.toBoolean(c.arg(2))));
}

// setMask(target): a clip, or a path naming one (numbers are paths too),
// becomes the mask; null and undefined remove it. No argument answers
// undefined; a path naming nothing and an object that is no clip, false.
Value mcSetMask(CallInfo& c)
{
    Object* self = c.thisObject();
    DisplayObject* d = self ? self->clip() : nullptr;
    if (!d || !c.count())
        return Value();
    const Value& a = c.arg(0);
    DisplayObject* mask = nullptr;
    if (Object* o = a.asObject()) {
        mask = o->clip();
        if (!mask)
            return Value(false);
    } else if (!a.isNullish()) {
        // A path counts from the timeline of the calling code.
        Object* from = c.vm.currentTarget() ? c.vm.currentTarget() : self;
        Object* o = c.vm.resolveTarget(from, c.vm.toString(a));
        mask = o ? o->clip() : nullptr;
        if (!mask)
            return Value(false);
    }
    d->setScriptMask(mask);
    return Value(true);
}

Value convertPoint(CallInfo& c, bool toGlobal)
{
    Object* self = c.thisObject();
    DisplayObject* d = self ? self->clip() : nullptr;
    Object* pt = c.arg(0).asObject();
    if (!d || !pt)
        return Value();
    // The point must hold x and y itself, both numbers; otherwise it stays
    // as it is.
    auto coord = [&](const char* name, double& out) {
        if (!pt->findOwn(name))
            return false;
        Value v = c.vm.get(pt, name);
        out = v.isNumber() ? v.asNumber() : 0;
        return v.isNumber();
    };
    double x = 0, y = 0;
    if (!coord("x", x) || !coord("y", y))
        return Value();
    gfx::Point p{x * 20, y * 20};
    gfx::Point r;
    if (toGlobal) {
        r = d->localToGlobal(p);
    } else {
        auto inv = fixedInverse(d->concatenatedMatrix());
        r = inv ? inv->map(p) : gfx::Point{0, 0};
    }
    // The point comes back in whole twips.
    c.vm.set(pt, "x", Value(std::round(r.x) / 20));
    c.vm.set(pt, "y", Value(std::round(r.y) / 20));
    return Value();
}

Value mcLocalToGlobal(CallInfo& c) { return convertPoint(c, true); }
Value mcGlobalToLocal(CallInfo& c) { return convertPoint(c, false); }

Value mcGetBounds(CallInfo& c)
{
    Object* self = c.thisObject();
    DisplayObject* d = self ? self->clip() : nullptr;
    if (!d)
        return Value();
    // The space is a clip, or anything else taken as a path from this clip
    // (undefined names a child called "undefined"); none measures in the
    // clip's own space.
    DisplayObject* space = d;
    if (c.count()) {
        Object* so = c.arg(0).asObject();
        if (!so || !so->clip()) {
            std::string path = c.vm.toString(c.arg(0));
            so = path.empty() ? nullptr : c.vm.resolveTarget(self, path);
        }
        space = so ? so->clip() : nullptr;
        if (!space)
            return Value();
    }
    // Whole twips: the clip's own rectangle first, then (in another space)
    // that rectangle's box under the matrix to the space.
    auto whole = [](gfx::Rect r) {
        return gfx::Rect{std::round(r.x0), std::round(r.y0), std::round(r.x1), std::round(r.y1)};
    };
    gfx::Rect r = whole(d->localBounds());
    if (space != d && !r.isEmpty()) {
        auto inv = fixedInverse(space->concatenatedMatrix());
        r = inv ? whole(r.mapped(*inv * d->concatenatedMatrix())) : gfx::Rect{};
    }
    if (const Program* code = c.vm.runningProgram(); code && code->swfVersion >= 8 && c.vm.bridge())
        c.vm.bridge()->singlePrecisionBounds = true;
    Object* o = c.vm.newObject();
    if (r.isEmpty()) {
        // An empty clip reports the largest twip coordinate, 2^27 - 1. Taken
        // into another space in single precision it rounds up to 2^27.
        bool single = space != d && c.vm.bridge() && c.vm.bridge()->singlePrecisionBounds;
        const double big = (single ? 134217728.0 : 134217727.0) / 20;
        o->put("xMin", Value(big));
        o->put("xMax", Value(big));
        o->put("yMin", Value(big));
        o->put("yMax", Value(big));
    } else {
        // Bounds are whole twips.
        o->put("xMin", Value(r.x0 / 20));
        o->put("xMax", Value(r.x1 / 20));
        o->put("yMin", Value(r.y0 / 20));
        o->put("yMax", Value(r.y1 / 20));
    }
    return Value(o);
}

// blendMode by name, as PlaceObject3 numbers them (0 and 1 are both normal).
const char* const kBlendNames[] = {"normal", "normal", "layer", "multiply", "screen", "lighten", "darken", "difference",
                                   "add", "subtract", "invert", "alpha", "erase", "overlay", "hardlight"};

// cacheAsBitmap only records the wish: drawing is the same either way here.
Value mcGetCacheAsBitmap(CallInfo& c)
{
    auto* o = dynamic_cast<ClipObject*>(c.thisObject());
    return o && o->clip() ? Value(o->cacheAsBitmap) : Value();
}

Value mcSetCacheAsBitmap(CallInfo& c)
{
    if (auto* o = dynamic_cast<ClipObject*>(c.thisObject()); o && o->clip())
        o->cacheAsBitmap = c.vm.toBoolean(c.arg(0));
    return Value();
}

Value mcGetBlendMode(CallInfo& c)
{
    Object* self = c.thisObject();
    DisplayObject* d = self ? self->clip() : nullptr;
    if (!d)
        return Value();
    uint8_t m = d->blendMode();
    return Value(m < std::size(kBlendNames) ? kBlendNames[m] : "normal");
}

Value mcSetBlendMode(CallInfo& c)
{
    Object* self = c.thisObject();
    DisplayObject* d = self ? self->clip() : nullptr;
    if (!d)
        return Value();
    // A name (exact case) or a number (its low byte); undefined and null are
    // normal; anything else changes nothing.
    const Value& v = c.arg(0);
    int mode = -1;
    if (v.isNullish())
        mode = 1;
    else if (v.isString()) {
        for (size_t i = 1; i < std::size(kBlendNames); ++i)
            if (v.asString() == kBlendNames[i])
                mode = int(i);
    } else if (v.isNumber()) {
        mode = int(uint32_t(c.vm.toInt32(v)) & 0xFF);
    }
    if (mode >= 0 && mode < int(std::size(kBlendNames)))
        d->setBlendMode(uint8_t(mode));
    return Value();
}

Value mcDrawingNoop(CallInfo&) { return Value(); }

Value mcToString(CallInfo& c)
{
    // Only a clip has a path; MovieClip.prototype itself is a plain object.
    Object* o = c.thisObject();
    if (!o || o->kind() != Kind::Clip)
        return Value("[object Object]");
    return Value(c.vm.targetPath(o));
}

Value tfToString(CallInfo& c)
{
    // A field on the stage names its path; other objects are plain objects.
    Object* o = c.thisObject();
    return o && o->clip() ? Value(c.vm.targetPath(o)) : Value("[object Object]");
}

Value gTargetPath(CallInfo& c)
{
    Object* o = c.arg(0).asObject();
    return o && o->clip() ? Value(c.vm.targetPath(o)) : Value();
}

Value sysNoop(CallInfo&) { return Value(); }

} // namespace

namespace {

Value capsScreenWidth(CallInfo& c)
{
    return Value(c.vm.bridge() ? double(c.vm.bridge()->player().screenWidth()) : 1024.0);
}

Value capsScreenHeight(CallInfo& c)
{
    return Value(c.vm.bridge() ? double(c.vm.bridge()->player().screenHeight()) : 768.0);
}

} // namespace

void installClipClasses(Vm& vm, Object* g)
{
    vm.movieClipProto = vm.newObject();
    vm.makeClass("MovieClip", [](CallInfo& c) { return c.thisv; }, vm.movieClipProto, g)->superYieldsNothing = true;
    Object* p = vm.movieClipProto;
    struct { const char* n; NativeFn f; } fns[] = {
        {"play", mcPlay}, {"stop", mcStop}, {"nextFrame", mcNext}, {"prevFrame", mcPrev},
        {"gotoAndPlay", mcGotoAndPlay}, {"gotoAndStop", mcGotoAndStop}, {"attachMovie", mcAttachMovie},
        {"duplicateMovieClip", mcDuplicate}, {"createEmptyMovieClip", mcCreateEmpty},
{"removeMovieClip", mcRemove}, {"getDepth", mcGetDepth},
        {"swapDepths", mcSwapDepths}, {"getNextHighestDepth", mcNextDepth},
        {"getInstanceAtDepth", mcInstanceAtDepth}, {"getBytesLoaded", mcBytesLoaded}, {"getBytesTotal", mcBytesTotal},
        {"hitTest", mcHitTest}, {"localToGlobal", mcLocalToGlobal}, {"globalToLocal", mcGlobalToLocal},
        {"getBounds", mcGetBounds}, {"getRect", mcGetBounds}, {"toString", mcToString},
        {"startDrag", mcDrawingNoop},
        {"stopDrag", mcDrawingNoop}, {"setMask", mcSetMask},
    };
    for (auto& f : fns)
        vm.method(p, f.n, f.f);
    installDrawingApi(vm, p);
    Property& blend = p->put("blendMode", Value());
    blend.getter = vm.newNative(mcGetBlendMode);
    blend.setter = vm.newNative(mcSetBlendMode);
    blend.flags = kDontEnum;
    Property& cache = p->put("cacheAsBitmap", Value());
    cache.getter = vm.newNative(mcGetCacheAsBitmap);
    cache.setter = vm.newNative(mcSetCacheAsBitmap);
    cache.flags = kDontEnum | kVersion8;
    p->findOwn("toString")->flags |= kDontEnum;
    // Methods later players added are hidden from code of older movies.
    for (const char* n : {"getDepth", "createEmptyMovieClip"})
        p->findOwn(n)->flags |= kVersion6;
    for (const char* n : {"getNextHighestDepth", "getInstanceAtDepth"})
        p->findOwn(n)->flags |= kVersion7;

    vm.buttonProto = vm.newObject();
    vm.makeClass("Button", [](CallInfo& c) { return c.thisv; }, vm.buttonProto, g);
    vm.textFieldProto = vm.newObject();
    vm.makeClass("TextField", [](CallInfo& c) { return c.thisv; }, vm.textFieldProto, g);
    vm.method(vm.textFieldProto, "toString", tfToString);
    // Buttons and text fields tell their depth as clips do.
    vm.method(vm.buttonProto, "getDepth", mcGetDepth);
    vm.method(vm.textFieldProto, "getDepth", mcGetDepth);

    vm.method(g, "targetPath", gTargetPath);

    installStage(vm, g);
    installColor(vm, g);
    installTransform(vm, g);
    installContextMenu(vm, g);


    Object* system = vm.newObject();
    g->putFlags("System", Value(system), kDontEnum);
    Object* caps = vm.newObject();
    system->put("capabilities", Value(caps));
    caps->put("os", Value("Linux"));
    caps->put("version", Value(kPlayerVersion));
    caps->put("playerType", Value("StandAlone"));
    caps->put("language", Value("en"));
    // The screen's size is the host's to tell, read when asked.
    auto screenSide = [&](const char* name, NativeFn fn) {
        Property& p = caps->put(name, Value());
        p.getter = vm.newNative(fn);
    };
    screenSide("screenResolutionX", capsScreenWidth);
    screenSide("screenResolutionY", capsScreenHeight);
    caps->put("hasAudio", Value(true));
    vm.method(system, "setClipboard", sysNoop);
    vm.method(system, "showSettings", sysNoop);
}

} // namespace rt::avm1
