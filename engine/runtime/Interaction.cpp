#include "runtime/Interaction.h"

#include "runtime/Button.h"
#include "runtime/EditText.h"
#include "runtime/Player.h"
#include "runtime/input/Keys.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace rt {

namespace {

ClipEventKind clipEventOf(input::ButtonTransition t)
{
    using T = input::ButtonTransition;
    switch (t) {
    case T::IdleToOverUp:
        return ClipEventKind::RollOver;
    case T::OverUpToIdle:
        return ClipEventKind::RollOut;
    case T::OverUpToOverDown:
        return ClipEventKind::Press;
    case T::OverDownToOverUp:
        return ClipEventKind::Release;
    case T::OverDownToOutDown:
    case T::OverDownToIdle:
        return ClipEventKind::DragOut;
    case T::OutDownToOverDown:
    case T::IdleToOverDown:
        return ClipEventKind::DragOver;
    case T::OutDownToIdle:
        return ClipEventKind::ReleaseOutside;
    }
    return ClipEventKind::RollOver;
}

// Index into DefineButtonSound's four sounds, or -1.
int soundIndexOf(input::ButtonTransition t)
{
    using T = input::ButtonTransition;
    switch (t) {
    case T::OverUpToIdle:
        return 0;
    case T::IdleToOverUp:
        return 1;
    case T::OverUpToOverDown:
        return 2;
    case T::OverDownToOverUp:
        return 3;
    default:
        return -1;
    }
}

ButtonStateKind stateOf(input::ButtonVisual v)
{
    switch (v) {
    case input::ButtonVisual::Up:
        return ButtonStateKind::Up;
    case input::ButtonVisual::Over:
        return ButtonStateKind::Over;
    case input::ButtonVisual::Down:
        return ButtonStateKind::Down;
    }
    return ButtonStateKind::Up;
}

bool trackAsMenu(ScriptHooks* hooks, DisplayObject* o)
{
    if (!o)
        return false;
    bool fromTag = false;
    if (o->kind() == DisplayKind::Button) {
        auto* b2 = o->character()->as<swf::DefineButton2>();
        fromTag = b2 && b2->trackAsMenu;
    }
    return hooks ? hooks->tracksAsMenu(*o, fromTag) : fromTag;
}

std::optional<text::EditKey> editKeyOf(uint16_t keyCode)
{
    namespace K = input::KeyCode;
    switch (keyCode) {
    case K::Backspace: return text::EditKey::Backspace;
    case K::Delete: return text::EditKey::Delete;
    case K::Left: return text::EditKey::Left;
    case K::Right: return text::EditKey::Right;
    case K::Up: return text::EditKey::Up;
    case K::Down: return text::EditKey::Down;
    case K::Home: return text::EditKey::Home;
    case K::End: return text::EditKey::End;
    case K::Enter: return text::EditKey::Enter;
    default: return std::nullopt;
    }
}

} // namespace

DisplayObject* Interaction::focus() const
{
    auto f = m_focus.lock();
    return f && !f->isRemoved() ? f.get() : nullptr;
}

EditText* Interaction::focusedField() const
{
    DisplayObject* f = focus();
    return f && f->kind() == DisplayKind::EditText ? static_cast<EditText*>(f) : nullptr;
}

void Interaction::setFocus(DisplayObject* object)
{
    if (object == focus())
        return;
    if (EditText* old = focusedField())
        old->field().setFocus(false);
    m_focus = object ? object->weak_from_this() : std::weak_ptr<DisplayObject>();
    if (EditText* now = focusedField()) {
        // A field that gains the focus has all its text selected (a click
        // then places the caret where it went).
        now->field().setFocus(true);
        now->field().setSelection(0, now->field().length());
    }
}

