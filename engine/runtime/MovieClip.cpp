#include "runtime/MovieClip.h"

#include "runtime/Bitmap.h"
#include "runtime/Button.h"
#include "runtime/EditText.h"
#include "runtime/MorphShape.h"
#include "runtime/Player.h"
#include "runtime/Shape.h"
#include "runtime/ShapeConverter.h"
#include "runtime/StaticText.h"
#include "runtime/Video.h"

#include <algorithm>
#include <cctype>

namespace rt {

namespace {

const TimelineDef& emptyTimeline()
{
    static const TimelineDef t = [] {
        TimelineDef d;
        d.frames.emplace_back();
        d.scenes.push_back({"Scene 1", 0});
        return d;
    }();
    return t;
}

bool equalNoCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y)); });
}

// The largest depth scripts may remove a clip from (AS depth 2130690031).
constexpr int32_t kMaxScriptDepth = kTimelineDepthOffset + 2130690031;
// The largest depth scripts may put a clip at (AS depth 2130690044).
constexpr int32_t kMaxDepth = kTimelineDepthOffset + 2130690044;

} // namespace

std::shared_ptr<DisplayObject> createDisplayObject(const std::shared_ptr<const MovieLibrary>& library,
                                                   const Character* c, Player* player)
{
    if (!c)
        return nullptr;
    switch (c->kind) {
    case CharacterKind::Shape:
        return std::make_shared<Shape>(library, c);
    case CharacterKind::MorphShape:
        return std::make_shared<MorphShape>(library, c);
    case CharacterKind::Text:
        return std::make_shared<StaticText>(library, c);
    case CharacterKind::EditText:
        return std::make_shared<EditText>(library, c);
    case CharacterKind::Button:
        return std::make_shared<Button>(library, c);
    case CharacterKind::Bitmap:
        return std::make_shared<Bitmap>(library, c);
    case CharacterKind::Sprite:
        return std::make_shared<MovieClip>(library, c, player);
    case CharacterKind::Video:
        return std::make_shared<Video>(library, c);
    default:
        return nullptr; // fonts, sounds, binary data
    }
}

MovieClip::MovieClip(std::shared_ptr<const MovieLibrary> library, const Character* sprite, Player* player, bool empty)
    : DisplayObject(DisplayKind::MovieClip, std::move(library), sprite), m_player(player)
{
    if (empty)
        m_timeline = &emptyTimeline();
    else if (sprite && sprite->timeline)
        m_timeline = sprite->timeline.get();
    else
        m_timeline = &m_library->rootTimeline();
}

bool MovieClip::isScriptEmpty() const
{
    return m_timeline == &emptyTimeline();
}

MovieClip::~MovieClip()
{
    for (auto& [depth, child] : m_children)
        child->attachTo(nullptr, depth);
}

void MovieClip::stop()
{
    if (m_playing && m_player && m_player->soundHooks() && m_timeline->streamHead)
        m_player->soundHooks()->streamStop(instanceId());
    m_playing = false;
}

// --- timeline ---------------------------------------------------------------

void MovieClip::enterFirstFrame()
{
    if (m_detached) {
        runFrame(0, m_detachedScripts);
        return;
    }
    if (m_player && m_player->scriptHooks()) {
        auto self = std::static_pointer_cast<DisplayObject>(shared_from_this());
        ScriptHooks* hooks = m_player->scriptHooks();
        m_player->queueAction(self, [hooks, self] { hooks->clipEvent(*self, ClipEventKind::Load, 0); });
    }
    if (m_player && m_player->soundHooks()) {
        SoundHooks* sounds = m_player->soundHooks();
        MovieClip* p = parent() ? parent()->asClip() : nullptr;
        if (p)
            sounds->clipParent(instanceId(), p->instanceId());
        if (m_timeline->streamHead)
            sounds->streamHead(instanceId(), *m_timeline->streamHead);
    }
    auto keep = shared_from_this();
    if (m_player && m_player->scriptHooks())
        m_player->scriptHooks()->clipFirstFrame(*this, false);
    if (isRemoved())
        return;
    runFrame(0, true);
    if (m_player && m_player->scriptHooks())
        m_player->scriptHooks()->clipFirstFrame(*this, true);
}

