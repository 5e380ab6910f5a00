// The bridge's side of input: which clips act as buttons, and the Key and
// Mouse listeners' events.

#include "runtime/avm1/ScriptBridge.h"
#include "runtime/EditText.h"
#include "runtime/input/Keys.h"

#include <cctype>

namespace rt::avm1 {

bool ScriptBridge::isButtonLike(MovieClip& clip)
{
    // onClipEvent-style button handlers of the placement.
    using namespace swf::ClipEvent;
    constexpr uint32_t buttonEvents = Press | Release | ReleaseOutside | RollOver | RollOut | DragOver | DragOut;
    if (const swf::ClipActions* ca = clip.clipActions())
        for (const auto& r : ca->records)
            if (r.events & ca->allEvents & buttonEvents)
                return true;
    // Or a handler property, own or inherited: the player looks only for
    // the name, so even one set to undefined counts.
    ClipObject* o = objectFor(clip);
    static const char* handlers[] = {"onPress", "onRelease", "onReleaseOutside", "onRollOver", "onRollOut", "onDragOver", "onDragOut"};
    for (const char* h : handlers)
        if (m_vm->has(o, h))
            return true;
    return false;
}

bool ScriptBridge::isEnabled(DisplayObject& object)
{
    // Unset (or undefined) counts as enabled.
    Value v = m_vm->get(objectFor(object), "enabled");
    return v.isUndefined() || m_vm->toBoolean(v);
}

bool ScriptBridge::tracksAsMenu(DisplayObject& object, bool fromTag)
{
    Value v = m_vm->get(objectFor(object), "trackAsMenu");
    return v.isUndefined() ? fromTag : m_vm->toBoolean(v);
}

void ScriptBridge::objectLeft(DisplayObject&) { m_focus->checkFocusShown(); }

void ScriptBridge::windowFocusChanged(bool focused)
{
    // A window that loses the keyboard takes the focus from the movie.
    if (!focused)
        m_focus->setFocus(nullptr, FocusControl::RollEvents::Now);
}

void ScriptBridge::textLink(EditText& field, const std::string& url, const std::string& target)
{
    std::string scheme = url.substr(0, 11);
    for (char& ch : scheme)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (scheme != "asfunction:") {
        m_player.scriptGetUrl(url, target, "");
        return;
    }
    // "asfunction:name,argument": the function a path names from the
    // field's timeline (else a global one), called on the object that holds
    // it with everything after the first comma as its one argument.
    std::string call = url.substr(11);
    size_t comma = call.find(',');
    std::string name = call.substr(0, comma);
    if (name.empty() || !field.parent())
        return;
    Object* owner = objectFor(*field.parent());
    size_t dot = name.find_last_of("./:");
    if (dot != std::string::npos) {
        owner = m_vm->resolveTarget(owner, name.substr(0, dot));
        name = name.substr(dot + 1);
    }
    if (!owner)
        return;
    if (!m_vm->has(owner, name) && m_vm->has(m_vm->global(), name))
        owner = m_vm->global();
    std::vector<Value> args;
    if (comma != std::string::npos)
        args.emplace_back(call.substr(comma + 1));
    m_vm->callHandler(owner, name, args);
}

void ScriptBridge::textInput(uint32_t codepoint)
{
    // Typing goes to the focused input field; a change calls its onChanged.
    auto* et = dynamic_cast<EditText*>(m_focus->focused());
    if (!et || !et->field().input || codepoint < 0x20 || codepoint == 0x7F)
        return;
    if (et->field().typeChar(char32_t(codepoint)))
        textEdited(*et);
}

void ScriptBridge::textEdited(EditText& field)
{
    ClipObject* o = objectFor(field);
    Value arg(o);
    m_vm->callHandler(o, "onChanged", std::span<const Value>(&arg, 1));
}

void ScriptBridge::inputEvent(ClipEventKind kind, uint16_t keyCode, uint32_t)
{

    const char* object = nullptr;
    const char* message = nullptr;
    switch (kind) {
    case ClipEventKind::MouseMove: object = "Mouse", message = "onMouseMove"; break;
    case ClipEventKind::MouseDown: object = "Mouse", message = "onMouseDown"; break;
    case ClipEventKind::MouseUp: object = "Mouse", message = "onMouseUp"; break;
    case ClipEventKind::KeyDown: object = "Key", message = "onKeyDown"; break;
    case ClipEventKind::KeyUp: object = "Key", message = "onKeyUp"; break;
    default: return;
    }
    if (kind == ClipEventKind::MouseMove)
        m_focus->pointerMoved();
    // The focused object hears of its keys first.
    if ((kind == ClipEventKind::KeyDown || kind == ClipEventKind::KeyUp) && m_focus->keysReachFocus())
        if (DisplayObject* f = m_focus->focused(); f && f->kind() != DisplayKind::EditText)
            m_vm->callHandler(objectFor(*f), message);
    bool heard = false;
    m_vm->forEachRealm([&] {
        Object* target = m_vm->get(m_vm->global(), object).asObject();
        if (!target)
            return;
        heard = true;
        Value name(message);
        m_vm->callHandler(target, "broadcastMessage", std::span<const Value>(&name, 1));
    });
    if (!heard)
        return;
    // A press moves the focus once the listeners heard of it, before the
    // button or clip under the pointer gets its press.
    if (kind == ClipEventKind::MouseDown)
        m_focus->mouseDown(m_player.input().position(), m_player.input().topInteractive(m_player.input().position()));
    // Tab moves the focus once the key's listeners heard of it.
    // Space and Enter click the focused button or clip while its focus shows
    // as a rectangle, unless a button's key-press condition took the key.
    bool clickKey = keyCode == input::KeyCode::Space || keyCode == input::KeyCode::Enter;
    if (kind == ClipEventKind::KeyDown && clickKey && !m_player.input().keyTakenByButton() && m_focus->keysReachFocus())
        if (DisplayObject* f = m_focus->focused(); f && f->kind() != DisplayKind::EditText) {
            bool rect = objectFor(*f)->focusRect.value_or(m_focus->showFocusRect());
            if (m_vm->swfVersion() < 6 || !f->parent())
                rect = m_focus->showFocusRect();
            if (rect)
                m_player.input().focusClick(*f);
        }
    if (kind == ClipEventKind::KeyDown && keyCode == input::KeyCode::Tab && !m_player.input().keyTakenByButton())
        m_focus->tab(m_player.input().keyIsDown(input::KeyCode::Shift));
}

} // namespace rt::avm1
