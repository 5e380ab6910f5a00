#include "runtime/avm1/ScriptBridge.h"
#include "runtime/LocalFiles.h"

#include "runtime/Button.h"
#include "runtime/EditText.h"
#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/TextFieldBinding.h"

#include <algorithm>
#include <cstdio>

namespace rt::avm1 {

ScriptBridge::ScriptBridge(Player& player, int swfVersion) : m_player(player)
{
    singlePrecisionBounds = swfVersion >= 8;
    m_focus = std::make_unique<FocusControl>(*this);
    m_vm = std::make_unique<Vm>(*this, std::max(1, swfVersion));
    m_vm->setBridge(this);
    m_loader = std::make_unique<Loader>(*this);
    m_player.setScriptHooks(this);
}

ScriptBridge::~ScriptBridge()
{
    if (m_playerAlive && m_player.scriptHooks() == this)
        m_player.setScriptHooks(nullptr);
}

ClipObject* ScriptBridge::objectFor(DisplayObject& d)
{
    if (auto* link = dynamic_cast<ClipLink*>(d.scriptLink.get()); link && link->object)
        return link->object;
    // Shapes, static texts and bitmaps are not scriptable: they stand for their clip.
    bool scriptable = d.kind() == DisplayKind::MovieClip || d.kind() == DisplayKind::Button || d.kind() == DisplayKind::EditText
        || d.kind() == DisplayKind::Video;
    if (!scriptable && d.parent())
        return objectFor(*d.parent());
    // The prototypes are those of the clip's own movie's version.
    Vm::RealmScope realm(*m_vm, d.library() ? d.library()->swfVersion() : m_vm->swfVersion());
    Kind kind = Kind::Other;
    Object* proto = m_vm->objectProto;
    switch (d.kind()) {
    case DisplayKind::MovieClip: kind = Kind::Clip, proto = m_vm->movieClipProto; break;
    case DisplayKind::Button: kind = Kind::Button, proto = m_vm->buttonProto; break;
    case DisplayKind::EditText: kind = Kind::TextField, proto = m_vm->textFieldProto; break;
    case DisplayKind::Video:
        if (Object* video = m_vm->get(m_vm->global(), "Video").asObject())
            if (Object* p = m_vm->get(video, "prototype").asObject())
                proto = p;
        break;
    default: break;
    }
    auto* o = m_vm->alloc<ClipObject>(proto, m_vm->caseInsensitive(), d, kind);
    if (auto* et = dynamic_cast<EditText*>(&d))
        attachTextField(o, &et->field());
    o->refPath = d.targetPath(false);
    auto link = std::make_shared<ClipLink>();
    link->object = o;
    d.scriptLink = link;
    if (d.kind() == DisplayKind::EditText)
        initTextFieldObject(*m_vm, o);
    return o;
}

void ScriptBridge::onConstruct(MovieClip& clip, const std::string&)
{
    ClipObject* o = objectFor(clip);
    // The registered class is the prototype before the init object's
    // properties are copied, so its setters see them.
    bindRegisteredClass(clip, o);
    if (Object* init = m_pendingInit) {
        m_pendingInit = nullptr;
        init->forEachOwn([&](const Property& p) { m_vm->set(o, p.name, p.value); });
    }
    // An onConstruct method (MovieClip.prototype's, usually) hears of every
    // clip made from now on, at once; what it throws stops it alone.
    m_vm->callHandler(o, "onConstruct");
}

void ScriptBridge::bindRegisteredClass(MovieClip& clip, ClipObject* o)
{
    const std::string& exportName = clip.character() ? clip.character()->exportName : std::string();
    if (exportName.empty())
        return;
    Object* table = m_vm->classRegistry(clip.library()->swfVersion(), false);
    if (!table)
        return;
    Value ctor = m_vm->get(table, exportName);
    if (Object* f = ctor.asObject(); f && m_vm->isCallable(ctor)) {
        if (Object* p = m_vm->get(f, "prototype").asObject())
            o->setProto(p);
        o->putFlags("__constructor__", ctor, kDontEnum);
    }
}

void ScriptBridge::clipFirstFrame(MovieClip& clip, bool built)
{
    if (built) {
        // Clips a script made are constructed before the script goes on;
        // the timeline's wait for the next queued action.
        if (--m_firstFrameNesting == 0 && m_vm->running())
            runPendingConstructs();
        return;
    }
    ++m_firstFrameNesting;
    ClipObject* o = objectFor(clip);
    // A class registered for the symbol supplies the prototype now (the
    // symbol's #initclip has run by the time its first frame starts).
    bindRegisteredClass(clip, o);
    runClipActions(clip, o, ClipEventKind::Initialize, 0);
    m_pendingConstructs.push_back(clip.weak_from_this());
}

void ScriptBridge::runPendingConstructs()
{
    while (!m_pendingConstructs.empty()) {
        auto d = m_pendingConstructs.front().lock();
        m_pendingConstructs.pop_front();
        if (!d || d->isRemoved())
            continue;
        ClipObject* o = objectFor(*d);
        runClipActions(*d, o, ClipEventKind::Construct, 0);
        Property* p = o->findOwn("__constructor__");
        if (p && m_vm->isCallable(p->value) && !d->isRemoved())
            m_vm->callHandlerFunction(p->value, o);
    }
}

std::shared_ptr<Program> ScriptBridge::program(const ActionBlock& block, const MovieLibrary* movie)
{
    const uint8_t* key = block.bytes.data();
    auto it = m_programs.find(key);
    // The same address may hold other code once a loaded movie is gone and
    // another took its memory: the bytes themselves must match.
    if (it != m_programs.end() && std::equal(it->second->bytes.begin(), it->second->bytes.end(), block.bytes.begin(), block.bytes.end()))
        return it->second;
    auto p = std::make_shared<Program>();
    p->bytes.assign(block.bytes.begin(), block.bytes.end());
    p->swfVersion = block.swfVersion ? block.swfVersion : m_vm->swfVersion();
    p->owner = movie;
    m_programs[key] = p;
    return p;
}

void ScriptBridge::readScriptLimits()
{
    // The first movie's ScriptLimits tag bounds how deep calls may nest.
    MovieClip* root = m_player.level(0);
    const MovieLibrary* lib = root ? root->library().get() : nullptr;
    if (!lib || lib == m_limitsFrom)
        return;
    m_limitsFrom = lib;
    for (const swf::Tag& t : lib->movie().tags)
        if (const auto* limits = t.as<swf::ScriptLimits>()) {
            m_vm->setMaxDepth(limits->maxRecursionDepth);
            break;
        }
}

void ScriptBridge::runFrameActions(MovieClip& clip, const ActionBlock& block)
{
    readScriptLimits();
    runPendingConstructs();
    m_vm->runScript(program(block, clip.library().get()), objectFor(clip));
}

void ScriptBridge::runInitActions(MovieClip& root, uint16_t, const ActionBlock& block)
{
    readScriptLimits();
    m_vm->runScript(program(block, root.library().get()), objectFor(root));
}

namespace {

struct EventInfo {
    uint32_t flag;       // swf::ClipEvent bit
    const char* handler; // AS method, or nullptr
};

EventInfo eventInfo(ClipEventKind k)
{
    using namespace swf::ClipEvent;
    switch (k) {
    case ClipEventKind::Load: return {Load, "onLoad"};
    case ClipEventKind::EnterFrame: return {EnterFrame, "onEnterFrame"};
    case ClipEventKind::Unload: return {Unload, "onUnload"};
    case ClipEventKind::MouseMove: return {MouseMove, "onMouseMove"};
    case ClipEventKind::MouseDown: return {MouseDown, "onMouseDown"};
    case ClipEventKind::MouseUp: return {MouseUp, "onMouseUp"};
    case ClipEventKind::KeyDown: return {KeyDown, "onKeyDown"};
    case ClipEventKind::KeyUp: return {KeyUp, "onKeyUp"};
    case ClipEventKind::Data: return {Data, "onData"};
    case ClipEventKind::Initialize: return {Initialize, nullptr};
    case ClipEventKind::Construct: return {Construct, nullptr};
    case ClipEventKind::Press: return {Press, "onPress"};
    case ClipEventKind::Release: return {Release, "onRelease"};
    case ClipEventKind::ReleaseOutside: return {ReleaseOutside, "onReleaseOutside"};
    case ClipEventKind::RollOver: return {RollOver, "onRollOver"};
    case ClipEventKind::RollOut: return {RollOut, "onRollOut"};
    case ClipEventKind::DragOver: return {DragOver, "onDragOver"};
    case ClipEventKind::DragOut: return {DragOut, "onDragOut"};
    case ClipEventKind::KeyPress: return {KeyPress, nullptr};
    }
    return {0, nullptr};
}

} // namespace

void ScriptBridge::clipEvent(DisplayObject& object, ClipEventKind kind, uint8_t keyCode)
{
    ClipObject* o = objectFor(object);
    EventInfo info = eventInfo(kind);
    struct Unloading {
        ClipObject* o;
        bool was;
        ~Unloading() { o->unloading = was; }
    } unloading{o, o->unloading};
    if (kind == ClipEventKind::Unload)
        o->unloading = true;
    runPendingConstructs();
    // onClipEvent blocks of the PlaceObject first, then the method.
    runClipActions(object, o, kind, keyCode);
    // onKeyDown/onKeyUp methods are for the focused object only (inputEvent).
    bool keyEvent = kind == ClipEventKind::KeyDown || kind == ClipEventKind::KeyUp;
    if (info.handler && !keyEvent)
        m_vm->callHandler(o, info.handler);
}

void ScriptBridge::runClipActions(DisplayObject& object, ClipObject* o, ClipEventKind kind, uint8_t keyCode)
{
    EventInfo info = eventInfo(kind);
    const swf::ClipActions* ca = object.clipActions();
    if (!ca)
        return;
    // The player dispatches only the events the placement's summary of all
    // its records lists, whatever a record itself claims.
    if (!(ca->allEvents & info.flag))
        return;
    for (const auto& r : ca->records) {
        if (!(r.events & info.flag))
            continue;
        if (kind == ClipEventKind::KeyPress && r.keyCode != keyCode)
            continue;
        m_vm->runScript(program(ActionBlock{r.actions, object.library() ? object.library()->swfVersion() : uint8_t(0)}, object.library().get()), o, 0,
                        0xFFFFFFFF, kind == ClipEventKind::Unload);
    }
}

void ScriptBridge::buttonAction(Button& button, const ActionBlock& block)
{
    // A button inside another runs its actions on the button holding it.
    DisplayObject* parent = button.container();
    runPendingConstructs();
    if (parent)
        m_vm->runScript(program(block, button.library().get()), objectFor(*parent));
}

bool ScriptBridge::delaysRemoval(DisplayObject& object)
{
    MovieClip* clip = object.asClip();
    if (!clip)
        return false;
    if (const swf::ClipActions* ca = object.clipActions())
        for (const auto& r : ca->records)
            if (r.events & ca->allEvents & swf::ClipEvent::Unload)
                return true;
    if (auto* link = dynamic_cast<ClipLink*>(object.scriptLink.get()); link && link->object)
        if (m_vm->has(link->object, "onUnload"))
            return true;
    for (auto& [depth, child] : clip->children())
        if (delaysRemoval(*child))
            return true;
    return false;
}

void ScriptBridge::onRemove(DisplayObject&)
{
    // The script object notices by itself: its weak reference expires or the
    // object is marked removed.
}

void ScriptBridge::onTextFieldPlaced(EditText& field)
{
    if (!field.variableName.empty())
        bindTextField(*m_vm, field);
}

void ScriptBridge::trackBoundField(EditText& field)
{
    for (const auto& w : m_boundFields)
        if (w.lock().get() == &field)
            return;
    m_boundFields.push_back(field.weak_from_this());
}

void ScriptBridge::frameEnded(double)
{
    m_vm->clearCarriedStack();
    // Bound fields show their variable's value as the frame ends.
    std::erase_if(m_boundFields, [](const std::weak_ptr<DisplayObject>& w) {
        auto d = w.lock();
        return !d || d->isRemoved();
    });
    auto fields = m_boundFields;
    for (const auto& w : fields)
        if (auto d = w.lock())
            syncBoundField(*m_vm, static_cast<EditText&>(*d));
}

void ScriptBridge::setVariable(MovieClip& root, const std::string& name, const std::string& value)
{
    m_vm->set(objectFor(root), name, Value(value));
}

void ScriptBridge::setScriptQuality(int q)
{
    static const char* const names[] = {"Low", "Medium", "High", "Best"};
    scriptQuality = q;
    m_player.SetQuality2(names[q]);
}

void ScriptBridge::advanceTimers(double ms)
{
    // The timers of one frame, and what they queue, share one time budget.
    Vm::Slice slice(*m_vm);
    m_timeMs += ms;
    m_vm->clearCarriedStack();
    runPendingConstructs();
    m_loader->frameEnded();
    m_vm->finishLoads();
    // Timers faster than the frame rate catch up, with the actions they
    // queue run between their calls (bounded, so a 0 ms timer cannot hang).
    for (int round = 0; round < kMaxTimerRounds; ++round) {
        m_vm->runTimers(m_timeMs);
        m_player.runActionQueue();
        if (!m_vm->timerDue(m_timeMs))
            break;
    }
    deliverSoundEvents(*m_vm);
    m_player.runActionQueue();
}

void ScriptBridge::resetScriptObject(DisplayObject& d)
{
    ClipObject* o = objectFor(d);
    std::vector<std::string> names;
    o->forEachOwn([&](const Property& p) { names.push_back(p.name); });
    for (auto& n : names)
        o->removeOwn(n);
    o->watches.clear();
    Vm::RealmScope realm(*m_vm, d.library() ? d.library()->swfVersion() : m_vm->swfVersion());
    o->setProto(m_vm->movieClipProto);
}

void ScriptBridge::trace(const std::string& line)
{
    // Flash prints a carriage return as a line break.
    std::string s = line;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\r')
            s[i] = '\n';
    m_player.trace(s);
}

void ScriptBridge::warn(const std::string& message) { std::fprintf(stderr, "avm1: %s\n", message.c_str()); }

void ScriptBridge::fscommand(const std::string& command, const std::string& args)
{
    m_player.scriptGetUrl("FSCommand:" + command, args, "");
}

void ScriptBridge::getUrl(const std::string& url, const std::string& target, int method)
{
    m_player.scriptGetUrl(url, target, method == 1 ? "GET" : method == 2 ? "POST" : "");
}

} // namespace rt::avm1

namespace rt::avm1 {

base::Expected<std::vector<uint8_t>> ScriptBridge::loadFile(const std::string& url)
{
    auto path = pathInsideMovieFolder(url);
    if (!path)
        return base::unexpected(path.error());
    MovieClip* root = m_player.level(0);
    std::string base = root && root->library() ? root->library()->url() : std::string();
    size_t cut = base.find_last_of('/');
    std::string folder = cut == std::string::npos ? std::string() : base.substr(0, cut + 1);
    return m_player.host().loadFile(folder + *path);
}

} // namespace rt::avm1