bool Interaction::textCommand(TextCommand command)
{
    EditText* et = focusedField();
    if (!et)
        return false;
    text::TextField& f = et->field();
    switch (command) {
    case TextCommand::Copy:
        if (auto t = f.copyableText())
            m_player.clipboard().setText(*t);
        return false;
    case TextCommand::Cut:
        if (!f.input)
            return false;
        if (auto t = f.copyableText()) {
            m_player.clipboard().setText(*t);
            return f.cutSelection();
        }
        return false;
    case TextCommand::Paste:
        return f.paste(m_player.clipboard().text());
    case TextCommand::SelectAll:
        f.pressKey(text::EditKey::SelectAll);
        return false;
    }
    return false;
}

EditText* Interaction::topTextField(gfx::Point p, gfx::Point& boxPixels, bool anyField) const
{
    std::function<EditText*(MovieClip&, const gfx::Matrix&)> search = [&](MovieClip& clip, const gfx::Matrix& toStage) -> EditText* {
        const auto& kids = clip.children();
        const auto toClip = toStage.inverted();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            DisplayObject& o = *it->second;
            if (!o.visible() || o.clipDepth() > 0 || (toClip && !clip.maskAllows(it->first, toClip->map(p))))
                continue;
            const gfx::Matrix m = toStage * o.matrix();
            if (o.kind() == DisplayKind::EditText) {
                auto& et = static_cast<EditText&>(o);
                const text::TextField& f = et.field();
                auto inv = m.inverted();
                if (!inv || !(anyField || f.selectable))
                    continue;
                const gfx::Point local = inv->map(p);
                const gfx::Rect box = f.bounds();
                if (local.x >= box.x0 && local.x <= box.x1 && local.y >= box.y0 && local.y <= box.y1) {
                    boxPixels = {(local.x - box.x0) / 20.0, (local.y - box.y0) / 20.0};
                    return &et;
                }
            } else if (auto* c = o.asClip()) {
                if (EditText* inner = search(*c, m))
                    return inner;
            }
        }
        return nullptr;
    };
    const auto& levels = m_player.levels();
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        MovieClip& root = *it->second;
        if (root.visible())
            if (EditText* hit = search(root, root.matrix()))
                return hit;
    }
    return nullptr;
}

std::string Interaction::linkUnderPointer(std::string* target) const
{
    gfx::Point at;
    EditText* et = m_inside ? topTextField(m_pos, at, true) : nullptr;
    if (!et || !et->field().html)
        return {};
    return et->field().linkAt(float(at.x), float(at.y), target);
}

void Interaction::pressOnText()
{
    gfx::Point at;
    EditText* et = m_inside ? topTextField(m_pos, at) : nullptr;
    if (!et) {
        // A click beside the focused field takes its focus away.
        if (focusedField())
            setFocus(nullptr);
        return;
    }
    setFocus(et);
    et->field().mouseDown(float(at.x), float(at.y), m_shift);
    m_selecting = true;
}

void Interaction::dragOnText()
{
    EditText* et = focusedField();
    if (!m_selecting || !m_down || !et)
        return;
    auto inv = et->concatenatedMatrix().inverted();
    if (!inv)
        return;
    const gfx::Point local = inv->map(m_pos);
    const gfx::Rect box = et->field().bounds();
    et->field().mouseDrag(float((local.x - box.x0) / 20.0), float((local.y - box.y0) / 20.0));
}

void Interaction::keyToField(uint16_t keyCode, uint32_t charCode)
{
    EditText* et = focusedField();
    // Hosts with their own text events edit through textInput and textControl.
    if (!et || m_separateText)
        return;
    text::TextField& f = et->field();
    if (m_ctrl) {
        switch (keyCode) {
        case input::KeyCode::A + ('C' - 'A'): textCommand(TextCommand::Copy); return;
        case input::KeyCode::A + ('X' - 'A'):
        case input::KeyCode::A + ('V' - 'A'):
            if (textCommand(keyCode == input::KeyCode::A + ('X' - 'A') ? TextCommand::Cut : TextCommand::Paste))
                textEdited(*et);
            return;
        case input::KeyCode::A: textCommand(TextCommand::SelectAll); return;
        default: break;
        }
    }
    if (auto key = editKeyOf(keyCode)) {
        if (f.pressKey(*key, m_shift))
            textEdited(*et);
        return;
    }
    if (!m_ctrl && charCode >= 0x20 && charCode != 0x7F && f.typeChar(char32_t(charCode)))
        textEdited(*et);
}