void MovieClip::advance()
{
    if (isRemoved())
        return;
    m_retiredLibraries.clear();
    if (m_currentFrame < 0) {
        // Content that arrived by a load starts here, playing or not; a
        // load that failed brought no frame to start.
        if (m_library && m_library->stand() == MovieLibrary::Stand::FailedLoad)
            return;
        enterFirstFrame();
        return;
    }
    if (!m_playing)
        return;
    int total = totalFrames();
    int next = m_currentFrame + 1;
    if (next >= total && !m_timeline->loops)
        return; // a one-frame clip stays put; its frame does not run again
    if (next >= total) {
        if (isLevelRoot() && m_player && !m_player->Loop()) {
            m_playing = false;
            return;
        }
        rebuildTo(0);
        deliverFrameScripts(0);
        runNewClips();
        return;
    }
    runFrame(next, true);
}

void MovieClip::gotoFrame(int frame, bool andPlay)
{
    // A frame past the end shows the last frame without running its scripts.
    bool pastEnd = frame >= totalFrames();
    m_firstFramePlaced = false;
    frame = std::clamp(frame, 0, totalFrames() - 1);
    m_playing = andPlay;
    if (frame == m_currentFrame)
        return;
    if (m_player && m_player->soundHooks() && m_timeline->streamHead)
        m_player->soundHooks()->streamStop(instanceId());
    if (frame > m_currentFrame) {
        for (int f = m_currentFrame + 1; f <= frame; ++f)
            runFrame(f, f == frame && !pastEnd);
        return;
    }
    rebuildTo(frame);
    if (!pastEnd)
        deliverFrameScripts(frame);
    runNewClips();
}

bool MovieClip::gotoLabel(const std::string& label, bool andPlay)
{
    int f = m_timeline->frameOfLabel(label);
    if (f < 0)
        return false;
    gotoFrame(f, andPlay);
    return true;
}

bool MovieClip::gotoScene(const std::string& scene, int frameInScene, bool andPlay)
{
    int base = currentScene().firstFrame;
    if (!scene.empty()) {
        auto it = std::find_if(m_timeline->scenes.begin(), m_timeline->scenes.end(),
                               [&](const SceneDef& s) { return s.name == scene; });
        if (it == m_timeline->scenes.end())
            return false;
        base = it->firstFrame;
    }
    gotoFrame(base + frameInScene, andPlay);
    return true;
}

const std::string& MovieClip::currentLabel() const
{
    static const std::string none;
    for (int f = std::min(m_currentFrame, totalFrames() - 1); f >= 0; --f)
        if (!m_timeline->frames[f].label.empty())
            return m_timeline->frames[f].label;
    return none;
}

const SceneDef& MovieClip::currentScene() const
{
    const SceneDef* found = &m_timeline->scenes.front();
    for (const SceneDef& s : m_timeline->scenes)
        if (s.firstFrame <= m_currentFrame)
            found = &s;
    return *found;
}

void MovieClip::placeFirstFrame()
{
    if (m_currentFrame >= 0 || m_firstFramePlaced || totalFrames() == 0)
        return;
    // A runaway tree (a sprite that places itself) is laid out breadth
    // first instead, so it cannot spend the whole object budget of the step
    // before its parent's later children are made.
    if (m_player && m_player->objectsMadeInStep() > Player::kMaxNewObjectsPerStep / 4)
        return;
    m_firstFramePlaced = true;
    applyCommands(0);
}

