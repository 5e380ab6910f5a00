#pragma once
// Everything that sits in a display list: the base of MovieClip, Shape,
// MorphShape, StaticText, EditText, Button and Bitmap. A display object has a
// depth and an optional instance name in its parent, a transform (matrix in
// twips, colour transform), a ratio, a clip depth when it masks the objects
// above it, and a script slot the VM owns. Parents own their children through
// shared_ptr; `parent()` is a plain back pointer that the parent clears when
// the child leaves. Only the thread driving the Player touches them.

#include "runtime/MovieLibrary.h"
#include "runtime/ScriptHooks.h"

#include "gfx/ColorTransform.h"
#include "gfx/Filter.h"
#include "gfx/Matrix.h"

#include <cstdint>
#include <memory>
#include <string>

namespace rt {

class MovieClip;
class Player;

enum class DisplayKind : uint8_t { MovieClip, Shape, MorphShape, StaticText, EditText, Button, Bitmap, Video };

class DisplayObject : public std::enable_shared_from_this<DisplayObject> {
public:
    DisplayObject(DisplayKind kind, std::shared_ptr<const MovieLibrary> library, const Character* character);
    virtual ~DisplayObject();

    DisplayKind kind() const { return m_kind; }
    bool isClip() const { return m_kind == DisplayKind::MovieClip; }
    MovieClip* asClip();
    const Character* character() const { return m_character; }
    // The id it was placed with; a clip keeps it when a load replaces its
    // content, so the timeline still knows it as the object it placed.
    uint16_t characterId() const { return m_characterId; }
    const std::shared_ptr<const MovieLibrary>& library() const { return m_library; }

    MovieClip* parent() const { return m_parent; }
    // What a button's state shows has no parent clip: the button holds it
    // (it clears this before it lets go of the object).
    DisplayObject* holder() const { return m_holder; }
    void setHolder(DisplayObject* button) { m_holder = button; }
    // The parent clip, else the holding button: paths and transforms go
    // through it.
    DisplayObject* container() const;
    // The level root this object lives under (itself for a level root).
    MovieClip* root();
    Player* player() const;

    // --- placement ---------------------------------------------------------
    int32_t depth() const { return m_depth; } // SWF depth (AS depth + kTimelineDepthOffset)
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }

    const gfx::Matrix& matrix() const { return m_matrix; } // to parent space, tx/ty in twips
    void setMatrix(const gfx::Matrix& m);
    const gfx::ColorTransform& colorTransform() const { return m_cxform; }
    void setColorTransform(const gfx::ColorTransform& cx) { m_cxform = cx; }
    // A colour a script set: the timeline no longer changes the transform.
    void setScriptColorTransform(const gfx::ColorTransform& cx)
    {
        m_cxform = cx;
        m_scriptTransformed = true;
    }
    uint16_t ratio() const { return m_ratio; } // 0..65535
    void setRatio(uint16_t r) { m_ratio = r; }
    int32_t clipDepth() const { return m_clipDepth; } // 0: not a mask
    void setClipDepth(int32_t d) { m_clipDepth = d; }
    uint8_t blendMode() const { return m_blendMode; } // swf::BlendMode value; 0 and 1 are normal
    void setBlendMode(uint8_t b) { m_blendMode = b; }
    // Filters of PlaceObject3 (or scripts), sizes in pixels at 100 % stage zoom.
    const std::vector<gfx::Filter>& filters() const { return m_filters; }
    void setFilters(std::vector<gfx::Filter> f) { m_filters = std::move(f); }

    // Timeline bookkeeping: the frame (from 0) of the parent's timeline whose
    // PlaceObject created this object; -1 for objects scripts created.
    int placedFrame() const { return m_placedFrame; }
    bool isTimelineObject() const { return m_placedFrame >= 0; }
    // Set when a script changed the transform: the timeline stops moving it.
    bool transformLockedByScript() const { return m_scriptTransformed; }
    const swf::ClipActions* clipActions() const { return m_clipActions; }
    void setClipActions(const swf::ClipActions* a) { m_clipActions = a; }

    // A mask a script set (setMask): the object shows only where the mask
    // paints, and the mask itself is not drawn. Null when unset or when the
    // mask has left the display list.
    DisplayObject* scriptMask() const;
    // Makes `mask` (null: none) this object's mask; a mask serves one object
    // at a time, so it leaves the one it masked before.
    void setScriptMask(DisplayObject* mask);
    // Set while the object masks another one.
    bool isScriptMask() const;