void Interaction::textEdited(EditText& field)
{
    if (ScriptHooks* hooks = m_player.scriptHooks())
        m_player.queueAction(nullptr, [hooks, keep = field.shared_from_this()] { hooks->textEdited(static_cast<EditText&>(*keep)); });
}

DisplayObject* Interaction::innermostButton(Button& button, const gfx::Matrix& toStage, gfx::Point p, bool withDisabled) const
{
    // A button its state shows, over the point, takes it (the last drawn first).
    ScriptHooks* hooks = m_player.scriptHooks();
    const auto& shown = button.stateChildren();
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
        DisplayObject& o = *it->second;
        if (o.kind() != DisplayKind::Button || !o.visible() || o.nesting() > kMaxNesting)
            continue;
        auto& inner = static_cast<Button&>(o);
        if (!inner.enabled || (!withDisabled && hooks && !hooks->isEnabled(inner)))
            continue;
        gfx::Matrix m = toStage * o.matrix();
        auto inv = m.inverted();
        if (inv && inner.hitTestLocal(inv->map(p)))
            return innermostButton(inner, m, p, withDisabled);
    }
    return &button;
}

DisplayObject* Interaction::topInteractive(gfx::Point p, bool withDisabled) const
{
    ScriptHooks* hooks = m_player.scriptHooks();
    // Depth-first from the top: the last drawn is the first hit.
    std::function<DisplayObject*(MovieClip&, const gfx::Matrix&)> search = [&](MovieClip& clip, const gfx::Matrix& toStage) -> DisplayObject* {
        const auto& kids = clip.children();
        const auto toClip = toStage.inverted();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
            DisplayObject& o = *it->second;
            if (!o.visible() || o.clipDepth() > 0)
                continue;
            if (toClip && !clip.maskAllows(it->first, toClip->map(p)))
                continue; // masked away at this point
            gfx::Matrix m = toStage * o.matrix();
            if (o.kind() == DisplayKind::Button) {
                auto& b = static_cast<Button&>(o);
                if (!b.enabled || (!withDisabled && hooks && !hooks->isEnabled(b)))
                    continue;
                auto inv = m.inverted();
                if (inv && b.hitTestLocal(inv->map(p)))
                    return innermostButton(b, m, p, withDisabled);
            } else if (auto* c = o.asClip()) {
                if (DisplayObject* inner = search(*c, m))
                    return inner;
                if (hooks && c->enabled && hooks->isButtonLike(*c) && (withDisabled || hooks->isEnabled(*c))) {
                    auto inv = m.inverted();
                    if (inv && c->hitTestLocal(inv->map(p)))
                        return c;
                }
            }
        }
        return nullptr;
    };
    const auto& levels = m_player.levels();
    for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
        MovieClip& root = *it->second;
        if (!root.visible())
            continue;
        if (DisplayObject* hit = search(root, root.matrix()))
            return hit;
    }
    return nullptr;
}

void Interaction::broadcast(uint8_t kindValue, uint16_t keyCode, uint32_t charCode)
{
    ScriptHooks* hooks = m_player.scriptHooks();
    if (!hooks)
        return;
    auto kind = ClipEventKind(kindValue);
    auto clips = m_player.clipsInOrder();
    for (auto it = clips.rbegin(); it != clips.rend(); ++it) {
        std::shared_ptr<DisplayObject> c = *it;
        uint8_t code = uint8_t(keyCode);
        m_player.queueAction(c, [hooks, c, kind, code] { hooks->clipEvent(*c, kind, code); });
    }
    m_player.queueAction(nullptr, [hooks, kind, keyCode, charCode] { hooks->inputEvent(kind, keyCode, charCode); });
}