void MovieClip::runFrame(int frame, bool runScripts)
{
    bool placed = frame == 0 && m_firstFramePlaced && m_currentFrame == 0;
    m_firstFramePlaced = false;
    if (placed || !runScripts || !m_player || m_detached) {
        if (!placed)
            applyCommands(frame);
        if (runScripts)
            deliverFrameScripts(frame);
        runNewClips();
        return;
    }
    // Init actions first, wherever they stand in the frame; then the
    // frame's tags in their order: a clip placed between two DoAction blocks
    // runs its first frame (queues its actions) between them.
    m_currentFrame = frame;
    const FrameDef& f = m_timeline->frames[frame];
    for (const InitActionRef& ia : f.initActions)
        runInitAction(ia);
    runImports(f);
    size_t nextAction = 0;
    for (size_t i = 0;; ++i) {
        while (nextAction < f.actions.size()
               && (nextAction >= f.actionCommandsBefore.size() || f.actionCommandsBefore[nextAction] <= i))
            queueFrameAction(*f.actions[nextAction++]);
        if (i >= f.commands.size() || isRemoved() || m_currentFrame != frame)
            break;
        applyCommand(f.commands[i], frame);
        // A runaway tree (a sprite that places itself) goes breadth first,
        // as placeFirstFrame lays it out, so the parent's later children
        // are still made.
        if (m_player->objectsMadeInStep() <= Player::kMaxNewObjectsPerStep / 4)
            runNewClips();
    }
    runNewClips();
    deliverFrameSounds(frame);
}

void MovieClip::applyCommand(const DisplayCommand& cmd, int frame)
{
    if (auto* p = std::get_if<PlaceCommand>(&cmd))
        applyPlace(*p, frame);
    else if (auto* r = std::get_if<RemoveCommand>(&cmd)) {
        // The timeline removes what stands at the depth, also a clip
        // that a script swapped there.
        if (childAtDepth(r->depth))
            removeChildAt(r->depth, true);
    }
}

void MovieClip::applyCommands(int frame)
{
    m_currentFrame = frame;
    const FrameDef& f = m_timeline->frames[frame];
    for (const DisplayCommand& cmd : f.commands)
        applyCommand(cmd, frame);
}

void MovieClip::runInitAction(const InitActionRef& ia)
{
    ScriptHooks* hooks = m_player ? m_player->scriptHooks() : nullptr;
    if (!hooks || !m_player->markInitActionsDone(m_library.get(), ia.spriteId))
        return;
    // Init actions run on the clip their movie was loaded into.
    MovieClip* r = this;
    while (r->parent() && r->parent()->library() == m_library)
        r = r->parent();
    hooks->runInitActions(*r, ia.spriteId, ActionBlock{*ia.actions, m_library->swfVersion()});
}

void MovieClip::runImports(const FrameDef& f)
{
    ScriptHooks* hooks = m_player ? m_player->scriptHooks() : nullptr;
    if (!hooks || f.imports.empty())
        return;
    MovieClip* r = this;
    while (r->parent() && r->parent()->library() == m_library)
        r = r->parent();
    // Every DoInitAction of the imported movie runs, whether or not its
    // sprite is among the names imported, on the clip of the importer.
    for (const std::string* url : f.imports) {
        std::shared_ptr<const MovieLibrary> lib = m_player->importedLibrary(*url, *m_library);
        if (!lib || lib.get() == m_library.get())
            continue;
        for (const FrameDef& frame : lib->rootTimeline().frames)
            for (const InitActionRef& ia : frame.initActions)
                if (m_player->markInitActionsDone(lib.get(), ia.spriteId))
                    hooks->runInitActions(*r, ia.spriteId, ActionBlock{*ia.actions, lib->swfVersion()});
    }
}

void MovieClip::queueFrameAction(std::span<const uint8_t> actions)
{
    ScriptHooks* hooks = m_player ? m_player->scriptHooks() : nullptr;
    if (!hooks)
        return;
    auto self = std::static_pointer_cast<DisplayObject>(shared_from_this());
    ActionBlock block{actions, m_library->swfVersion()};
    m_player->queueAction(self, [hooks, self, block] { hooks->runFrameActions(*self->asClip(), block); });
}

