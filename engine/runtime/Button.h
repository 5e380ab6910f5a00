#pragma once
// A placed DefineButton/DefineButton2. It shows the button records of its
// current state (up, over, down) as children of its own; the hit-test records
// decide where the mouse counts. Interaction sets the state from the mouse;
// a button starts in the up state. Sprites in the shown state animate: the
// Player advances them each frame through advanceStateClips(). They hold the
// button as their container (DisplayObject::holder): named "instanceN" and
// found under the button's path, their frame scripts run.

#include "runtime/DisplayObject.h"

#include <map>
#include <vector>

namespace rt {

enum class ButtonStateKind : uint8_t { Up, Over, Down };

class Button : public DisplayObject {
public:
    Button(std::shared_ptr<const MovieLibrary> library, const Character* character);
    ~Button() override;
    gfx::Rect localBounds() const override;
    gfx::Rect boundsUnder(const gfx::Matrix& m) const override;
    bool hitTestLocal(gfx::Point local) const override;

    ButtonStateKind state() const { return m_state; }
    // Rebuilds the shown children for the state.
    void setState(ButtonStateKind s);
    const std::vector<swf::ButtonRecord>& records() const;
    // The objects of the current state, by depth.
    // Built on first use, once the button sits in the display list.
    const std::map<int32_t, std::shared_ptr<DisplayObject>>& stateChildren() const;
    // The objects of the state as last built, without building them.
    const std::map<int32_t, std::shared_ptr<DisplayObject>>& builtChildren() const { return m_children; }
    bool enabled = true;
    // One frame of the clips the shown state holds: their timelines play
    // while the state is shown (without scripts, as every button state).
    void advanceStateClips();

private:
    ButtonStateKind m_state = ButtonStateKind::Up;
    mutable std::map<int32_t, std::shared_ptr<DisplayObject>> m_children;
    mutable bool m_built = false;
    mutable std::vector<std::shared_ptr<DisplayObject>> m_hitArea; // the hit-test state's objects
    mutable bool m_hitBuilt = false;
    void build() const;
    // The shown objects go: they no longer count the button as their holder.
    void releaseChildren() const;
};

} // namespace rt