    // --- the properties scripts read and write -----------------------------
    // Pixels in parent space; a text field counts from its box's corner.
    virtual double x() const { return m_matrix.tx / 20.0; }
    virtual double y() const { return m_matrix.ty / 20.0; }
    virtual void setX(double px);
    virtual void setY(double px);
    double xScale() const; // percent
    double yScale() const;
    void setXScale(double percent);
    void setYScale(double percent);
    double rotation() const; // degrees, -180..180
    void setRotation(double degrees);
    double alpha() const { return m_cxform.aMult * 100.0; } // percent
    void setAlpha(double percent);
    bool visible() const { return m_visible; }
    void setVisible(bool v) { m_visible = v; }
    double width() const; // pixels, bounds in parent space
    double height() const;
    void setWidth(double px);
    void setHeight(double px);
    // "_level0.a.b" (dot syntax) or "/a/b" (slash syntax).
    std::string targetPath(bool slashes = false) const;

    // --- geometry ----------------------------------------------------------
    // Bounds of the object's own content in its local space (twips), empty
    // when it has none.
    virtual gfx::Rect localBounds() const = 0;
    // The bounds of the content under `m` (local twips to some space). A
    // container maps each piece of its content through its own chain of
    // matrices, which is tighter than mapping its local rectangle.
    virtual gfx::Rect boundsUnder(const gfx::Matrix& m) const { return localBounds().mapped(m); }
    // Bounds in the space of `space` (null: the level's stage space), twips.
    gfx::Rect boundsIn(const DisplayObject* space) const;
    // Matrix from local space to the stage (twips to twips), through parents.
    gfx::Matrix concatenatedMatrix() const;
    gfx::ColorTransform concatenatedColorTransform() const;
    // Point conversion between this object's space and stage space, twips.
    gfx::Point localToGlobal(gfx::Point local) const;
    gfx::Point globalToLocal(gfx::Point global) const;
    // Does the stage point (twips) fall on the object: on its bounds, or with
    // shapeFlag on its painted area (what timeline masks and its own script
    // mask hide does not count; invisible children do not count).
    bool hitTest(gfx::Point global, bool shapeFlag) const;
    // Painted-area test in local twips; base: bounds.
    virtual bool hitTestLocal(gfx::Point local) const;
    // Half a stage pixel in local twips: how far a hairline (or a thinner
    // stroke) reaches for the painted-area test, whatever the scale.
    double halfStagePixel() const;

    // The VM's object for this display object; null until the VM attaches one.
    std::shared_ptr<ScriptObjectLink> scriptLink;

    // Set by the parent when the object is inserted or removed.
    void attachTo(MovieClip* parent, int32_t depth) { m_parent = parent; m_depth = depth; }
    void setPlacedFrame(int frame) { m_placedFrame = frame; }
    void setTimelineTransform(const gfx::Matrix& m) { m_matrix = m; }
    bool isRemoved() const { return m_removed; }
    void markRemoved() { m_removed = true; }
    // How deep the object sits: 0 for a level root, parent + 1 below it.
    // Objects inside buttons count from the button (their base).
    int nesting() const;
    void setBaseNesting(int n) { m_baseNesting = n; }
    // Unique per player, in creation order: the execution order of AVM1.
    uint64_t instanceId() const { return m_instanceId; }
    void setInstanceId(uint64_t id) { m_instanceId = id; }

protected:
    DisplayKind m_kind;
    std::shared_ptr<const MovieLibrary> m_library;
    const Character* m_character = nullptr;
    uint16_t m_characterId = 0;
    MovieClip* m_parent = nullptr;
    DisplayObject* m_holder = nullptr;
    int32_t m_depth = 0;
    std::string m_name;
    gfx::Matrix m_matrix;
    gfx::ColorTransform m_cxform;
    uint16_t m_ratio = 0;
    int32_t m_clipDepth = 0;
    uint8_t m_blendMode = 0;
    bool m_visible = true;
    bool m_scriptTransformed = false;
    bool m_removed = false;
    int m_placedFrame = -1;
    uint64_t m_instanceId = 0;
    int m_baseNesting = 0;
    const swf::ClipActions* m_clipActions = nullptr;
    std::vector<gfx::Filter> m_filters;
    std::weak_ptr<DisplayObject> m_scriptMask; // the mask this object shows through
    std::weak_ptr<DisplayObject> m_maskedBy;   // as a mask: the object it masks
};

// Display trees deeper than this are not built: a sprite that places itself
// would otherwise recurse without end.
constexpr int kMaxNesting = 48;

// A new display object for a library character (a clip for sprites), not
// yet in any display list; null for characters that are not displayable.
std::shared_ptr<DisplayObject> createDisplayObject(const std::shared_ptr<const MovieLibrary>& library,
                                                   const Character* character, Player* player);

// Conversions of swf record values to the graphics types.
gfx::Matrix toMatrix(const swf::Matrix& m);
gfx::ColorTransform toColorTransform(const swf::CXForm& cx);
gfx::Rect toRect(const swf::Rect& r);
// A PlaceObject3 filter, sizes in pixels at 100 % zoom.
gfx::Filter toFilter(const swf::Filter& f);

} // namespace rt