void Interaction::dispatch(DisplayObject& object, input::ButtonTransition transition, bool now)
{
    auto run = [&](std::shared_ptr<DisplayObject> target, std::function<void()> fn) {
        if (now)
            fn();
        else
            m_player.queueAction(std::move(target), std::move(fn));
    };
    ScriptHooks* hooks = m_player.scriptHooks();
    SoundHooks* sounds = m_player.soundHooks();
    std::shared_ptr<DisplayObject> keep = object.shared_from_this();
    input::PointerEvent e{&object, transition};
    // A disabled button or clip is no target, and rolls out silently.
    if (hooks && !hooks->isEnabled(object))
        return;
    if (object.kind() == DisplayKind::Button) {
        auto& b = static_cast<Button&>(object);
        const Character& ch = *b.character();
        if (hooks) {
            uint8_t version = b.library()->swfVersion();
            if (auto* b2 = ch.as<swf::DefineButton2>()) {
                for (const swf::ButtonCondAction& a : b2->conditions)
                    if (a.conditions & e.conditionBit() & ~uint16_t(0xFE)) {
                        ActionBlock block{a.actions, version};
                        run(keep, [hooks, keep, block] { hooks->buttonAction(static_cast<Button&>(*keep), block); });
                    }
            } else if (auto* b1 = ch.as<swf::DefineButton>(); b1 && e.transition == input::ButtonTransition::OverDownToOverUp) {
                ActionBlock block{b1->actions, version};
                run(keep, [hooks, keep, block] { hooks->buttonAction(static_cast<Button&>(*keep), block); });
            }
            // Then the button object's own handler (onPress, ...).
            ClipEventKind kind = clipEventOf(e.transition);
            run(keep, [hooks, keep, kind] { hooks->clipEvent(*keep, kind, 0); });
        }
        // A button's sound is a sound of the clip the button is in.
        int si = soundIndexOf(e.transition);
        if (sounds && si >= 0 && ch.buttonSound && ch.buttonSound->soundIds[size_t(si)])
            sounds->buttonSound(b.library().get(), b.parent() ? b.parent()->instanceId() : 0,
                                ch.buttonSound->soundIds[size_t(si)], ch.buttonSound->soundInfos[size_t(si)]);
    } else if (hooks) {
        ClipEventKind kind = clipEventOf(e.transition);
        run(keep, [hooks, keep, kind] { hooks->clipEvent(*keep, kind, 0); });
    }
}

void Interaction::focusRoll(DisplayObject& object, bool over, bool now)
{
    if (object.isRemoved() || (object.kind() != DisplayKind::Button && !object.isClip()))
        return;
    dispatch(object, over ? input::ButtonTransition::IdleToOverUp : input::ButtonTransition::OverUpToIdle, now);
}

void Interaction::focusClick(DisplayObject& object)
{
    if (object.isRemoved() || (object.kind() != DisplayKind::Button && !object.isClip()))
        return;
    dispatch(object, input::ButtonTransition::OverUpToOverDown, true);
    if (!object.isRemoved())
        dispatch(object, input::ButtonTransition::OverDownToOverUp, true);
}

void Interaction::forget(const DisplayObject* object)
{
    input::PointerTracker::Roles roles = m_tracker.rolesOf(object);
    if (roles.any() && object->isTimelineObject() && object->parent() && object->characterId())
        m_heir = Heir{object->parent()->weak_from_this(), object->depth(), object->characterId(), roles};
    m_tracker.forget(object);
    if (m_lastHit == object)
        m_lastHit = nullptr;
}

