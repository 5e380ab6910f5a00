#include "runtime/Button.h"

#include "runtime/MovieClip.h"
#include "runtime/Player.h"

namespace rt {

namespace {

const std::vector<swf::ButtonRecord>& noRecords()
{
    static const std::vector<swf::ButtonRecord> none;
    return none;
}

uint8_t stateFlag(ButtonStateKind s)
{
    switch (s) {
    case ButtonStateKind::Up:
        return swf::ButtonState::Up;
    case ButtonStateKind::Over:
        return swf::ButtonState::Over;
    case ButtonStateKind::Down:
        return swf::ButtonState::Down;
    }
    return swf::ButtonState::Up;
}

} // namespace

Button::Button(std::shared_ptr<const MovieLibrary> library, const Character* character)
    : DisplayObject(DisplayKind::Button, std::move(library), character)
{
}

Button::~Button() { releaseChildren(); }

void Button::releaseChildren() const
{
    // The pointer no longer rests on what goes (a button inside among it).
    Player* owner = m_children.empty() ? nullptr : player();
    for (auto& [depth, child] : m_children) {
        if (owner)
            owner->objectLeftButton(*child);
        child->setHolder(nullptr);
        child->markRemoved();
    }
    m_children.clear();
}

const std::map<int32_t, std::shared_ptr<DisplayObject>>& Button::stateChildren() const
{
    if (!m_built)
        build();
    return m_children;
}

const std::vector<swf::ButtonRecord>& Button::records() const
{
    if (auto* b = m_character->as<swf::DefineButton>())
        return b->characters;
    if (auto* b2 = m_character->as<swf::DefineButton2>())
        return b2->characters;
    return noRecords();
}

void Button::setState(ButtonStateKind s)
{
    if (m_built && s == m_state)
        return;
    m_state = s;
    build();
}

void Button::build() const
{
    m_built = true;
    releaseChildren();
    int childNesting = nesting() + 1;
    if (childNesting > kMaxNesting)
        return;
    Player* owner = player();
    ButtonStateKind s = m_state;
    uint8_t flag = stateFlag(s);
    for (const swf::ButtonRecord& r : records()) {
        if (!(r.states & flag))
            continue;
        const Character* c = m_library->character(r.characterId);
        // Clips play while their state is shown; a button inside takes the
        // pointer where it lies over this one.
        if (!c)
            continue;
        if (owner && !owner->allowNewObject())
            return;
        auto obj = createDisplayObject(m_library, c, owner);
        if (!obj)
            continue;
        if (auto* clip = obj->asClip()) {
            clip->setDetached(true);
            clip->setRunsScriptsDetached(true);
        }
        obj->setBaseNesting(childNesting);
        obj->setTimelineTransform(toMatrix(r.matrix));
        obj->setColorTransform(toColorTransform(r.cxform));
        obj->setBlendMode(r.blendMode);
        obj->setHolder(const_cast<Button*>(this));
        bool scriptable = obj->kind() == DisplayKind::MovieClip || obj->kind() == DisplayKind::Button || obj->kind() == DisplayKind::EditText;
        if (scriptable && owner)
            obj->setName(owner->nextInstanceName());
        m_children[r.placeDepth] = obj;
        if (auto* clip = obj->asClip())
            clip->enterFirstFrame();
    }
}

namespace {

// A detached clip and the clips below it, one frame on. The children are
// taken before the clip moves, so ones it places now start next frame.
void advanceDetached(MovieClip& clip, int depth)
{
    if (depth > kMaxNesting)
        return;
    std::vector<std::shared_ptr<DisplayObject>> kids;
    for (const auto& [d, child] : clip.children())
        if (child->isClip())
            kids.push_back(child);
    clip.advance();
    for (const auto& k : kids)
        if (!k->isRemoved())
            advanceDetached(*k->asClip(), depth + 1);
}

} // namespace

void Button::advanceStateClips()
{
    if (!m_built)
        return; // nothing shown yet: the clips start at their first frame
    std::vector<std::shared_ptr<DisplayObject>> shown;
    for (const auto& [d, child] : m_children)
        if (child->isClip())
            shown.push_back(child);
    for (const auto& c : shown)
        advanceDetached(*c->asClip(), 0);
}

gfx::Rect Button::localBounds() const
{
    return boundsUnder(gfx::Matrix());
}

gfx::Rect Button::boundsUnder(const gfx::Matrix& m) const
{
    gfx::Rect r;
    for (auto& [depth, child] : stateChildren()) {
        gfx::Rect b = child->boundsUnder(m * child->matrix());
        if (!b.isEmpty())
            r = r.united(b);
    }
    return r;
}

bool Button::hitTestLocal(gfx::Point p) const
{
    // The hit-test state's records decide where the button counts.
    if (!m_hitBuilt) {
        m_hitBuilt = true;
        int childNesting = nesting() + 1;
        Player* owner = player();
        for (const swf::ButtonRecord& r : records()) {
            if (!(r.states & swf::ButtonState::HitTest) || childNesting > kMaxNesting)
                continue;
            const Character* c = m_library->character(r.characterId);
            if (!c || (owner && !owner->allowNewObject()))
                continue;
            auto obj = createDisplayObject(m_library, c, owner);
            if (!obj)
                continue;
            if (auto* clip = obj->asClip())
                clip->setDetached(true);
            obj->setBaseNesting(childNesting);
            obj->setTimelineTransform(toMatrix(r.matrix));
            if (auto* clip = obj->asClip())
                clip->enterFirstFrame();
            m_hitArea.push_back(std::move(obj));
        }
    }
    for (const auto& obj : m_hitArea) {
        auto inv = obj->matrix().inverted();
        if (inv && obj->hitTestLocal(inv->map(p)))
            return true;
    }
    return false;
}

} // namespace rt