void MovieClip::deliverFrameScripts(int frame)
{
    if (!m_player || (m_detached && !m_detachedScripts))
        return;
    const FrameDef& f = m_timeline->frames[frame];
    for (const InitActionRef& ia : f.initActions)
        runInitAction(ia);
    runImports(f);
    for (const auto* a : f.actions)
        queueFrameAction(*a);
    deliverFrameSounds(frame);
}

void MovieClip::deliverFrameSounds(int frame)
{
    if (!m_player || m_detached)
        return;
    const FrameDef& f = m_timeline->frames[frame];
    if (SoundHooks* sounds = m_player->soundHooks()) {
        for (const swf::StartSound* s : f.sounds)
            sounds->startSound(m_library.get(), instanceId(), *s);
        for (const swf::StartSound2* s : f.sounds2) {
            // StartSound2 names its sound by class (export) name.
            const Character* c = m_library->exported(s->soundClassName);
            if (c && c->kind == CharacterKind::Sound) {
                swf::StartSound resolved;
                resolved.soundId = c->id;
                resolved.info = s->info;
                sounds->startSound(m_library.get(), instanceId(), resolved);
            }
        }
        if (f.streamBlock)
            sounds->streamBlock(instanceId(), frame, *f.streamBlock);
    }
}

void MovieClip::runNewClips()
{
    // A clip created by this frame runs its first frame now, after its
    // parent's frame; its own new children follow it the same way.
    std::vector<std::shared_ptr<MovieClip>> fresh;
    fresh.swap(m_newClips);
    for (auto& clip : fresh)
        if (!clip->isRemoved() && clip->parent() == this)
            clip->enterFirstFrame();
    // New buttons show their first state now, so the clips in it run their
    // first frame after this one, as children do.
    if (m_detached || !m_player || !m_player->scriptHooks())
        return;
    std::vector<std::shared_ptr<DisplayObject>> buttons;
    for (const auto& [depth, child] : m_children)
        if (child->kind() == DisplayKind::Button)
            buttons.push_back(child);
    for (const auto& b : buttons)
        if (!b->isRemoved())
            static_cast<Button&>(*b).stateChildren();
}

std::shared_ptr<DisplayObject> MovieClip::instantiate(const Character* c)
{
    auto obj = createDisplayObject(m_library, c, m_player);
    return obj;
}

void MovieClip::insertChild(int32_t depth, std::shared_ptr<DisplayObject> child)
{
    // Bounded trees: too deep, or too many objects made in one go (a sprite
    // that places itself twice doubles with every level).
    if (nesting() + 1 > kMaxNesting || (m_player && !m_player->allowNewObject()))
        return;
    if (m_children.count(depth))
        removeChildAt(depth);
    child->attachTo(this, depth);
    m_children[depth] = child;
    if (m_detached) {
        if (auto clip = std::dynamic_pointer_cast<MovieClip>(child)) {
            clip->setDetached(true);
            clip->setRunsScriptsDetached(m_detachedScripts);
            m_newClips.push_back(clip);
        }
        return;
    }
    if (m_player)
        m_player->registerObject(child);
    if (child->kind() == DisplayKind::EditText && m_player && m_player->scriptHooks())
        m_player->scriptHooks()->onTextFieldPlaced(static_cast<EditText&>(*child));
    if (auto clip = std::dynamic_pointer_cast<MovieClip>(child)) {
        // A new clip's first frame is laid out at once (its children exist
        // and take their default names before later siblings do); its
        // scripts wait for runNewClips.
        clip->placeFirstFrame();
        if (m_player && m_player->scriptHooks())
            m_player->scriptHooks()->onConstruct(*clip, clip->character() ? clip->character()->exportName : std::string());
        m_newClips.push_back(clip);
    }
}