void Interaction::update(bool frame)
{
    DisplayObject* hit = m_inside ? topInteractive(m_pos, frame) : nullptr;
    if (std::optional<Heir> heir = std::exchange(m_heir, std::nullopt); heir && hit) {
        auto parent = heir->parent.lock();
        if (parent && hit->parent() == parent.get() && hit->depth() == heir->depth && hit->characterId() == heir->characterId
            && hit->isTimelineObject())
            m_tracker.adopt(hit, heir->roles);
    }
    m_lastHit = m_inside ? topInteractive(m_pos, true) : nullptr;
    DisplayObject* before[2] = {static_cast<DisplayObject*>(const_cast<void*>(m_tracker.hovered())),
                                static_cast<DisplayObject*>(const_cast<void*>(m_tracker.pressed()))};
    auto events = m_tracker.update(input::PointerTarget{hit, trackAsMenu(m_player.scriptHooks(), hit)}, m_down);
    for (const input::PointerEvent& e : events) {
        auto* target = static_cast<DisplayObject*>(const_cast<void*>(e.target));
        if (target && !target->isRemoved())
            dispatch(*target, e.transition, false);
    }
    // Buttons show the state the tracker gives them.
    for (DisplayObject* o : {before[0], before[1], hit}) {
        if (o && !o->isRemoved() && o->kind() == DisplayKind::Button)
            static_cast<Button*>(o)->setState(stateOf(m_tracker.visualOf(o)));
    }
}

void Interaction::mouseMove(double x, double y)
{
    m_moved = !m_inside || m_pos != gfx::Point{x, y};
    m_pos = {x, y};
    m_inside = true;
    dragOnText();
    followPointer();
    broadcast(uint8_t(ClipEventKind::MouseMove), 0, 0);
    // A pointer that stayed where it was changes no target.
    if (m_moved)
        update();
    m_player.runActionQueue();
}

void Interaction::mouseDown()
{
    // The left button is key 1 for Key.isDown and Key.isToggled.
    m_down = true;
    m_keysDown.set(input::KeyCode::LeftButton);
    m_toggled.flip(input::KeyCode::LeftButton);
    m_pressedLink = linkUnderPointer();
    pressOnText();
    broadcast(uint8_t(ClipEventKind::MouseDown), 0, 0);
    update();
    m_player.runActionQueue();
}

void Interaction::mouseUp()
{
    m_down = false;
    m_keysDown.reset(input::KeyCode::LeftButton);
    m_selecting = false;
    broadcast(uint8_t(ClipEventKind::MouseUp), 0, 0);
    update();
    m_player.runActionQueue();
    // A link is followed when the press and the release were on it.
    std::string target;
    if (std::string link = linkUnderPointer(&target); !link.empty() && link == std::exchange(m_pressedLink, {})) {
        gfx::Point at;
        EditText* et = topTextField(m_pos, at, true);
        if (ScriptHooks* hooks = m_player.scriptHooks(); hooks && et)
            hooks->textLink(*et, link, target);
        else
            m_player.scriptGetUrl(link, target, "");
        m_player.runActionQueue();
    }
}

void Interaction::otherButton(uint16_t keyCode, bool down)
{
    if (keyCode >= 256)
        return;
    if (down)
        m_toggled.flip(keyCode);
    m_keysDown.set(keyCode, down);
}

namespace {

// The clip whose content lies topmost under a stage point, leaving out
// `skip` and everything in it.
MovieClip* dropTargetAt(MovieClip& clip, gfx::Point p, const DisplayObject* skip)
{
    const auto& kids = clip.children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        DisplayObject& o = *it->second;
        if (&o == skip || !o.visible() || o.isRemoved() || o.clipDepth() > 0)
            continue;
        if (MovieClip* c = o.asClip()) {
            if (MovieClip* inner = dropTargetAt(*c, p, skip))
                return inner;
        } else if (o.hitTest(p, true)) {
            return &clip;
        }
    }
    return nullptr;
}

} // namespace

DisplayObject* Interaction::dragged() const
{
    auto d = m_drag.object.lock();
    return d && !d->isRemoved() ? d.get() : nullptr;
}

