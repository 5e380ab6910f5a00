// Clip objects as scripts see them: the underscore properties, children by
// instance name, target paths, and the timeline actions of ClipOps.h, all over
// the runtime's display objects.

#include "runtime/avm1/ClipObject.h"

#include "runtime/Button.h"
#include "runtime/EditText.h"
#include "runtime/avm1/TextFieldBinding.h"
#include "runtime/MovieClip.h"
#include "runtime/Player.h"
#include "runtime/avm1/ClipOps.h"
#include "runtime/avm1/ScriptBridge.h"
#include "runtime/avm1/TextFieldBinding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace rt::avm1 {

namespace {

const char* const kPropNames[] = {"_x", "_y", "_xscale", "_yscale", "_currentframe", "_totalframes", "_alpha", "_visible",
                                  "_width", "_height", "_rotation", "_target", "_framesloaded", "_name", "_droptarget", "_url",
                                  "_highquality", "_focusrect", "_soundbuftime", "_quality", "_xmouse", "_ymouse"};

bool eqName(std::string_view a, std::string_view b, bool ci)
{
    if (!ci)
        return a == b;
    // Names beyond ASCII fold through the player's case table.
    for (char ch : a)
        if ((unsigned char)ch >= 0x80)
            return textToLower(a) == textToLower(b);
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
            return false;
    return true;
}

MovieClip* asMovieClip(Object* o)
{
    DisplayObject* d = o ? o->clip() : nullptr;
    return d ? d->asClip() : nullptr;
}

Object* objectOf(Vm& vm, DisplayObject* d)
{
    if (!d || !vm.bridge())
        return nullptr;
    // Before SWF 6 a button is no object: its name stands for its clip.
    if (d->kind() == DisplayKind::Button && vm.swfVersion() < 6 && d->parent())
        d = d->parent();
    return vm.bridge()->objectFor(*d);
}

// What _root means for d: the nearest clip up the parent chain (d itself
// included) that locks its root, else the level root.
MovieClip* levelRoot(DisplayObject* d)
{
    MovieClip* c = d->asClip();
    if (c && c->lockRoot)
        return c;
    // Through the buttons that hold objects too.
    for (DisplayObject* p = d->container(); p; p = p->container()) {
        if (MovieClip* pc = p->asClip()) {
            c = pc;
            if (c->lockRoot)
                return c;
        }
    }
    return c;
}

// "_levelN" and "_flashN" name level N: an optional sign and the digits
// after the prefix (none is 0, what follows them is ignored), as a 32-bit
// number. Other names: none.
std::optional<int32_t> levelNumber(std::string_view name, bool ci)
{
    if (name.size() < 6 || !(eqName(name.substr(0, 6), "_level", ci) || eqName(name.substr(0, 6), "_flash", ci)))
        return std::nullopt;
    size_t i = 6;
    bool negative = false;
    if (i < name.size() && (name[i] == '-' || name[i] == '+'))
        negative = name[i++] == '-';
    uint32_t n = 0;
    for (; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
        n = n * 10 + uint32_t(name[i] - '0');
    return int32_t(negative ? 0u - n : n);
}

// What _parent names: the parent clip; for an object a button's state shows,
// the button, or before SWF 6 (where buttons are no objects) its clip.
DisplayObject* parentOf(Vm& vm, DisplayObject* d)
{
    if (!d)
        return nullptr;
    if (d->parent())
        return d->parent();
    DisplayObject* button = d->holder();
    if (button && vm.swfVersion() < 6)
        return button->parent();
    return button;
}

DisplayObject* childNamed(Vm& vm, DisplayObject* d, std::string_view n)
{
    if (auto* b = dynamic_cast<Button*>(d)) {
        // A button's children are the objects its state shows.
        for (const auto& [depth, child] : b->stateChildren())
            if (!child->name().empty() && eqName(child->name(), n, vm.caseInsensitive()))
                return child.get();
        return nullptr;
    }
    MovieClip* c = d ? d->asClip() : nullptr;
    if (!c)
        return nullptr;
    if (!vm.caseInsensitive())
        return c->childByName(std::string(n), true);
    // Without case, as variable names compare: beyond ASCII too.
    for (auto& [depth, child] : c->children())
        if (eqName(child->name(), n, true))
            return child.get();
    return nullptr;
}

} // namespace

std::optional<gfx::Matrix> fixedInverse(const gfx::Matrix& m)
{
    auto inv = m.inverted();
    if (!inv)
        return std::nullopt;
    auto fixed = [](double v) { return std::round(v * 65536) / 65536; };
    return gfx::Matrix{fixed(inv->a), fixed(inv->b), fixed(inv->c), fixed(inv->d), std::round(inv->tx), std::round(inv->ty)};
}

const char* clipPropertyName(int index)
{
    if (index >= 0 && index < int(std::size(kPropNames)))
        return kPropNames[index];
    return nullptr;
}

int clipPropertyIndex(std::string_view name)
{
    for (size_t i = 0; i < std::size(kPropNames); ++i)
        if (eqName(name, kPropNames[i], true))
            return int(i);
    return -1;
}

Value clipGetProperty(Vm& vm, Object* target, const char* name)
{
    Value v;
    if (auto* co = dynamic_cast<ClipObject*>(target); co && co->displayProperty(vm, name, v))
        return v;
    return vm.get(target, name);
}

namespace {

// The pointer in the object's own coordinates, pixels.
gfx::Point mouseLocal(Vm& vm, const DisplayObject& d)
{
    if (!vm.bridge())
        return {};
    // The player works in device pixels (stage pixels times the screen's
    // scale): it knows the pointer in whole device twips and reports it in
    // whole twips of the object's space.
    auto twips = [](double v) { return std::floor(v + 0.5); };
    const Player& player = vm.bridge()->player();
    const double ratio = player.devicePixelRatio();
    gfx::Point device = player.input().position();
    device = {twips(device.x * ratio), twips(device.y * ratio)};
    // The object's position counts in whole device pixels, as it is drawn.
    gfx::Matrix m = gfx::Matrix::scale(ratio, ratio) * d.concatenatedMatrix();
    m.tx = std::nearbyint(m.tx / 20) * 20;
    m.ty = std::nearbyint(m.ty / 20) * 20;
    auto inv = m.inverted();
    // A flattened object (zero scale) has no inverse: the player then passes
    // the device pixels through as if they were twips.
    if (!inv)
        return {device.x / 400, device.y / 400};
    // The inverse keeps its translation in whole twips, and the result is
    // rounded again.
    inv->tx = twips(inv->tx);
    inv->ty = twips(inv->ty);
    gfx::Point p = inv->map(device);
    return {twips(p.x) / 20, twips(p.y) / 20};
}

} // namespace

bool ClipObject::displayProperty(Vm& vm, std::string_view name, Value& out)
{
    DisplayObject* d = clip();
    if (!d || name.empty() || name[0] != '_')
        return false;
    MovieClip* mc = d->asClip();
    // The underscore properties ignore case in every version.
    auto is = [&](const char* n) { return eqName(name, n, true); };
    if (is("_x")) return out = Value(d->x()), true;
    if (is("_y")) return out = Value(d->y()), true;
    if (is("_xscale")) return out = Value(transformOf(*d).xscale), true;
    if (is("_yscale")) return out = Value(transformOf(*d).yscale), true;
    if (is("_rotation")) return out = Value(transformOf(*d).rotation), true;
    if (is("_alpha")) return out = Value(d->alpha()), true;
    if (is("_visible")) return out = Value(d->visible()), true;
    // Sizes are whole twips.
    if (is("_width")) return out = Value(std::round(d->width() * 20) / 20), true;
    if (is("_height")) return out = Value(std::round(d->height() * 20) / 20), true;
    if (is("_name")) return out = Value(d->name()), true;
    if (is("_target")) return out = Value(d->targetPath(true)), true;
    // Unloaded content and a failed load have no frames; a failed load
    // counts its frames loaded as -1.
    using Stand = MovieLibrary::Stand;
    Stand stand = mc && mc->library() ? mc->library()->stand() : Stand::None;
    if (is("_currentframe")) return out = Value(double(mc ? (mc->isScriptEmpty() || stand != Stand::None ? 0 : mc->currentFrame() + 1) : 1)), true;
    if (is("_totalframes")) return out = Value(double(mc ? (stand != Stand::None ? 0 : mc->totalFrames()) : 1)), true;
    if (is("_framesloaded")) return out = Value(double(mc ? (stand == Stand::FailedLoad ? -1 : stand == Stand::Unloaded ? 0 : mc->framesLoaded()) : 1)), true;
    if (is("_url")) {
        std::string path = d->library() ? d->library()->url() : std::string();
        return out = Value(vm.bridge() ? vm.bridge()->player().urlOfPath(path) : path), true;
    }
    if (is("_droptarget")) return out = Value(mc ? mc->dropTarget : std::string()), true;
    if (is("_focusrect")) {
        // Before SWF 6 every object shows the player's setting, as 0 or 1.
        bool global = vm.bridge() ? vm.bridge()->focus().showFocusRect() : true;
        if (vm.swfVersion() < 6)
            return out = Value(global ? 1.0 : 0.0), true;
        if (!d->parent())
            return out = Value(global), true;
        return out = focusRect ? Value(*focusRect) : Value::null(), true;
    }
    if (is("_soundbuftime")) return out = Value(double(vm.bridge() ? vm.bridge()->soundBufferTime : 5)), true;
    if (is("_quality") || is("_highquality")) {
        static const char* const names[] = {"LOW", "MEDIUM", "HIGH", "BEST"};
        static const double high[] = {0, 1, 1, 2};
        int q = vm.bridge() ? vm.bridge()->scriptQuality : 2;
        return out = is("_quality") ? Value(names[q]) : Value(high[q]), true;
    }
    if (is("_xmouse") || is("_ymouse")) {
        gfx::Point p = mouseLocal(vm, *d);
        return out = Value(is("_xmouse") ? p.x : p.y), true;
    }
    return false;
}

bool ClipObject::getSpecial(Vm& vm, std::string_view name, Value& out)
{
    DisplayObject* d = clip();
    if (!d || name.empty())
        return false;
    MovieClip* mc = d->asClip();
    if (name[0] == '_') {
        auto is = [&](const char* n) { return eqName(name, n, true); };
        // A child named like a property hides it from member access (the
        // GetProperty action still reads the property).
        if (clipPropertyIndex(name) >= 0)
            if (DisplayObject* ch = childNamed(vm, d, name))
                return out = Value(objectOf(vm, ch)), true;
        if (displayProperty(vm, name, out))
            return true;
        // The path names give way to variables a script stored under them.
        std::optional<int32_t> level = levelNumber(name, vm.caseInsensitive());
        bool pathName = is("_parent") || is("_root") || is("_global") || level;
        if (pathName)
            if (Property* p = findOwn(name); p && vm.visible(*p))
                return false;
        if (is("_parent")) {
            DisplayObject* p = parentOf(vm, d);
            out = p ? Value(objectOf(vm, p)) : Value();
            return true;
        }
        if (is("_root")) {
            out = Value(objectOf(vm, levelRoot(d)));
            return true;
        }
        if (is("_lockroot") && mc)
            return out = Value(mc->lockRoot), true;
        // SWF 5 code has no _global, whatever movie the clip belongs to.
        const Program* running = vm.runningProgram();
        if (is("_global") && (running ? running->swfVersion : vm.swfVersion()) >= 6) {
            out = Value(vm.global());
            return true;
        }
        if (level) {
            // A level that is not there is undefined, whatever the prototype holds.
            MovieClip* l = vm.bridge() ? vm.bridge()->player().level(*level) : nullptr;
            out = l ? Value(objectOf(vm, l)) : Value();
            return true;
        }
    }
    if (eqName(name, "tabIndex", vm.caseInsensitive()) && d->kind() != DisplayKind::Shape) {
        out = tabIndex ? Value(*tabIndex) : Value();
        return true;
    }
    if (auto* et = dynamic_cast<EditText*>(d)) {
        if (name == "variable") {
            out = et->variableName.empty() ? Value::null() : Value(et->variableName);
            return true;
        }
        if (name == "text" && boundTextGet(vm, *et, out))
            return true;
        if (textFieldGet(vm, et->field(), name, out))
            return true;
    }
    // Own properties shadow children; children shadow the prototype.
    if (Property* p = findOwn(name); p && vm.visible(*p))
        return false;
    if (DisplayObject* ch = childNamed(vm, d, name)) {
        out = Value(objectOf(vm, ch));
        return true;
    }
    return false;
}

bool ClipObject::setSpecial(Vm& vm, std::string_view name, const Value& v)
{
    DisplayObject* d = clip();
    if (!d || name.empty())
        return false;
    if (eqName(name, "tabIndex", vm.caseInsensitive()) && d->kind() != DisplayKind::Shape) {
        // Text fields keep the index as an unsigned 32-bit number; buttons
        // and clips as a signed one, where NaN and values out of range
        // become -2^31. undefined unsets it.
        if (v.isUndefined()) {
            tabIndex.reset();
            return true;
        }
        double n = vm.toNumber(v);
        if (d->kind() == DisplayKind::EditText)
            tabIndex = double(uint32_t(toInt32(n)));
        else
            tabIndex = std::isfinite(n) && n > -2147483649.0 && n < 2147483648.0 ? double(int32_t(n)) : -2147483648.0;
        return true;
    }
    if (auto* et = dynamic_cast<EditText*>(d)) {
        if (name == "variable") {
            et->variableName = v.isNullish() ? std::string() : vm.toString(v);
            bindTextField(vm, *et);
            return true;
        }
        if (name == "text" && boundTextSet(vm, *et, v))
            return true;
        if (textFieldSet(vm, et->field(), name, v))
            return true;
    }
    if (name[0] != '_')
        return false;
    auto is = [&](const char* n) { return eqName(name, n, true); };
    // The numeric properties take a number from the value; undefined, null
    // and whatever is not a number (NaN) leave the property as it was.
    double n = 0;
    auto number = [&]() {
        if (v.isNullish())
            return false;
        n = vm.toNumber(v);
        return !std::isnan(n);
    };
    if (is("_x")) return number() ? d->setX(n) : void(), true;
    if (is("_y")) return number() ? d->setY(n) : void(), true;
    if (is("_lockroot") && d->asClip()) {
        d->asClip()->lockRoot = vm.toBoolean(v);
        return true;
    }
    if (is("_xscale")) return number() ? setTransformPart(*d, 0, n) : void(), true;
    if (is("_yscale")) return number() ? setTransformPart(*d, 1, n) : void(), true;
    if (is("_alpha")) return number() ? d->setAlpha(n) : void(), true;
    if (is("_rotation")) return number() ? setTransformPart(*d, 2, n) : void(), true;
    if (is("_width")) return number() ? setSize(*d, true, n) : void(), true;
    if (is("_height")) return number() ? setSize(*d, false, n) : void(), true;
    if (is("_focusrect")) {
        // A level's root (and before SWF 6 every object) sets the player's
        // setting: a number or string counts when non-zero, an object is
        // false, and null, undefined and NaN change nothing. Other objects
        // keep their own, null when unset.
        if (vm.swfVersion() < 6 || !d->parent()) {
            if (v.isNullish() || !vm.bridge())
                return true;
            if (!v.isObject() && !v.isBool() && std::isnan(vm.toNumber(v)))
                return true;
            bool on = v.isObject() ? false : v.isBool() ? v.asBool() : vm.toNumber(v) != 0;
            vm.bridge()->focus().setShowFocusRect(on);
        } else {
            focusRect = v.isNullish() ? std::nullopt : std::optional<bool>(vm.toBoolean(v));
        }
        return true;
    }
    // _visible takes a number: NaN (undefined, null, "false") changes nothing.
    if (is("_visible")) {
        if (!number())
            return true;
        d->setVisible(n != 0);
        // Hiding the focused object (or a parent of it) takes the focus away.
        if (!d->visible() && vm.bridge())
            vm.bridge()->focus().checkFocusShown();
        return true;
    }
    if (is("_name")) {
        // From SWF 7 a NaN names the object "0".
        if (vm.swfVersion() >= 7 && v.isNumber() && std::isnan(v.asNumber()))
            d->setName("0");
        else
            d->setName(vm.toString(v));
        return true;
    }
    // The quality and the sound buffer belong to the whole player.
    if (is("_quality")) {
        static const char* const names[] = {"low", "medium", "high", "best"};
        std::string text = textToLower(vm.toString(v));
        for (int q = 0; q < 4; ++q)
            if (text == names[q] && vm.bridge())
                vm.bridge()->setScriptQuality(q);
        return true;
    }
    if (is("_highquality")) {
        // 2 and above is BEST, 0 (after the fraction is cut off) LOW, any other HIGH.
        if (number() && vm.bridge()) {
            n = std::trunc(n);
            vm.bridge()->setScriptQuality(n >= 2 ? 3 : n != 0 ? 2 : 0);
        }
        return true;
    }
    if (is("_soundbuftime")) {
        // Whole seconds in a 32-bit integer; what does not fit is its smallest value.
        if (number() && vm.bridge()) {
            n = std::trunc(n);
            vm.bridge()->soundBufferTime = n >= -2147483648.0 && n < 2147483648.0 ? int32_t(n) : INT32_MIN;
        }
        return true;
    }
    static const char* readOnly[] = {"_target", "_currentframe", "_totalframes", "_framesloaded", "_url", "_droptarget",
                                     "_xmouse", "_ymouse"};
    for (auto* r : readOnly)
        if (is(r))
            return true;
    return false;
}

const ClipObject::Transform& ClipObject::transformOf(const DisplayObject& d)
{
    const gfx::Matrix& m = d.matrix();
    const gfx::Matrix& c = transform.matrix;
    // NaN counts as the same value here, so a matrix made from a NaN
    // rotation still reads back as set.
    auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    if (!transform.valid || !same(m.a, c.a) || !same(m.b, c.b) || !same(m.c, c.c) || !same(m.d, c.d)) {
        transform.valid = true;
        transform.xscale = d.xScale();
        // Read from a matrix, both scales are lengths: a mirror shows as a
        // rotation of the x axis only.
        transform.yscale = std::abs(d.yScale());
        transform.rotation = d.rotation();
        transform.matrix = m;
    }
    return transform;
}

void ClipObject::setTransformPart(DisplayObject& d, int part, double value)
{
    Transform t = transformOf(d);
    if (part == 0)
        t.xscale = value;
    else if (part == 1)
        t.yscale = value;
    else {
        double r = std::fmod(value, 360);
        if (r > 180)
            r -= 360;
        else if (r < -180)
            r += 360;
        t.rotation = r;
    }
    applyTransform(d, t);
}

void ClipObject::setSize(DisplayObject& d, bool width, double px)
{
    // An empty clip measures 0 by 0: the scale it gets is infinite or NaN
    // and the clip stays flat, also for what is drawn into it later.
    gfx::Rect b = d.localBounds();
    bool empty = b.isEmpty();
    // Flash sets the scale of the axis named and keeps the size the object
    // shows along the other one, both measured through the rotation: the
    // extents of the unscaled content along the parent's x and y axes.
    // On a rotated object the two get mixed, as in Flash.
    Transform t = transformOf(d);
    double rad = t.rotation * 3.14159265358979323846 / 180;
    double cs = std::abs(std::cos(rad)), sn = std::abs(std::sin(rad));
    double w = empty ? 0 : b.width() / 20, h = empty ? 0 : b.height() / 20;
    double alongX = cs * w + sn * h, alongY = sn * w + cs * h;
    double keep = width ? d.height() : d.width();
    double sx = width ? px / alongX : keep / alongX;
    double sy = width ? keep / alongY : px / alongY;
    double xs = std::copysign(sx * 100, t.xscale), ys = std::copysign(sy * 100, t.yscale);
    // Unrotated, only the axis named changes: the other keeps its scale
    // even where the object is too flat to measure.
    if (t.rotation == 0)
        (width ? ys : xs) = width ? t.yscale : t.xscale;
    t.xscale = xs;
    t.yscale = ys;
    applyTransform(d, t);
}

void ClipObject::applyTransform(DisplayObject& d, Transform t)
{
    double rad = t.rotation * 3.14159265358979323846 / 180, sx = t.xscale / 100, sy = t.yscale / 100;
    gfx::Matrix m = d.matrix();
    m.a = sx * std::cos(rad);
    m.b = sx * std::sin(rad);
    m.c = -sy * std::sin(rad);
    m.d = sy * std::cos(rad);
    // An infinite scale or a NaN angle is kept above for scripts to read;
    // the object itself draws flat.
    for (double* e : {&m.a, &m.b, &m.c, &m.d})
        if (!std::isfinite(*e))
            *e = 0;
    d.setMatrix(m);
    t.matrix = d.matrix();
    transform = t;
}

bool ClipObject::hasSpecial(Vm& vm, std::string_view name)
{
    Value v;
    return getSpecial(vm, name, v);
}

void ClipObject::specialNames(Vm& vm, std::vector<std::string>& out)
{
    // Text fields and buttons list their tab index, set or not.
    if (DisplayObject* d = clip(); d && (d->kind() == DisplayKind::EditText || d->kind() == DisplayKind::Button))
        out.push_back("tabIndex");
    MovieClip* mc = movieClip();
    if (!mc)
        return;
    (void)vm;
    for (auto it = mc->children().rbegin(); it != mc->children().rend(); ++it)
        if (!it->second->isRemoved() && !it->second->name().empty())
            out.push_back(it->second->name());
}

// ---- target paths ----

std::string Vm::targetPath(Object* o, bool slash)
{
    // A removed clip keeps the path it had (unload handlers print it).
    auto* co = dynamic_cast<ClipObject*>(o);
    DisplayObject* d = co ? co->lastDisplay() : nullptr;
    return d ? d->targetPath(slash) : std::string();
}

bool Vm::pathStep(Object* o, std::string_view name, Value& out)
{
    // In a path a clip's child comes before a variable of the same name.
    if (DisplayObject* d = o ? o->clip() : nullptr)
        if (DisplayObject* ch = childNamed(*this, d, name)) {
            out = Value(objectOf(*this, ch));
            return true;
        }
    return getIfPresent(o, name, out);
}

Object* Vm::liveObject(Object* o)
{
    auto* c = dynamic_cast<ClipObject*>(o);
    if (!c || !c->dead() || c->refPath.empty())
        return o;
    Object* r = resolveTarget(nullptr, c->refPath);
    return r && r->clip() ? r : o;
}

bool Vm::clipGone(Object* o)
{
    auto* c = dynamic_cast<ClipObject*>(o);
    return c && !c->unloading && c->dead();
}

DisplayObject* Vm::pathOrigin(Object* base)
{
    DisplayObject* d = base ? base->clip() : nullptr;
    if (!d && m_bridge)
        d = m_bridge->player().level(0);
    return d;
}

Object* Vm::resolveTarget(Object* base, const std::string& path, bool afterSlash)
{
    if (path.empty())
        return base;
    DisplayObject* d = pathOrigin(base);
    if (!d)
        return nullptr;
    size_t i = 0;
    DisplayObject* cur = d;
    Object* curObj = objectOf(*this, d);
    if (path[0] == '/') {
        cur = levelRoot(d);
        curObj = objectOf(*this, cur);
        i = 1;
    }
    // Dots separate names until the first slash; after it they belong to
    // the names ("a.b/c" is a, b, c; "a/b.c" is a, "b.c").
    bool slashed = afterSlash || path[0] == '/';
    while (i < path.size()) {
        size_t j = path.find_first_of(slashed ? "/:" : "/.:", i);
        if (j != std::string::npos && path[j] == '/')
            slashed = true;
        // ".." is one segment, not two dots, and a separator or the end
        // must follow it ("..." and "..a" name nothing).
        if (path.compare(i, 2, "..") == 0) {
            j = i + 2;
            if (j < path.size() && path[j] != '/' && path[j] != ':')
                return nullptr;
            if (j == path.size())
                j = std::string::npos;
            else if (path[j] == '/')
                slashed = true;
        }
        std::string seg = path.substr(i, j == std::string::npos ? std::string::npos : j - i);
        i = j == std::string::npos ? path.size() : j + 1;
        if (seg.empty()) {
            // "a//b" names nothing; a colon next to a slash is only a separator.
            if (j != std::string::npos && path[j] == '/' && j > 0 && path[j - 1] == '/')
                return nullptr;
            // One colon may end a path, two may not ("a::").
            if (j != std::string::npos && path[j] == ':' && j + 1 == path.size() && j > 0 && path[j - 1] == ':')
                return nullptr;
            continue;
        }
        Object* next = nullptr;
        if (seg == ".." || eqName(seg, "_parent", true)) {
            DisplayObject* p = parentOf(*this, cur);
            next = p ? objectOf(*this, p) : nullptr;
        } else if (eqName(seg, "_root", true)) {
            next = objectOf(*this, levelRoot(cur ? cur : d));
        } else if (seg.size() > 6 && eqName(seg.substr(0, 6), "_level", true)) {
            // The level number is read as far as it goes: "_level0undefined"
            // is _level0.
            char* end = nullptr;
            long n = std::strtol(seg.c_str() + 6, &end, 10);
            if (end && end != seg.c_str() + 6 && m_bridge) {
                MovieClip* l = m_bridge->player().level(int(n));
                next = l ? objectOf(*this, l) : nullptr;
            }
        } else if (cur) {
            if (DisplayObject* ch = childNamed(*this, cur, seg))
                next = objectOf(*this, ch);
            else if (curObj)
                next = get(curObj, seg).asObject();
        } else if (curObj) {
            next = get(curObj, seg).asObject();
        }
        if (!next)
            return nullptr;
        curObj = next;
        cur = next->clip();
    }
    return curObj;
}

// Flash 4 paths know slashes only: names between them are children (dots
// and colons in them are part of the name), ".." the parent, and only the
// first one may name a level ("_level0:x" is _level0: what follows the
// number does not matter). A leading slash starts at the root, a slash at
// the end is allowed, an empty name anywhere else is not.
Object* Vm::resolveTargetSwf4(Object* base, const std::string& path)
{
    if (path.empty())
        return base;
    DisplayObject* d = pathOrigin(base);
    if (!d)
        return nullptr;
    DisplayObject* cur = d;
    size_t i = 0;
    if (path[0] == '/') {
        cur = levelRoot(d);
        i = 1;
    } else if (std::optional<int32_t> n = levelNumber(path.substr(0, path.find('/')), true)) {
        if (!m_bridge)
            return nullptr;
        cur = m_bridge->player().level(*n);
        i = std::min(path.find('/'), path.size());
        i += i < path.size();
    }
    while (cur && i < path.size()) {
        size_t j = std::min(path.find('/', i), path.size());
        std::string_view seg(path.data() + i, j - i);
        if (seg.empty())
            return nullptr;
        cur = seg == ".." ? parentOf(*this, cur) : childNamed(*this, cur, seg);
        i = j + 1;
    }
    return cur ? objectOf(*this, cur) : nullptr;
}

// ---- ClipOps ----

namespace {

void gotoClamped(Object* o, int frame, bool play)
{
    if (MovieClip* c = asMovieClip(o); c && frame >= 0)
        c->gotoFrame(frame, play);
}

} // namespace

void clipGotoFrame(Vm&, Object* o, int frame, bool play)
{
    if (MovieClip* c = asMovieClip(o); c && frame >= 0)
        c->gotoFrame(frame, play);
}

bool clipGotoLabel(Vm&, Object* o, const std::string& label, bool play)
{
    MovieClip* c = asMovieClip(o);
    return c && c->gotoLabel(label, play);
}

void clipGotoValue(Vm& vm, Object* o, const Value& frame, bool play, int bias)
{
    // Anything but a number goes by its text: undefined names the label
    // "undefined", an object the label its toString gives.
    if (!frame.isNumber()) {
        std::string s = vm.toString(frame);
        // "target:frame" names another clip.
        size_t colon = s.rfind(':');
        if (colon != std::string::npos) {
            o = vm.resolveTarget(o, s.substr(0, colon));
            s = s.substr(colon + 1);
        }
        double n = stringToNumber(s, vm.swfVersion());
        if (!std::isnan(n)) {
            gotoClamped(o, int(std::clamp(n, -1e9, 1e9)) - 1 + bias, play);
            return;
        }
        // The scene bias is added to a label's frame too. An unknown label
        // goes nowhere and leaves the clip playing or not.
        if (MovieClip* c = asMovieClip(o); c && bias != 0) {
            int f = c->timeline().frameOfLabel(s);
            if (f >= 0)
                gotoClamped(o, f + bias, play);
            return;
        }
        clipGotoLabel(vm, o, s, play);
        return;
    }
    // The frame is a whole 32-bit number counted from 1 (a fraction goes
    // nowhere); the count from 0 wraps too, and a negative one goes nowhere.
    // Past the end is the last frame.
    double d = frame.asNumber();
    if (d != std::trunc(d))
        return;
    int32_t n = toInt32(d);
    int32_t f0 = int32_t(uint32_t(n) - 1u + uint32_t(bias));
    if (f0 < 0)
        return;
    gotoClamped(o, f0, play);
}

void clipCallFrame(Vm& vm, Object* o, const Value& frame)
{
    std::string s = vm.toString(frame);
    size_t colon = s.rfind(':');
    if (colon != std::string::npos) {
        o = vm.resolveTarget(o, s.substr(0, colon));
        s = s.substr(colon + 1);
    }
    MovieClip* c = asMovieClip(o);
    if (!c)
        return;
    int64_t index = -1;
    double n = stringToNumber(s, vm.swfVersion());
    // Frame numbers wrap as 32-bit integers (4294967299 is frame 3).
    if (!std::isnan(n))
        index = int64_t(toUint32(n)) - 1;
    else
        index = c->timeline().frameOfLabel(s);
    if (index < 0 || index >= c->timeline().frameCount())
        return;
    for (auto* bytes : c->timeline().frames[size_t(index)].actions) {
        auto p = std::make_shared<Program>();
        p->bytes.assign(bytes->begin(), bytes->end());
        p->swfVersion = c->library() ? c->library()->swfVersion() : vm.swfVersion();
        p->owner = c->library().get();
        vm.runScript(p, o);
    }
}

void clipPlay(Object* o, bool play)
{
    if (MovieClip* c = asMovieClip(o)) {
        if (play)
            c->play();
        else
            c->stop();
    }
}

void clipStep(Vm&, Object* o, int delta)
{
    MovieClip* c = asMovieClip(o);
    if (!c)
        return;
    if (delta > 0)
        c->nextFrame();
    else
        c->prevFrame();
}

bool clipFrameLoaded(Object* o, int frame)
{
    // Once the whole clip is there, every frame up to the format's limit of
    // 16000 counts as loaded, also past the clip's end.
    MovieClip* c = asMovieClip(o);
    return !c || frame < c->framesLoaded() || (c->framesLoaded() >= c->totalFrames() && frame <= 16000);
}

void clipClone(Vm&, Object* o, const std::string& name, int depth)
{
    // CloneSprite's depth is already the display list's (AS depth + 16384).
    MovieClip* c = asMovieClip(o);
    if (c && c->parent())
        c->duplicate(name, depth);
    else if (auto* et = o ? dynamic_cast<EditText*>(o->clip()) : nullptr; et && et->parent())
        et->parent()->duplicateField(*et, name, depth);
}

void clipRemove(Vm&, Object* o)
{
    DisplayObject* d = o ? o->clip() : nullptr;
    // Only clips at script depths (AS depth 0 and up) can be removed by script.
    if (d && d->parent() && d->depth() >= kTimelineDepthOffset)
        d->parent()->removeChildByScript(*d);
}

void clipStartDrag(Vm& vm, Object* o, bool lockCenter, bool constrain, double x1, double y1, double x2, double y2)
{
    DisplayObject* d = o ? o->clip() : nullptr;
    if (!d || !vm.bridge())
        return;
    std::optional<gfx::Rect> bounds;
    if (constrain) {
        auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
        bounds = gfx::Rect{finite(x1), finite(y1), finite(x2), finite(y2)};
    }
    vm.bridge()->player().input().startDrag(*d, lockCenter, bounds);
}

void clipStopDrag(Vm& vm)
{
    if (vm.bridge())
        vm.bridge()->player().input().stopDrag();
}

bool clipIsDead(Object* o)
{
    // A clip runs its unload handlers after it left the display list.
    auto* c = dynamic_cast<ClipObject*>(o);
    return c && c->dead() && !c->unloading;
}

} // namespace rt::avm1