void MovieClip::nameByDefault(DisplayObject& o)
{
    // Unnamed clips, buttons and text fields of the timeline are named
    // "instanceN" when they are made; shapes get no name.
    bool scriptable = o.kind() == DisplayKind::MovieClip || o.kind() == DisplayKind::Button || o.kind() == DisplayKind::EditText;
    if (scriptable && o.name().empty() && m_player)
        o.setName(m_player->nextInstanceName());
}

void MovieClip::applyState(DisplayObject& o, const PlacedState& s)
{
    if (!o.transformLockedByScript()) {
        o.setTimelineTransform(s.matrix);
        o.setColorTransform(s.cxform);
    }
    o.setRatio(s.ratio);
    if (!s.name.empty())
        o.setName(s.name);
    o.setClipDepth(s.clipDepth);
    o.setBlendMode(s.blendMode);
    if (s.filters) {
        std::vector<gfx::Filter> f;
        for (const swf::Filter& x : *s.filters)
            f.push_back(toFilter(x));
        o.setFilters(std::move(f));
    }
    if (s.hasVisible)
        o.setVisible(s.visible);
}

void MovieClip::applyPlace(const PlaceCommand& c, int frame)
{
    DisplayObject* existing = childAtDepth(c.depth);
    auto fill = [&](DisplayObject& o) {
        if (c.matrix && !o.transformLockedByScript())
            o.setTimelineTransform(toMatrix(*c.matrix));
        if (c.cxform && !o.transformLockedByScript())
            o.setColorTransform(toColorTransform(*c.cxform));
        if (c.ratio)
            o.setRatio(*c.ratio);
        if (c.name)
            o.setName(*c.name);
        if (c.clipDepth)
            o.setClipDepth(*c.clipDepth);
        if (c.blendMode)
            o.setBlendMode(*c.blendMode);
        if (c.filters) {
            std::vector<gfx::Filter> f;
            for (const swf::Filter& x : *c.filters)
                f.push_back(toFilter(x));
            o.setFilters(std::move(f));
        }
        if (c.visible)
            o.setVisible(*c.visible);
        if (c.clipActions)
            o.setClipActions(c.clipActions);
    };

    if (!existing || !c.move) {
        // A new object. A plain place at a depth that is taken is ignored,
        // with the warning Flash's player prints.
        if (existing && c.characterId && m_player)
            m_player->host().trace("Warning: Failed to place object at depth " + std::to_string(c.depth) + ".");
        if (existing || !c.characterId)
            return;
        auto obj = instantiate(m_library->character(c.characterId));
        if (!obj)
            return;
        obj->setPlacedFrame(frame);
        fill(*obj);
        nameByDefault(*obj);
        insertChild(c.depth, std::move(obj));
        return;
    }
    if (c.characterId && c.characterId != existing->characterId()) {
        // Replace: the new character takes the old one's place and
        // transform; clips are not replaced (their state would be lost).
        const Character* ch = m_library->character(c.characterId);
        if (ch && !existing->isClip() && ch->kind != CharacterKind::Sprite) {
            auto obj = instantiate(ch);
            if (obj) {
                obj->setTimelineTransform(existing->matrix());
                obj->setColorTransform(existing->colorTransform());
                obj->setName(existing->name());
                obj->setClipDepth(existing->clipDepth());
                obj->setRatio(existing->ratio());
                obj->setPlacedFrame(existing->placedFrame());
                fill(*obj);
                // Replacing keeps the depth slot: swap without unload events.
                obj->attachTo(this, c.depth);
                existing->markRemoved();
                existing->attachTo(nullptr, c.depth);
                m_children[c.depth] = obj;
                if (m_player)
                    m_player->registerObject(obj);
                return;
            }
        }
    }
    // A clip that a script moved to another depth (or made) no longer
    // follows the timeline's moves.
    if (!existing->isTimelineObject())
        return;
    fill(*existing);
}