void Interaction::startDrag(DisplayObject& object, bool lockCenter, std::optional<gfx::Rect> bounds)
{
    m_drag = {};
    m_drag.object = object.weak_from_this();
    if (bounds)
        m_drag.bounds = gfx::Rect{bounds->x0 * 20, bounds->y0 * 20, bounds->x1 * 20, bounds->y1 * 20};
    if (!lockCenter) {
        gfx::Point mouse = m_pos;
        if (MovieClip* parent = object.parent())
            mouse = parent->globalToLocal(m_pos);
        m_drag.offset = {object.matrix().tx - mouse.x, object.matrix().ty - mouse.y};
    }
    followPointer();
}

void Interaction::followPointer()
{
    DisplayObject* d = dragged();
    if (!d)
        return;
    gfx::Point p = m_pos;
    if (MovieClip* parent = d->parent())
        p = parent->globalToLocal(m_pos);
    p = {p.x + m_drag.offset.x, p.y + m_drag.offset.y};
    if (const auto& b = m_drag.bounds) {
        p.x = std::clamp(p.x, std::min(b->x0, b->x1), std::max(b->x0, b->x1));
        p.y = std::clamp(p.y, std::min(b->y0, b->y1), std::max(b->y0, b->y1));
    }
    d->setX(p.x / 20);
    d->setY(p.y / 20);
}

void Interaction::stopDrag()
{
    DisplayObject* d = dragged();
    m_drag = {};
    MovieClip* clip = d ? d->asClip() : nullptr;
    if (!clip)
        return;
    MovieClip* target = nullptr;
    const auto& levels = m_player.levels();
    for (auto it = levels.rbegin(); it != levels.rend() && !target; ++it)
        if (it->second->visible())
            target = dropTargetAt(*it->second, m_pos, clip);
    clip->dropTarget = target ? target->targetPath(true) : std::string();
}

void Interaction::setFocusHover(DisplayObject* object)
{
    m_tracker.setHovered(input::PointerTarget{object, trackAsMenu(m_player.scriptHooks(), object)});
}

void Interaction::frameEnded()
{
    if (!m_inside)
        return;
    // Only a change of what lies under the pointer counts (a focus shown as
    // hovered stays until the pointer moves).
    if (topInteractive(m_pos, true) == m_lastHit)
        return;
    update(true);
    m_player.runActionQueue();
}

void Interaction::mouseLeave()
{
    m_lastHit = nullptr;
    m_inside = false;
    update();
    m_player.runActionQueue();
}

void Interaction::keyDown(uint16_t keyCode, uint32_t charCode)
{
    if (keyCode < 256) {
        // Every key keeps a toggle that flips with each press (Caps Lock's is the one users see).
        m_toggled.flip(keyCode);
        m_keysDown.set(keyCode);
    }
    m_lastKey = keyCode;
    m_lastChar = charCode;
    if (keyCode == input::KeyCode::Control)
        m_ctrl = true;
    else if (keyCode == input::KeyCode::Shift)
        m_shift = true;
    broadcast(uint8_t(ClipEventKind::KeyDown), keyCode, charCode);
    // Then the first visible button with a key-press condition for the key
    // (queued behind the listeners). Such a button takes Tab from the focus.
    // Keys that type a character reach the conditions with that character
    // (textInput), so a dead key's composed letter counts, not the key.
    uint8_t want = input::buttonKeyCode(keyCode, 0);
    m_keyTaken = want && m_player.scriptHooks() && runKeyPress(want);
    // A printable key whose character a button will take (Space) does not
    // click the focused object either.
    if (!want && charCode >= 32 && charCode <= 126 && m_player.scriptHooks())
        m_keyTaken = runKeyPress(uint8_t(charCode), false);
    m_player.runActionQueue();
    // The focused field takes the key after the listeners heard it, so they
    // still see the text it had.
    keyToField(keyCode, charCode);
    m_player.runActionQueue();
}

