#pragma once
// The script object of a display object of the runtime (rt::MovieClip,
// Button, EditText, shapes...). ActionScript reads and writes _x, _name,
// children by instance name and so on through it; the display object itself
// stays the runtime's. The object outlives its display object when a script
// holds it: after removal it answers nothing and its methods do nothing.

#include "runtime/DisplayObject.h"
#include "runtime/avm1/Object.h"

#include <memory>
#include <optional>

namespace rt::avm1 {

class ClipObject : public Object {
public:
    ClipObject(Object* proto, bool ci, DisplayObject& display, Kind k)
        : Object(proto, ci, k), m_display(display.weak_from_this())
    {
    }
    DisplayObject* clip() override
    {
        auto d = m_display.lock();
        return d && !d->isRemoved() ? d.get() : nullptr;
    }
    MovieClip* movieClip()
    {
        DisplayObject* d = clip();
        return d ? d->asClip() : nullptr;
    }
    bool dead() { return clip() == nullptr; }
    // The display object even after its removal, while the runtime keeps it.
    DisplayObject* lastDisplay() { return m_display.lock().get(); }
    bool getSpecial(Vm& vm, std::string_view name, Value& out) override;
    bool setSpecial(Vm& vm, std::string_view name, const Value& v) override;
    bool hasSpecial(Vm& vm, std::string_view name) override;
    void specialNames(Vm& vm, std::vector<std::string>& out) override;

    // The last _xscale/_yscale/_rotation a script set reads back exactly as set
    // while the matrix has not changed since (the matrix itself is rounded).
    struct Remembered {
        bool valid = false;
        double value = 0;
        double a = 0, b = 0, c = 0, d = 0;
    };
    Remembered xscale, yscale, rotation;

    // A script's reference to a clip is also a target path: once the clip is
    // removed, the reference finds whatever clip now has that path (the
    // path the clip had when its object was made). While its unload
    // handlers run, a removed clip still prints as its old path.
    std::string refPath;
    bool unloading = false;
    // The object's own _focusrect (SWF 6 and later), unset: null.
    std::optional<bool> focusRect;
    // tabIndex as the object keeps it (unset: undefined).
    std::optional<double> tabIndex;
    static bool sameMatrix(const Remembered& r, const DisplayObject& d)
    {
        const auto& m = d.matrix();
        return r.valid && m.a == r.a && m.b == r.b && m.c == r.c && m.d == r.d;
    }
    static void remember(Remembered& r, const DisplayObject& d, double v)
    {
        const auto& m = d.matrix();
        r = Remembered{true, v, m.a, m.b, m.c, m.d};
    }

private:
    std::weak_ptr<DisplayObject> m_display;
};

// What the runtime keeps on a display object: its script object.
struct ClipLink : ScriptObjectLink {
    ClipObject* object = nullptr;
};

} // namespace rt::avm1