void MovieClip::rebuildTo(int target)
{
    // 1. Work out what the timeline has at each depth at the target frame.
    std::map<int32_t, PlacedState> want;
    for (int f = 0; f <= target; ++f) {
        for (const DisplayCommand& cmd : m_timeline->frames[f].commands) {
            if (auto* r = std::get_if<RemoveCommand>(&cmd)) {
                want.erase(r->depth);
                continue;
            }
            const PlaceCommand& c = std::get<PlaceCommand>(cmd);
            auto it = want.find(c.depth);
            if (it == want.end() || !c.move) {
                if (it != want.end() || !c.characterId)
                    continue;
                it = want.emplace(c.depth, PlacedState{}).first;
                it->second.characterId = c.characterId;
                it->second.placedFrame = f;
            } else if (c.characterId && c.characterId != it->second.characterId) {
                const Character* ch = m_library->character(c.characterId);
                const Character* old = m_library->character(it->second.characterId);
                bool clipInvolved = (ch && ch->kind == CharacterKind::Sprite) || (old && old->kind == CharacterKind::Sprite);
                if (!clipInvolved)
                    it->second.characterId = c.characterId;
            }
            PlacedState& s = it->second;
            if (c.matrix)
                s.matrix = toMatrix(*c.matrix);
            if (c.cxform)
                s.cxform = toColorTransform(*c.cxform);
            if (c.ratio)
                s.ratio = *c.ratio;
            if (c.name)
                s.name = *c.name;
            if (c.clipDepth)
                s.clipDepth = *c.clipDepth;
            if (c.blendMode)
                s.blendMode = *c.blendMode;
            if (c.filters)
                s.filters = c.filters;
            if (c.visible) {
                s.hasVisible = true;
                s.visible = *c.visible;
            }
            if (c.clipActions)
                s.clipActions = c.clipActions;
        }
    }
    m_currentFrame = target;

    // 2. Timeline objects that the target frame does not have, or has from
    // another PlaceObject, go; those it has stay and take its values.
    // Script clips at the timeline's depths (AS depths below 0) go as well.
    std::vector<int32_t> gone;
    for (auto& [depth, child] : m_children) {
        if (!child->isTimelineObject() && depth >= kTimelineDepthOffset)
            continue;
        auto it = want.find(depth);
        if (it == want.end() || it->second.characterId != child->characterId()
            || it->second.placedFrame != child->placedFrame()) {
            gone.push_back(depth);
            continue;
        }
        applyState(*child, it->second);
        want.erase(it);
    }
    for (int32_t d : gone)
        removeChildAt(d);

    // 3. The rest is created anew, lowest depth first.
    for (auto& [depth, s] : want) {
        if (m_children.count(depth))
            continue; // a script object holds the depth
        auto obj = instantiate(m_library->character(s.characterId));
        if (!obj)
            continue;
        obj->setPlacedFrame(s.placedFrame);
        applyState(*obj, s);
        if (s.clipActions)
            obj->setClipActions(s.clipActions);
        nameByDefault(*obj);
        insertChild(depth, std::move(obj));
    }
}

// --- children ---------------------------------------------------------------

DisplayObject* MovieClip::childAtDepth(int32_t depth) const
{
    auto it = m_children.find(depth);
    return it == m_children.end() ? nullptr : it->second.get();
}

DisplayObject* MovieClip::childByName(const std::string& name, bool caseSensitive) const
{
    for (auto& [depth, child] : m_children)
        if (caseSensitive ? child->name() == name : equalNoCase(child->name(), name))
            return child.get();
    return nullptr;
}

