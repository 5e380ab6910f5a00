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
    // The underscore display properties alone (_x ... _ymouse), as the
    // GetProperty action reads them; false for other names.
    bool displayProperty(Vm& vm, std::string_view name, Value& out);
    bool setSpecial(Vm& vm, std::string_view name, const Value& v) override;
    bool hasSpecial(Vm& vm, std::string_view name) override;
    void specialNames(Vm& vm, std::vector<std::string>& out) override;

    // _xscale, _yscale (percent) and _rotation (degrees) as scripts last
    // saw them. Flash keeps the three apart from the matrix: setting one
    // rebuilds the matrix from all three, so a negative scale or a rotation
    // past a mirror reads back as set. When anything else changed the matrix
    // they are taken from it anew.
    struct Transform {
        bool valid = false;
        double xscale = 100, yscale = 100, rotation = 0;
        gfx::Matrix matrix;
    };
    Transform transform;
    // The three values for the display object's current matrix.
    const Transform& transformOf(const DisplayObject& d);
    // Sets one of them (0 _xscale, 1 _yscale, 2 _rotation) and the matrix.
    void setTransformPart(DisplayObject& d, int part, double value);
    // _width (width true) or _height, pixels in the parent's space.
    void setSize(DisplayObject& d, bool width, double px);

    // A script's reference to a clip is also a target path: once the clip is
    // removed, the reference finds whatever clip now has that path (the
    // path the clip had when its object was made). While its unload
    // handlers run, a removed clip still prints as its old path.
    std::string refPath;
    bool unloading = false;
    // The object's own _focusrect (SWF 6 and later), unset: null.
    std::optional<bool> focusRect;
    // cacheAsBitmap as a script set it (SWF 8 and later).
    bool cacheAsBitmap = false;
    // tabIndex as the object keeps it (unset: undefined).
    std::optional<double> tabIndex;

private:
    // Builds the matrix from the three values (its offsets stay).
    void applyTransform(DisplayObject& d, Transform t);
    std::weak_ptr<DisplayObject> m_display;
};

// The inverse of a matrix to the stage as Flash keeps it when it takes
// points into an object's space (globalToLocal, getBounds): its
// parts in 16.16 fixed point, its offsets in whole twips. None when the
// matrix is flat.
std::optional<gfx::Matrix> fixedInverse(const gfx::Matrix& m);

// What the runtime keeps on a display object: its script object.
struct ClipLink : ScriptObjectLink {
    ClipObject* object = nullptr;
};

} // namespace rt::avm1