bool Interaction::runKeyPress(uint8_t want, bool run)
{
    ScriptHooks* hooks = m_player.scriptHooks();
    // Only the first button with a condition for the key runs it.
    bool done = false;
    std::function<void(DisplayObject&)> visit = [&](DisplayObject& o) {
        if (done || o.isRemoved() || !o.visible())
            return;
        if (o.kind() == DisplayKind::Button) {
            if (auto* b2 = o.character()->as<swf::DefineButton2>()) {
                for (const swf::ButtonCondAction& a : b2->conditions) {
                    if (swf::ButtonCondition::keyCode(a.conditions) != want)
                        continue;
                    done = true;
                    if (!run)
                        return;
                    auto keep = o.shared_from_this();
                    ActionBlock block{a.actions, o.library()->swfVersion()};
                    m_player.queueAction(keep, [hooks, keep, block] { hooks->buttonAction(static_cast<Button&>(*keep), block); });
                }
            }
        } else if (auto* c = o.asClip()) {
            for (auto& [d, child] : c->children())
                visit(*child);
        }
    };
    for (auto& [n, root] : m_player.levels())
        visit(*root);
    return done;
}

void Interaction::keyUp(uint16_t keyCode, uint32_t charCode)
{
    if (keyCode < 256)
        m_keysDown.reset(keyCode);
    m_lastKey = keyCode;
    m_lastChar = charCode;
    if (keyCode == input::KeyCode::Control)
        m_ctrl = false;
    else if (keyCode == input::KeyCode::Shift)
        m_shift = false;
    broadcast(uint8_t(ClipEventKind::KeyUp), keyCode, charCode);
    m_player.runActionQueue();
}

void Interaction::windowFocus(bool gained)
{
    if (gained == m_windowFocused)
        return;
    m_windowFocused = gained;
    if (ScriptHooks* hooks = m_player.scriptHooks())
        m_player.queueAction(nullptr, [hooks, gained] { hooks->windowFocusChanged(gained); });
    m_player.runActionQueue();
}

void Interaction::textInput(uint32_t codepoint)
{
    if (codepoint == 0)
        return;
    // A printable character goes to the first button with a key-press
    // condition for it; then it types nothing.
    // Other characters (a dead key's composed letter) match no condition,
    // whatever the key that made them would have.
    if (codepoint >= 32 && codepoint <= 126 && m_player.scriptHooks())
        m_keyTaken = runKeyPress(uint8_t(codepoint));
    else
        m_keyTaken = false;
    if (m_keyTaken) {
        m_player.runActionQueue();
        return;
    }
    if (ScriptHooks* hooks = m_player.scriptHooks())
        m_player.queueAction(nullptr, [hooks, codepoint] { hooks->textInput(codepoint); });
    m_player.runActionQueue();
}

void Interaction::textControl(const std::string& command)
{
    static const std::pair<const char*, TextCommand> commands[] = {
        {"Copy", TextCommand::Copy}, {"Cut", TextCommand::Cut}, {"Paste", TextCommand::Paste}, {"SelectAll", TextCommand::SelectAll}};
    for (auto& [name, c] : commands)
        if (command == name) {
            EditText* et = focusedField();
            if (textCommand(c) && et)
                textEdited(*et);
            m_player.runActionQueue();
            return;
        }
    static const std::pair<const char*, text::EditKey> keys[] = {
        {"Backspace", text::EditKey::Backspace}, {"Delete", text::EditKey::Delete}, {"Enter", text::EditKey::Enter},
        {"MoveLeft", text::EditKey::Left},       {"MoveRight", text::EditKey::Right}, {"MoveUp", text::EditKey::Up},
        {"MoveDown", text::EditKey::Down},       {"MoveLeftLine", text::EditKey::Home}, {"MoveRightLine", text::EditKey::End}};
    EditText* et = focusedField();
    if (!et)
        return;
    for (auto& [name, k] : keys)
        if (command == name) {
            if (et->field().pressKey(k, m_shift))
                textEdited(*et);
            m_player.runActionQueue();
            return;
        }
}

} // namespace rt