bool MovieClip::swapDepths(DisplayObject& child, int32_t depth)
{
    if (child.parent() != this || depth < 0 || depth > kMaxDepth)
        return false;
    int32_t from = child.depth();
    if (from == depth)
        return true;
    auto mine = m_children[from];
    auto other = m_children.find(depth);
    if (other != m_children.end()) {
        auto o = other->second;
        o->attachTo(this, from);
        o->setPlacedFrame(-1); // the timeline no longer owns what scripts moved
        m_children[from] = o;
    } else {
        m_children.erase(from);
    }
    mine->attachTo(this, depth);
    mine->setPlacedFrame(-1);
    m_children[depth] = mine;
    return true;
}

int32_t MovieClip::nextHighestDepth() const
{
    int32_t d = kTimelineDepthOffset;
    if (!m_children.empty())
        d = std::max(d, m_children.rbegin()->first + 1);
    return d;
}

MovieClip* MovieClip::createEmptyClip(const std::string& name, int32_t depth)
{
    if (depth < 0 || depth > kMaxDepth)
        return nullptr;
    auto clip = std::make_shared<MovieClip>(m_library, nullptr, m_player, true);
    clip->setName(name);
    MovieClip* raw = clip.get();
    insertChild(depth, clip);
    runNewClips();
    return raw;
}

DisplayObject* MovieClip::attach(const std::string& exportName, const std::string& newName, int32_t depth)
{
    if (depth < 0 || depth > kMaxDepth)
        return nullptr;
    const Character* c = m_library->exported(exportName);
    auto obj = instantiate(c);
    if (!obj)
        return nullptr;
    obj->setName(newName);
    DisplayObject* raw = obj.get();
    insertChild(depth, std::move(obj));
    runNewClips();
    return raw;
}

EditText* MovieClip::createTextField(const std::string& name, int32_t depth, double x, double y, double width, double height)
{
    if (depth < 0 || depth > kMaxDepth)
        return nullptr;
    auto field = std::make_shared<EditText>(m_library, 0.0, 0.0, width * 20.0, height * 20.0);
    field->setName(name);
    field->setTimelineTransform(gfx::Matrix::translate(x * 20.0, y * 20.0));
    EditText* raw = field.get();
    insertChild(depth, std::move(field));
    return raw->parent() == this ? raw : nullptr;
}

Bitmap* MovieClip::attachBitmap(std::shared_ptr<ScriptBitmap> pixels, int32_t depth, bool smoothing)
{
    if (!pixels || depth < 0 || depth > kMaxDepth)
        return nullptr;
    auto bitmap = std::make_shared<Bitmap>(m_library, std::move(pixels));
    bitmap->smoothing = smoothing;
    Bitmap* raw = bitmap.get();
    insertChild(depth, std::move(bitmap));
    return raw->parent() == this ? raw : nullptr;
}

EditText* MovieClip::duplicateField(const EditText& source, const std::string& name, int32_t depth)
{
    if (depth < 0 || depth > kMaxScriptDepth || source.parent() != this)
        return nullptr;
    std::shared_ptr<EditText> field = source.freshCopy();
    field->setName(name);
    EditText* raw = field.get();
    insertChild(depth, std::move(field));
    return raw->parent() == this ? raw : nullptr;
}

MovieClip* MovieClip::duplicate(const std::string& newName, int32_t depth)
{
    MovieClip* p = parent() ? parent()->asClip() : nullptr;
    if (!p || depth < 0 || depth > kMaxDepth)
        return nullptr;
    std::shared_ptr<MovieClip> copy;
    if (character())
        copy = std::make_shared<MovieClip>(m_library, character(), m_player);
    else
        copy = std::make_shared<MovieClip>(m_library, nullptr, m_player, true);
    copy->setName(newName);
    copy->setTimelineTransform(matrix());
    copy->setColorTransform(colorTransform());
    copy->setClipActions(clipActions());
    copy->setVisible(visible());
    if (m_drawing)
        copy->m_drawing = std::make_unique<Drawing>(*m_drawing);
    MovieClip* raw = copy.get();
    p->insertChild(depth, copy);
    p->runNewClips();
    return raw;
}

