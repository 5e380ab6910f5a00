// Clip objects as scripts see them: the underscore properties, children by
// instance name, target paths, and the timeline actions of ClipOps.h.

#include "runtime/avm1/Clip.h"

#include "runtime/avm1/ClipOps.h"
#include "runtime/avm1/Stage.h"

#include <cmath>
#include <cstring>

namespace rt::avm1 {

namespace {

// Lets scripts read and write a clip's display state, find clips by name or path, and drive their
// timelines. Member access goes through getSpecial and setSpecial, which work directly on the Clip
// behind the script object, while path strings are walked one segment at a time by resolveTarget.
// The timeline functions take a script object, turn it into a live clip through asClip, and leave
// frame changes, cloning and removal to the clip's Stage. Frames count from 0 inside and from 1 in
// scripts; bounds are measured in twips, while positions and sizes shown to scripts are in pixels,
// 20 twips each.
const char* const kPropNames[] = {"_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha", "_visible",
                                  "_width", "_height", "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url",
                                  "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse"};

bool eqName(std::string_view a, std::string_view b, bool ci)
{
    if (a.size() != b.size())
        return false;
    if (!ci)
        return a == b;
    // The casts to unsigned char matter: std::tolower is undefined for negative values, which a
    // plain char above 127 can be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
            return false;
    return true;
}

// Gives null for a null object, an object without a clip and a clip marked dead, so callers need
// one test. Scripts may still hold the object of a removed clip.
Clip* asClip(Object* o)
{
    Clip* c = o ? o->clip() : nullptr;
    return c && !c->dead ? c : nullptr;
}

Clip* levelRoot(Clip* c)
{
    while (c && c->parent)
        c = c->parent;
    return c;
}

// Bounds of a display object in its parent's coordinates, twips; false when empty.
bool boundsOf(Clip* c, double& x0, double& y0, double& x1, double& y1, int depth = 0)
{
    bool any = false;
    double bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
    // A sprite has no rectangle of its own; its extent comes from its children alone. Other
    // characters start from their definition's box.
    if (c->charDef && c->type != CharType::Sprite && (c->charDef->width > 0 || c->charDef->height > 0)) {
        bx0 = c->charDef->xMin;
        by0 = c->charDef->yMin;
        bx1 = bx0 + c->charDef->width;
        by1 = by0 + c->charDef->height;
        any = true;
    }
    // The depth limit bounds the recursion: a clip 64 levels below the measured one no longer
    // looks at its children.
    if (depth < 64)
        for (auto& [d, ch] : c->children) {
            double a0, b0, a1, b1;
            if (!boundsOf(ch, a0, b0, a1, b1, depth + 1))
                continue;
            // The first box found is copied rather than merged, because merging with the initial
            // zeros would stretch the result to the origin.
            if (!any) {
                bx0 = a0, by0 = b0, bx1 = a1, by1 = b1;
                any = true;
            } else {
                bx0 = std::min(bx0, a0), by0 = std::min(by0, b0), bx1 = std::max(bx1, a1), by1 = std::max(by1, b1);
            }
        }
    if (!any)
        return false;
    double sx = c->xscale / 100, sy = c->yscale / 100;
    double xa = bx0 * sx, xb = bx1 * sx, ya = by0 * sy, yb = by1 * sy;
    // A negative scale swaps the edges, hence min and max. With edges 0 and 2000, xscale -50 and x
    // 10, the scaled edges are 0 and -1000, so x0 is -800 and x1 is 200.
    x0 = std::min(xa, xb) + c->x * 20;
    x1 = std::max(xa, xb) + c->x * 20;
    y0 = std::min(ya, yb) + c->y * 20;
    y1 = std::max(ya, yb) + c->y * 20;
    return true;
}

// The extent is rounded to whole twips before it becomes pixels, so 1005 twips give 50.25. A clip
// with nothing to measure is 0 wide.
double clipWidth(Clip* c)
{
    double x0, y0, x1, y1;
    return boundsOf(c, x0, y0, x1, y1) ? std::round((x1 - x0)) / 20.0 : 0;
}
double clipHeight(Clip* c)
{
    double x0, y0, x1, y1;
    return boundsOf(c, x0, y0, x1, y1) ? std::round((y1 - y0)) / 20.0 : 0;
}

} // namespace

// Children are kept in depth order, so when live siblings share a name the one at the lowest depth
// wins.
Clip* Clip::childByName(std::string_view n, bool ci) const
{
    for (auto& [d, ch] : children)
        if (!ch->dead && eqName(ch->name, n, ci))
            return ch;
    return nullptr;
}

void Clip::setMatrix(const Matrix& m)
{
    x = m.tx / 20.0;
    y = m.ty / 20.0;
    // Each scale is the length of one matrix column, and the rotation is the angle of the first.
    // With a = 0, b = 2, c = -2, d = 0 both scales are 200 and the rotation is 90.
    xscale = std::sqrt(m.a * m.a + m.b * m.b) * 100;
    yscale = std::sqrt(m.c * m.c + m.d * m.d) * 100;
    rotation = std::atan2(m.b, m.a) * 180 / M_PI;
    // Lengths can't show a mirror, but a negative determinant does, and yscale carries its sign. A
    // horizontal flip (a = -1, d = 1) therefore reads as rotation 180 with yscale -100.
    if (m.a * m.d - m.b * m.c < 0)
        yscale = -yscale;
}

// The index is the position in kPropNames, so reordering that table changes what each number
// means: 4 gives "_currentframe". An index outside the table gives null.
const char* clipPropertyName(int index)
{
    if (index >= 0 && index < int(std::size(kPropNames)))
        return kPropNames[index];
    return nullptr;
}

// True means out holds the answer. False means the name was not answered here, which includes the
// case where the clip has a visible own property of that name.
bool ClipObject::getSpecial(Vm& vm, std::string_view name, Value& out)
{
    Clip* c = m_clip;
    if (name.empty())
        return false;
    bool ci = vm.caseInsensitive() || true; // the underscore properties ignore case in every version
    if (name[0] == '_') {
        if (eqName(name, "_x", ci)) return out = Value(c->x), true;
        if (eqName(name, "_y", ci)) return out = Value(c->y), true;
        if (eqName(name, "_xscale", ci)) return out = Value(c->xscale), true;
        if (eqName(name, "_yscale", ci)) return out = Value(c->yscale), true;
        if (eqName(name, "_rotation", ci)) return out = Value(c->rotation), true;
        if (eqName(name, "_alpha", ci)) return out = Value(c->alpha), true;
        if (eqName(name, "_visible", ci)) return out = Value(c->visible), true;
        if (eqName(name, "_width", ci)) return out = Value(clipWidth(c)), true;
        if (eqName(name, "_height", ci)) return out = Value(clipHeight(c)), true;
        if (eqName(name, "_name", ci)) return out = Value(c->name), true;
        if (eqName(name, "_target", ci)) return out = Value(vm.targetPath(this, true)), true;
        // The stored frame is -1 before the first frame is entered, so the result is held at 1 or
        // more; a stored 4 reads as 5. Anything but a sprite counts as having one frame.
        if (eqName(name, "_currentframe", ci)) return out = Value(double(c->type == CharType::Sprite ? std::max(1, c->frame + 1) : 1)), true;
        if (eqName(name, "_totalframes", ci)) return out = Value(double(c->type == CharType::Sprite ? c->totalFrames() : 1)), true;
        if (eqName(name, "_framesloaded", ci)) return out = Value(double(c->type == CharType::Sprite ? c->totalFrames() : 1)), true;
        if (eqName(name, "_url", ci)) return out = Value(c->stage ? c->stage->movie().url : std::string()), true;
        if (eqName(name, "_droptarget", ci)) return out = Value(""), true;
        if (eqName(name, "_focusrect", ci)) return out = Value::null(), true;
        if (eqName(name, "_soundbuftime", ci)) return out = Value(5.0), true;
        if (eqName(name, "_quality", ci)) return out = Value("HIGH"), true;
        if (eqName(name, "_highquality", ci)) return out = Value(1.0), true;
        if (eqName(name, "_xmouse", ci)) return out = Value(c->stage ? c->stage->mouseX - c->x : 0.0), true;
        if (eqName(name, "_ymouse", ci)) return out = Value(c->stage ? c->stage->mouseY - c->y : 0.0), true;
        if (eqName(name, "_parent", ci)) {
            out = c->parent ? Value(static_cast<Object*>(c->parent->object)) : Value();
            return true;
        }
        if (eqName(name, "_root", ci)) {
            out = Value(static_cast<Object*>(levelRoot(c)->object));
            return true;
        }
        // Below version 6 the name is not special and falls through to the own property and child
        // checks.
        if (eqName(name, "_global", ci) && vm.swfVersion() >= 6) {
            out = Value(vm.global());
            return true;
        }
        // At least one character must follow the prefix. A level that does not resolve also falls
        // through, so it can still match an own property or a child.
        if (name.size() > 6 && eqName(name.substr(0, 6), "_level", true)) {
            if (Object* o = vm.resolveTarget(this, std::string(name))) {
                out = Value(o);
                return true;
            }
        }
    }
    // Own properties shadow children; children shadow the prototype.
    if (Property* p = findOwn(name); p && vm.visible(*p))
        return false;
    // Unlike the underscore properties, instance names follow the VM's case rule.
    if (Clip* ch = c->childByName(name, vm.caseInsensitive())) {
        out = Value(static_cast<Object*>(ch->object));
        return true;
    }
    return false;
}

// True means the name was dealt with, even when the value was ignored; false leaves the assignment
// to the caller. Names without a leading underscore are refused at once.
bool ClipObject::setSpecial(Vm& vm, std::string_view name, const Value& v)
{
    Clip* c = m_clip;
    if (name.empty() || name[0] != '_')
        return false;
    // A value that converts to NaN leaves the property as it was, yet the name still counts as
    // handled.
    auto num = [&](double& slot) {
        double d = vm.toNumber(v);
        if (!std::isnan(d))
            slot = d;
        return true;
    };
    if (eqName(name, "_x", true)) return num(c->x);
    if (eqName(name, "_y", true)) return num(c->y);
    if (eqName(name, "_xscale", true)) return num(c->xscale);
    if (eqName(name, "_yscale", true)) return num(c->yscale);
    if (eqName(name, "_alpha", true)) return num(c->alpha);
    if (eqName(name, "_rotation", true)) {
        double d = vm.toNumber(v);
        if (!std::isnan(d)) {
            // std::fmod keeps the sign of its argument, so both corrections are needed to land
            // within -180 to 180: 270 becomes -90, and -270 becomes 90.
            d = std::fmod(d, 360);
            if (d > 180) d -= 360;
            if (d < -180) d += 360;
            c->rotation = d;
        }
        return true;
    }
    if (eqName(name, "_visible", true)) {
        c->visible = vm.toBoolean(v);
        return true;
    }
    if (eqName(name, "_name", true)) {
        // Renaming needs no other update, since the parent's map is keyed by depth and lookups
        // compare the current names.
        c->name = vm.toString(v);
        return true;
    }
    if (eqName(name, "_width", true) || eqName(name, "_height", true)) {
        bool w = eqName(name, "_width", true);
        double cur = w ? clipWidth(c) : clipHeight(c);
        double d = vm.toNumber(v);
        // The size is reached by scaling the current one: a clip 50 wide at xscale 100 that is set
        // to 75 gets xscale 150. A clip that measures 0 is left alone, which avoids dividing by
        // zero.
        if (cur > 0 && !std::isnan(d))
            (w ? c->xscale : c->yscale) *= d / cur;
        return true;
    }
    static const char* readOnly[] = {"_target", "_currentframe", "_totalframes", "_framesloaded", "_url", "_droptarget", "_xmouse", "_ymouse", "_parent", "_root"};
    // Writes to these names are accepted and dropped, so the assignment ends here without an error
    // or a change.
    for (auto* r : readOnly)
        if (eqName(name, r, true))
            return true;
    if (eqName(name, "_quality", true) || eqName(name, "_highquality", true) || eqName(name, "_focusrect", true) || eqName(name, "_soundbuftime", true))
        return true;
    return false;
}

// Runs the whole getter and discards the value, which keeps the two in agreement. Testing for
// "_width" therefore measures the clip and its children.
bool ClipObject::hasSpecial(Vm& vm, std::string_view name)
{
    Value v;
    return getSpecial(vm, name, v);
}

void ClipObject::specialNames(Vm&, std::vector<std::string>& out)
{
    // Lists from the highest depth down. Only live, named sprites appear, although getSpecial
    // finds other kinds of children by name too.
    for (auto it = m_clip->children.rbegin(); it != m_clip->children.rend(); ++it)
        if (!it->second->dead && !it->second->name.empty() && it->second->type == CharType::Sprite)
            out.push_back(it->second->name);
}

// ---- target paths ----

std::string Vm::targetPath(Object* o, bool slash)
{
    Clip* c = o ? o->clip() : nullptr;
    if (!c)
        return std::string();
    std::vector<std::string> parts;
    Clip* cur = c;
    // Names are gathered from the clip upwards, so both forms below read them backwards. The root
    // adds no name; its level number stands for it.
    while (cur->parent) {
        parts.push_back(cur->name);
        cur = cur->parent;
    }
    std::string s;
    // For clip b inside a on level 0 this gives "/a/b", and on level 2 "_level2/a/b". The level 0
    // root alone is "/". The dotted form names the level even when it is 0, as in "_level0.a.b".
    if (slash) {
        if (cur->level != 0)
            s = "_level" + std::to_string(cur->level);
        for (auto it = parts.rbegin(); it != parts.rend(); ++it)
            s += "/" + *it;
        return s.empty() ? "/" : s;
    }
    s = "_level" + std::to_string(cur->level);
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        s += "." + *it;
    return s;
}

Object* Vm::resolveTarget(Object* base, const std::string& path)
{
    Clip* c = base ? base->clip() : nullptr;
    if (path.empty())
        return base;
    // A base that is not a clip starts the walk from the stage's root. An empty path has already
    // returned the base itself.
    if (!c && m_stage)
        c = m_stage->root();
    if (!c)
        return nullptr;
    size_t i = 0;
    // The two move together, but cur becomes null when a step lands on an object that is no clip;
    // from there the walk goes on through ordinary properties of curObj.
    Clip* cur = c;
    Object* curObj = c->object;
    if (path[0] == '/') {
        cur = levelRoot(c);
        curObj = cur->object;
        i = 1;
    }
    while (i < path.size()) {
        size_t j = path.find_first_of("/.", i);
        // ".." is one segment, not two dots.
        if (path.compare(i, 2, "..") == 0)
            j = i + 2;
        std::string seg = path.substr(i, j == std::string::npos ? std::string::npos : j - i);
        i = j == std::string::npos ? path.size() : j + 1;
        // Empty segments are skipped, so "a//b" resolves like "a/b" and a trailing separator is
        // harmless.
        if (seg.empty())
            continue;
        Object* next = nullptr;
        if (seg == ".." || eqName(seg, "_parent", true)) {
            next = cur && cur->parent ? cur->parent->object : nullptr;
        } else if (eqName(seg, "_root", true)) {
            next = levelRoot(cur ? cur : c)->object;
        } else if (seg.size() > 6 && eqName(seg.substr(0, 6), "_level", true)) {
            char* end = nullptr;
            long n = std::strtol(seg.c_str() + 6, &end, 10);
            // All the text after the prefix must be a number: "_level2" works, while "_level2x"
            // leaves next null and the whole path fails.
            if (end && *end == 0 && m_stage) {
                Clip* l = m_stage->level(int(n));
                next = l ? l->object : nullptr;
            }
        } else if (seg == "this") {
            next = curObj;
        } else if (cur) {
            // A child comes before a variable of the same name; the property lookup is only the
            // fallback.
            if (Clip* ch = cur->childByName(seg, caseInsensitive()))
                next = ch->object;
            else if (curObj)
                next = get(curObj, seg).asObject();
        } else if (curObj) {
            next = get(curObj, seg).asObject();
        }
        // One step that finds nothing fails the entire path, including a step to the parent from a
        // root.
        if (!next)
            return nullptr;
        curObj = next;
        cur = next->clip();
    }
    return curObj;
}

// ---- ClipOps ----

void clipGotoFrame(Vm& vm, Object* o, int frame, bool play)
{
    Clip* c = asClip(o);
    // The frame counts from 0 and is passed on without a range check.
    if (c && c->stage && c->type == CharType::Sprite)
        c->stage->gotoFrame(c, frame, play);
    (void)vm;
}

bool clipGotoLabel(Vm& vm, Object* o, const std::string& label, bool play)
{
    Clip* c = asClip(o);
    if (!c || !c->def)
        return false;
    // Frames are searched in order and case is ignored, so a label used twice leads to its
    // earliest frame.
    for (size_t i = 0; i < c->def->frames.size(); ++i)
        for (auto& l : c->def->frames[i].labels)
            if (eqName(l, label, true)) {
                clipGotoFrame(vm, o, int(i), play);
                return true;
            }
    return false;
}

void clipGotoValue(Vm& vm, Object* o, const Value& frame, bool play, int bias)
{
    if (frame.isString()) {
        std::string s = frame.asString();
        // "target:frame" names another clip.
        size_t colon = s.rfind(':');
        // The split is at the last colon: "ball:5" with bias 0 sends the clip ball to frame index
        // 4. If the target does not resolve, o is null and the calls below do nothing.
        if (colon != std::string::npos) {
            o = vm.resolveTarget(o, s.substr(0, colon));
            s = s.substr(colon + 1);
        }
        // Text that reads as a number is taken as a frame number first, so a label such as "5"
        // can't be reached this way.
        double n = stringToNumber(s, vm.swfVersion());
        if (!std::isnan(n)) {
            clipGotoFrame(vm, o, int(n) - 1 + bias, play);
            return;
        }
        clipGotoLabel(vm, o, s, play);
        return;
    }
    double n = vm.toNumber(frame);
    if (std::isnan(n))
        return;
    clipGotoFrame(vm, o, int(n) - 1 + bias, play);
}

// Runs the actions of a frame without moving the playhead there. The frame is given by number or
// label, with an optional target before the last colon.
void clipCallFrame(Vm& vm, Object* o, const Value& frame)
{
    std::string s = vm.toString(frame);
    size_t colon = s.rfind(':');
    if (colon != std::string::npos) {
        o = vm.resolveTarget(o, s.substr(0, colon));
        s = s.substr(colon + 1);
    }
    Clip* c = asClip(o);
    if (!c || !c->def)
        return;
    int index = -1;
    double n = stringToNumber(s, vm.swfVersion());
    if (!std::isnan(n))
        index = int(n) - 1;
    else
        for (size_t i = 0; i < c->def->frames.size() && index < 0; ++i)
            for (auto& l : c->def->frames[i].labels)
                if (eqName(l, s, true))
                    index = int(i);
    // Catches an unknown label, which left index at -1, as well as frame 0 and numbers past the
    // end.
    if (index < 0 || size_t(index) >= c->def->frames.size())
        return;
    for (auto& p : c->def->frames[size_t(index)].actions)
        vm.runScript(p, c->object);
}

void clipPlay(Object* o, bool play)
{
    if (Clip* c = asClip(o))
        c->playing = play;
}

void clipStep(Vm& vm, Object* o, int delta)
{
    Clip* c = asClip(o);
    if (!c)
        return;
    int f = c->frame + delta;
    // A step past either end stops the clip where it is. With 10 frames, stepping forward from
    // index 9 stays at 9 and clears playing.
    if (f < 0 || f >= c->totalFrames()) {
        c->playing = false;
        return;
    }
    clipGotoFrame(vm, o, f, false);
}

bool clipFrameLoaded(Object* o, int frame)
{
    Clip* c = asClip(o);
    // With no live clip to wait for, the answer is true.
    return !c || frame < c->totalFrames();
}

void clipClone(Vm&, Object* o, const std::string& name, int depth)
{
    Clip* c = asClip(o);
    // A root has no parent to hold a copy, so it can't be cloned.
    if (c && c->stage && c->parent)
        c->stage->duplicate(c, name, depth, nullptr);
}

void clipRemove(Vm&, Object* o)
{
    Clip* c = asClip(o);
    // Only clips made by script, or moved into the script depths, can be removed.
    if (c && c->stage && c->parent && c->depth >= 0)
        c->stage->removeClip(c);
}

void clipStartDrag(Vm&, Object*, bool, bool, double, double, double, double) {}
void clipStopDrag(Vm&) {}

bool clipIsDead(Object* o)
{
    // Reads the clip directly because asClip hides dead ones. Null and objects without a clip are
    // not dead.
    Clip* c = o ? o->clip() : nullptr;
    return c && c->dead;
}

} // namespace rt::avm1