bool MovieClip::removeChildByScript(DisplayObject& child)
{
    if (child.parent() != this || child.depth() < kTimelineDepthOffset || child.depth() > kMaxScriptDepth)
        return false;
    removeChildAt(child.depth(), true);
    return true;
}

void MovieClip::removeChildAt(int32_t depth, bool mayDelay)
{
    auto it = m_children.find(depth);
    if (it == m_children.end())
        return;
    auto child = it->second;
    // A clip with unload handlers (its own or its children's) leaves in two
    // steps: it moves to depth -depth - 1 and unloads now, and goes for good
    // as the next frame begins; until then scripts still find it.
    int32_t parked = -depth - 1;
    ScriptHooks* hooks = m_player ? m_player->scriptHooks() : nullptr;
    if (mayDelay && hooks && !m_detached && child->isClip() && !m_children.count(parked)
        && hooks->delaysRemoval(*child)) {
        m_children.erase(it);
        child->attachTo(this, parked);
        child->setPlacedFrame(-1);
        m_children[parked] = child;
        m_player->removeLater(*child);
        return;
    }
    m_children.erase(it);
    child->markRemoved();
    if (m_player && !m_detached)
        m_player->objectRemoved(*child); // detaches it once its unload ran
    else
        child->attachTo(nullptr, depth);
}

void MovieClip::clearChildren()
{
    while (!m_children.empty())
        removeChildAt(m_children.begin()->first);
}

void MovieClip::replaceContent(std::shared_ptr<const MovieLibrary> library)
{
    if (m_player && m_player->soundHooks() && m_timeline->streamHead)
        m_player->soundHooks()->streamStop(instanceId());
    clearChildren();
    if (m_player && m_library != library) {
        m_player->contentUnloaded(*this);
        m_player->registerSounds(*library);
    }
    m_retiredLibraries.push_back(std::move(m_library));
    m_library = std::move(library);
    m_character = nullptr;
    m_timeline = &m_library->rootTimeline();
    m_currentFrame = -1;
    m_playing = true;
    m_initActionsDone.clear();
    m_newClips.clear();
    if (m_player)
        m_player->moveToNewest(*this);
}

Drawing& MovieClip::drawing()
{
    if (!m_drawing)
        m_drawing = std::make_unique<Drawing>();
    return *m_drawing;
}

gfx::Rect MovieClip::localBounds() const
{
    return boundsUnder(gfx::Matrix());
}

gfx::Rect MovieClip::boundsUnder(const gfx::Matrix& m) const
{
    gfx::Rect r;
    if (m_drawing && !m_drawing->isEmpty())
        r = m_drawing->shape()->bounds().mapped(m);
    for (auto& [depth, child] : m_children) {
        gfx::Rect b = child->boundsUnder(m * child->matrix());
        if (!b.isEmpty())
            r = r.united(b);
    }
    return r;
}

bool MovieClip::maskAllows(int32_t depth, gfx::Point p) const
{
    // The first mask below the depth whose range reaches it decides, as in
    // drawing (the masked range begins after the mask's own depth).
    for (auto& [d, child] : m_children) {
        if (d >= depth)
            break;
        if (child->clipDepth() <= 0 || child->clipDepth() < depth)
            continue;
        auto inv = child->matrix().inverted();
        return inv && child->hitTestLocal(inv->map(p));
    }
    return true;
}

bool MovieClip::hitTestLocal(gfx::Point p) const
{
    if (m_drawing && !m_drawing->isEmpty() && shapeContains(*m_drawing->shape(), p, halfStagePixel()))
        return true;
    for (auto& [depth, child] : m_children) {
        if (!child->visible() || child->clipDepth() > 0 || !maskAllows(depth, p))
            continue;
        auto inv = child->matrix().inverted();
        if (inv && child->hitTestLocal(inv->map(p)))
            return true;
    }
    return false;
}

} // namespace rt
