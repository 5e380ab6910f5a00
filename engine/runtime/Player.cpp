#include "runtime/Player.h"
#include "runtime/LocalFiles.h"

#include "runtime/Button.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace rt {

namespace {

// How many queued actions one drain may run before it gives up: a script that
// queues work forever must not hang the player.
constexpr size_t kMaxQueuedActionsPerDrain = 200000;
// At most this many frames catch up in one tick.
constexpr int kMaxFramesPerTick = 4;

std::string lowerAscii(std::string s)
{
    for (auto& c : s)
        c = char(std::tolower(uint8_t(c)));
    return s;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = char(std::tolower(uint8_t(c)));
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string urlDecode(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string folderOf(const std::string& path)
{
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

std::vector<std::pair<std::string, std::string>> parseQueryString(const std::string& query)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        std::string part = query.substr(start, end - start);
        if (!part.empty()) {
            size_t eq = part.find('=');
            if (eq == std::string::npos)
                pairs.emplace_back(urlDecode(part), std::string());
            else
                pairs.emplace_back(urlDecode(part.substr(0, eq)), urlDecode(part.substr(eq + 1)));
        }
        start = end + 1;
    }
    return pairs;
}

Player::Player(Host& host) : m_host(host) {}

Player::~Player()
{
    // Children first, without script: the hooks may already be gone.
    m_scripts = nullptr;
    m_sounds = nullptr;
    m_queue.clear();
    m_removeLater.clear();
    m_leaving.clear();
    m_levels.clear();
}

void Player::setScriptHooks(ScriptHooks* hooks)
{
    m_scripts = hooks;
    MovieClip* root = level(0);
    if (!m_scripts || !root)
        return;
    auto pending = std::move(m_pendingVariables);
    m_pendingVariables.clear();
    for (auto& [name, value] : pending)
        m_scripts->setVariable(*root, name, value);
    runActionQueue();
}

void Player::keepVariable(const std::string& name, const std::string& value)
{
    // The latest value of a name wins, so a host that keeps setting one
    // variable does not grow the list.
    for (auto& [n, v] : m_pendingVariables)
        if (n == name) {
            v = value;
            return;
        }
    m_pendingVariables.emplace_back(name, value);
}

// --- control members --------------------------------------------------------

void Player::Play()
{
    m_playing = true;
    if (MovieClip* r = level(0))
        r->play();
}

void Player::Stop()
{
    m_playing = false;
    if (MovieClip* r = level(0))
        r->stop();
}

void Player::Rewind()
{
    if (MovieClip* r = level(0)) {
        r->gotoFrame(0, false);
        runActionQueue();
    }
    m_playing = false;
}

void Player::Forward()
{
    if (MovieClip* r = level(0)) {
        r->gotoFrame(r->currentFrame() + 1, false);
        runActionQueue();
    }
    m_playing = false;
}

void Player::Back()
{
    if (MovieClip* r = level(0)) {
        r->gotoFrame(r->currentFrame() - 1, false);
        runActionQueue();
    }
    m_playing = false;
}

void Player::GotoFrame(int frame)
{
    if (MovieClip* r = level(0)) {
        r->gotoFrame(frame, r->isPlaying());
        runActionQueue();
    }
}

bool Player::Playing() const
{
    MovieClip* r = level(0);
    return r ? r->isPlaying() : m_playing;
}

void Player::SetPlaying(bool playing)
{
    if (playing)
        Play();
    else
        Stop();
}

int Player::FrameNum() const
{
    MovieClip* r = level(0);
    return r ? r->currentFrame() : -1;
}

int Player::TotalFrames() const
{
    MovieClip* r = level(0);
    return r ? r->totalFrames() : 0;
}

int Player::Quality() const
{
    return (m_quality == QualityLevel::Low || m_quality == QualityLevel::AutoLow) ? 0 : 1;
}

void Player::SetQuality(int q)
{
    static const char* const names[] = {"Low", "High", "AutoLow", "AutoHigh"};
    if (q >= 0 && q <= 3)
        SetQuality2(names[q]);
}

bool Player::SetQuality2(const std::string& text)
{
    static const std::pair<const char*, QualityLevel> table[] = {
        {"low", QualityLevel::Low},         {"medium", QualityLevel::Medium},     {"high", QualityLevel::High},
        {"autolow", QualityLevel::AutoLow}, {"autohigh", QualityLevel::AutoHigh}, {"best", QualityLevel::High},
    };
    std::string key = lowerAscii(text);
    for (auto& [name, level] : table) {
        if (key == name) {
            m_quality = level;
            m_qualityText = text;
            return true;
        }
    }
    return false;
}

void Player::SetScaleMode(int mode)
{
    if (mode >= 0 && mode <= 2)
        m_scale = StageScale(mode);
}

bool Player::SetBGColor(const std::string& textIn)
{
    std::string text = textIn;
    if (!text.empty() && text[0] == '#')
        text.erase(0, 1);
    else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.erase(0, 2);
    if (text.size() != 6)
        return false;
    uint32_t v = 0;
    for (char c : text) {
        int h = hexValue(c);
        if (h < 0)
            return false;
        v = v * 16 + uint32_t(h);
    }
    m_bgOverride = gfx::Rgba::fromRgb(v);
    m_hasBgOverride = true;
    return true;
}

std::string Player::BGColor() const
{
    gfx::Rgba c = backgroundColor();
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X", c.r, c.g, c.b);
    return buf;
}

// --- loading ----------------------------------------------------------------

base::Status Player::LoadMovie(int layer, const std::string& url)
{
    if (layer < 0)
        return base::unexpected("bad layer " + std::to_string(layer), -1, "LoadMovie");
    if (url == "| no |") {
        if (layer == 0) {
            while (!m_levels.empty())
                removeLevel(m_levels.begin()->first);
            if (m_sounds)
                m_sounds->stopAllSounds();
            setReadyState(0);
        } else {
            removeLevel(layer);
        }
        return {};
    }
    std::string path = url;
    auto q = path.rfind('?');
    if (q != std::string::npos)
        path.erase(q);
    if (path.rfind("file://", 0) == 0)
        path.erase(0, 7);
    if (path.empty())
        return base::unexpected("empty url", -1, "LoadMovie");
    if (path[0] != '/' && !(layer == 0 && m_levels.empty()))
        path = m_baseFolder + path;
    auto bytes = m_host.loadFile(path);
    if (!bytes)
        return base::Unexpected{bytes.takeError()};
    std::string resolved = path + (q == std::string::npos ? std::string() : url.substr(q));
    return loadMovieBytes(layer, std::move(*bytes), resolved);
}

std::string Player::urlOfPath(const std::string& path) const
{
    if (path.find("://") != std::string::npos)
        return path;
    std::string rest = path;
    if (!m_urlRoot.empty() && rest.rfind(m_urlRoot, 0) == 0)
        rest.erase(0, m_urlRoot.size());
    while (!rest.empty() && rest[0] == '/')
        rest.erase(0, 1);
    return rest.empty() ? std::string() : "file:///" + rest;
}

base::Status Player::loadMovieBytes(int layer, std::vector<uint8_t> bytes, const std::string& url)
{
    swf::ParseOptions options;
    options.lenient = true; // play what there is
    auto movie = swf::parseMovie(bytes, options);
    if (!movie)
        return base::Unexpected{movie.takeError()};
    return loadParsedMovie(layer, std::make_shared<const swf::Movie>(std::move(*movie)), url, bytes.size());
}

base::Status Player::loadParsedMovie(int layer, std::shared_ptr<const swf::Movie> movie, const std::string& url,
                                     uint64_t fileBytes)
{
    if (layer < 0)
        return base::unexpected("bad layer " + std::to_string(layer), -1, "LoadMovie");
    std::string path = url, query;
    if (auto q = url.rfind('?'); q != std::string::npos) {
        path = url.substr(0, q);
        query = url.substr(q + 1);
    }
    auto lib = MovieLibrary::fromMovie(std::move(movie), path);
    lib->setFileSize(fileBytes);
    if (layer == 0) {
        while (!m_levels.empty())
            removeLevel(m_levels.begin()->first);
        if (m_sounds)
            m_sounds->stopAllSounds();
        m_baseFolder = folderOf(path);
    }
    auto root = std::make_shared<MovieClip>(lib, nullptr, this);
    installLevel(layer, std::move(root), std::move(query));
    if (layer == 0)
        setReadyState(4);
    return {};
}

MovieClip* Player::loadLevelFromScript(int layer, std::shared_ptr<const MovieLibrary> library, const std::string& query)
{
    if (layer < 0 || !library)
        return nullptr;
    if (layer == 0) {
        while (!m_levels.empty())
            removeLevel(m_levels.begin()->first);
        if (m_sounds)
            m_sounds->stopAllSounds();
        m_baseFolder = folderOf(library->url());
    }
    auto root = std::make_shared<MovieClip>(library, nullptr, this);
    installLevel(layer, root, query, false);
    if (layer == 0)
        setReadyState(4);
    return root.get();
}

void Player::unloadLevel(int layer)
{
    if (layer == 0) {
        while (!m_levels.empty())
            removeLevel(m_levels.begin()->first);
        if (m_sounds)
            m_sounds->stopAllSounds();
        return;
    }
    removeLevel(layer);
}

void Player::moveToNewest(MovieClip& clip)
{
    std::erase_if(m_clips, [&](const std::weak_ptr<MovieClip>& w) { return w.lock().get() == &clip; });
    m_clips.push_back(std::static_pointer_cast<MovieClip>(clip.shared_from_this()));
}

void Player::installLevel(int layer, std::shared_ptr<MovieClip> root, std::string query, bool enterNow)
{
    removeLevel(layer);
    root->setLevelNumber(layer);
    if (layer == 0 && !m_playing)
        root->stop();
    m_levels[layer] = root;
    m_queries[layer] = query;
    registerObject(root);
    if (layer == 0)
        root->setInstanceId(0); // the sound side and the VM know _level0 as 0
    registerSounds(*root->library());
    if (m_scripts) {
        m_scripts->onConstruct(*root, {});
        for (auto& [name, value] : parseQueryString(query))
            m_scripts->setVariable(*root, name, value);
    }
    if (layer == 0) {
        auto pending = std::move(m_pendingVariables);
        m_pendingVariables.clear();
        for (auto& [name, value] : pending)
            SetVariable(name, value);
    }
    if (!enterNow)
        return;
    root->enterFirstFrame();
    runActionQueue();
    // The first frame's sound is mixed like every later frame's: N frames
    // played make N frames of sound.
    if (layer == 0 && m_sounds)
        m_sounds->frameAdvanced(frameRate());
}

void Player::removeLevel(int layer)
{
    auto it = m_levels.find(layer);
    if (it == m_levels.end())
        return;
    auto root = it->second;
    m_levels.erase(it);
    m_queries.erase(layer);
    objectRemoved(*root, true);
    root->markRemoved();
    runActionQueue();
}

void Player::contentUnloaded(const MovieClip& clip)
{
    const MovieLibrary* lib = clip.library().get();
    const MovieClip* parent = clip.parent();
    if (m_sounds && lib && (!parent || parent->library().get() != lib))
        m_sounds->forgetMovie(lib);
}

void Player::registerSounds(const MovieLibrary& lib)
{
    if (!m_sounds)
        return;
    m_sounds->forgetMovie(&lib); // a new movie where an unloaded one was
    for (const swf::Tag& t : lib.movie().tags)
        if (auto* d = t.as<swf::DefineSound>())
            m_sounds->defineSound(&lib, *d);
    for (const swf::Tag& t : lib.movie().tags)
        if (auto* e = t.as<swf::ExportAssets>())
            for (const auto& a : e->assets)
                if (const Character* c = lib.character(a.id); c && c->kind == CharacterKind::Sound)
                    m_sounds->exportSound(&lib, a.name, a.id);
}

void Player::setReadyState(int s)
{
    m_readyState = s;
    if (OnReadyStateChange)
        OnReadyStateChange(s);
}

// --- variables --------------------------------------------------------------

void Player::SetVariable(const std::string& name, const std::string& value)
{
    MovieClip* root = level(0);
    if (!root) {
        keepVariable(name, value);
        return;
    }
    if (setRootProperty(*root, name, value))
        return;
    if (m_scripts)
        m_scripts->setVariable(*root, name, value);
    else
        keepVariable(name, value); // handed over when a VM is attached
}

bool Player::setRootProperty(MovieClip& root, const std::string& nameIn, const std::string& value)
{
    std::string name = lowerAscii(nameIn);
    if (name.rfind("_root.", 0) == 0)
        name.erase(0, 6);
    if (name.empty() || name[0] != '_')
        return false;
    char* end = nullptr;
    double v = std::strtod(value.c_str(), &end);
    bool numeric = end && end != value.c_str() && std::isfinite(v);
    if (name == "_visible") {
        root.setVisible(numeric ? v != 0 : lowerAscii(value) == "true");
        return true;
    }
    if (name == "_name") {
        root.setName(value);
        return true;
    }
    if (!numeric)
        return name == "_alpha" || name == "_x" || name == "_y" || name == "_xscale" || name == "_yscale"
            || name == "_rotation" || name == "_width" || name == "_height";
    if (name == "_alpha")
        root.setAlpha(v);
    else if (name == "_x")
        root.setX(v);
    else if (name == "_y")
        root.setY(v);
    else if (name == "_xscale")
        root.setXScale(v);
    else if (name == "_yscale")
        root.setYScale(v);
    else if (name == "_rotation")
        root.setRotation(v);
    else if (name == "_width")
        root.setWidth(v);
    else if (name == "_height")
        root.setHeight(v);
    else
        return false;
    return true;
}

// --- frames -----------------------------------------------------------------

double Player::frameRate() const
{
    MovieClip* r = level(0);
    return r ? r->library()->frameRate() : 12.0;
}

void Player::tick(double ms)
{
    if (m_levels.empty() || !(ms > 0))
        return;
    m_pendingMs += ms;
    double interval = frameIntervalMs();
    int n = 0;
    MovieClip* root = level(0);
    bool paced = m_sounds && root && root->timeline().streamHead && root->isPlaying();
    while (m_pendingMs >= interval && n < kMaxFramesPerTick) {
        m_pendingMs -= interval;
        int due = paced ? std::clamp(m_sounds->framesDue(root->instanceId(), frameRate()), 0, kMaxFramesPerTick) : 1;
        for (int i = 0; i < due; ++i)
            advanceFrame();
        n += std::max(due, 1);
    }
    if (m_pendingMs > interval * kMaxFramesPerTick)
        m_pendingMs = 0; // a stalled host drops the backlog instead of racing
}

std::vector<std::shared_ptr<MovieClip>> Player::clipsInOrder() const
{
    std::vector<std::shared_ptr<MovieClip>> out;
    for (auto& w : m_clips)
        if (auto c = w.lock(); c && !c->isRemoved())
            out.push_back(c);
    return out;
}

namespace {

// Holds a slice of script time open for as long as it lives.
class ScriptSlice {
public:
    explicit ScriptSlice(ScriptHooks* hooks) : m_hooks(hooks)
    {
        if (m_hooks)
            m_hooks->sliceBegan();
    }
    ~ScriptSlice()
    {
        if (m_hooks)
            m_hooks->sliceEnded();
    }
    ScriptSlice(const ScriptSlice&) = delete;
    ScriptSlice& operator=(const ScriptSlice&) = delete;

private:
    ScriptHooks* m_hooks;
};

} // namespace

void Player::advanceFrame()
{
    ScriptSlice slice(m_scripts);
    ++m_frameCounter;
    finishRemovals();
    m_createdInStep = 0;
    compactClipList();
    auto clips = clipsInOrder();
    std::reverse(clips.begin(), clips.end()); // newest first
    // The clips the buttons' states show hear enterFrame too, newest first,
    // ahead of the clip the button is in.
    std::vector<std::shared_ptr<DisplayObject>> framed;
    if (m_scripts) {
        for (auto& c : clips) {
            for (auto& [d, child] : c->children()) {
                if (child->kind() != DisplayKind::Button)
                    continue;
                const auto& shown = static_cast<Button&>(*child).stateChildren();
                for (auto it = shown.rbegin(); it != shown.rend(); ++it)
                    if (it->second->isClip())
                        framed.push_back(it->second);
            }
            framed.push_back(c);
        }
    }

    // 1. Timelines move on; clips created meanwhile already ran their first frame.
    for (auto& c : clips)
        if (!c->isRemoved())
            c->advance();
    // Sprites inside the shown states of buttons play too.
    for (auto& c : clips)
        if (!c->isRemoved())
            for (auto& [d, child] : c->children())
                if (child->kind() == DisplayKind::Button)
                    static_cast<Button&>(*child).advanceStateClips();
    // 2. enterFrame to every clip that was there and still is, ahead of the
    // actions the new frames queued (a clip the timeline removed gets none).
    if (m_scripts) {
        std::deque<QueuedAction> frameActions;
        frameActions.swap(m_queue);
        for (auto& c : framed) {
            if (c->isRemoved() || leaving(*c))
                continue;
            ScriptHooks* hooks = m_scripts;
            queueAction(c, [hooks, c] { hooks->clipEvent(*c, ClipEventKind::EnterFrame, 0); });
        }
        for (auto& a : frameActions)
            m_queue.push_back(std::move(a));
    }
    // 3. Scripts.
    runActionQueue();
    if (m_scripts) {
        m_scripts->frameEnded(frameIntervalMs());
        runActionQueue();
    }
    // What lies under the pointer may have changed with the frame.
    m_input.frameEnded();
    if (m_sounds)
        m_sounds->frameAdvanced(frameRate());
}

void Player::queueAction(std::shared_ptr<DisplayObject> target, std::function<void()> run)
{
    m_queue.push_back({std::move(target), std::move(run)});
}

void Player::runActionQueue()
{
    if (m_runningQueue)
        return; // the outer drain picks up what was queued
    ScriptSlice slice(m_scripts);
    if (m_queue.empty())
        m_createdInStep = 0; // input, loads and gotos from the host start afresh
    m_runningQueue = true;
    size_t ran = 0;
    while (!m_queue.empty() && ran < kMaxQueuedActionsPerDrain) {
        QueuedAction a = std::move(m_queue.front());
        m_queue.pop_front();
        ++ran;
        a.run();
    }
    if (!m_queue.empty()) {
        m_host.trace("vellumo: script queue overflow, dropped " + std::to_string(m_queue.size()) + " actions");
        m_queue.clear();
    }
    m_runningQueue = false;
}

void Player::registerObject(const std::shared_ptr<DisplayObject>& object)
{
    object->setInstanceId(m_nextInstanceId++);
    if (auto clip = std::dynamic_pointer_cast<MovieClip>(object))
        m_clips.push_back(clip);
}

void Player::setVolume(int volume, int pan)
{
    m_volume = std::clamp(volume, 0, 100);
    m_pan = std::clamp(pan, -100, 100);
    if (m_sounds)
        m_sounds->setVolume(m_volume, m_pan);
}

void Player::objectLeftButton(DisplayObject& object)
{
    m_input.forget(&object);
    object.markRemoved(); // its scripts and events end with it
    if (object.kind() == DisplayKind::Button)
        for (const auto& [depth, child] : static_cast<Button&>(object).builtChildren())
            objectLeftButton(*child);
}

void Player::objectRemoved(DisplayObject& object, bool top, bool unloaded)
{
    m_input.forget(&object);
    if (object.kind() == DisplayKind::Button)
        for (const auto& [depth, child] : static_cast<Button&>(object).builtChildren())
            objectLeftButton(*child);
    // A clip that removeLater unloaded already has no second unload.
    if (!unloaded)
        unloaded = m_leaving.count(&object) > 0;
    // Children unload before their parent.
    if (MovieClip* clip = object.asClip()) {
        for (auto& [depth, child] : clip->children())
            objectRemoved(*child, false, unloaded);
        if (m_sounds && clip->timeline().streamHead)
            m_sounds->streamStop(clip->instanceId());
        contentUnloaded(*clip);
    }
    if (m_sounds && object.isClip())
        m_sounds->clipRemoved(object.instanceId());
    object.markRemoved();
    if (!m_scripts) {
        if (top && object.parent())
            object.attachTo(nullptr, object.depth());
        return;
    }
    // The object keeps its parent link (and its parent stays alive) until its
    // unload handlers have run, so they still see the path they had.
    auto self = object.shared_from_this();
    std::shared_ptr<DisplayObject> parent = object.parent() ? object.parent()->shared_from_this() : nullptr;
    ScriptHooks* hooks = m_scripts;
    bool unloadEvent = object.isClip() && !unloaded;
    queueAction(self, [hooks, self, parent, unloadEvent, top] {
        if (unloadEvent)
            hooks->clipEvent(*self, ClipEventKind::Unload, 0);
        hooks->onRemove(*self);
        self->scriptLink.reset();
        if (top && self->parent() == parent.get())
            self->attachTo(nullptr, self->depth());
    });
    if (top)
        hooks->objectLeft(object);
}

void Player::queueUnloads(DisplayObject& object)
{
    MovieClip* clip = object.asClip();
    if (!clip || !m_scripts)
        return;
    for (auto& [depth, child] : clip->children())
        queueUnloads(*child);
    auto self = object.shared_from_this();
    ScriptHooks* hooks = m_scripts;
    queueAction(self, [hooks, self] { hooks->clipEvent(*self, ClipEventKind::Unload, 0); });
}

void Player::removeLater(DisplayObject& object)
{
    queueUnloads(object);
    m_removeLater.push_back(object.shared_from_this());
    m_leaving.insert(&object);
}

bool Player::leaving(const DisplayObject& object) const
{
    if (m_removeLater.empty())
        return false;
    for (const DisplayObject* d = &object; d; d = d->parent())
        if (m_leaving.count(d))
            return true;
    return false;
}

void Player::finishRemovals()
{
    if (m_removeLater.empty())
        return;
    // The objects stay in m_leaving while they go, so none unloads twice.
    for (size_t i = 0; i < m_removeLater.size(); ++i) {
        auto d = m_removeLater[i];
        MovieClip* parent = d ? d->parent() : nullptr;
        if (!parent || d->isRemoved())
            continue;
        auto it = parent->m_children.find(d->depth());
        if (it == parent->m_children.end() || it->second != d)
            continue;
        parent->m_children.erase(it);
        objectRemoved(*d, true, true);
    }
    m_removeLater.clear();
    m_leaving.clear();
    runActionQueue();
}

void Player::compactClipList()
{
    std::erase_if(m_clips, [](const std::weak_ptr<MovieClip>& w) {
        auto c = w.lock();
        return !c || c->isRemoved();
    });
}

bool Player::markInitActionsDone(const MovieLibrary* library, uint16_t spriteId)
{
    return m_initDone.insert({library, spriteId}).second;
}

std::shared_ptr<const MovieLibrary> Player::importedLibrary(const std::string& url, const MovieLibrary& importer)
{
    // Imports obey the rule of every other load: files inside the importer's folder.
    auto relative = pathInsideMovieFolder(url);
    if (!relative)
        return nullptr;
    std::string path = folderOf(importer.url()) + *relative;
    auto it = m_imports.find(path);
    if (it != m_imports.end())
        return it->second;
    // A movie that is missing or broken is remembered as such: the tag is
    // not retried each time a clip of the importer plays its frame.
    std::shared_ptr<const MovieLibrary>& slot = m_imports[path];
    auto bytes = m_host.loadFile(path);
    if (!bytes)
        return nullptr;
    swf::ParseOptions options;
    options.lenient = true;
    auto movie = swf::parseMovie(*bytes, options);
    if (!movie)
        return nullptr;
    auto lib = MovieLibrary::fromMovie(std::make_shared<const swf::Movie>(std::move(*movie)), path);
    lib->setFileSize(bytes->size());
    slot = lib;
    return slot;
}

// --- levels and stage ---------------------------------------------------------

MovieClip* Player::level(int n) const
{
    auto it = m_levels.find(n);
    return it == m_levels.end() ? nullptr : it->second.get();
}

std::string Player::queryString(int level) const
{
    auto it = m_queries.find(level);
    return it == m_queries.end() ? std::string() : it->second;
}

swf::Rect Player::stageRect() const
{
    MovieClip* r = level(0);
    return r ? r->library()->stageRect() : swf::Rect{0, 11000, 0, 8000};
}

gfx::Rgba Player::backgroundColor() const
{
    if (m_hasBgOverride)
        return m_bgOverride;
    if (MovieClip* r = level(0)) {
        swf::RGBA c = r->library()->backgroundColor();
        return gfx::Rgba(c.r, c.g, c.b, 255);
    }
    return gfx::Rgba(255, 255, 255, 255);
}

// --- script side --------------------------------------------------------------

void Player::scriptGetUrl(const std::string& url, const std::string& target, const std::string& method)
{
    scriptGetUrl(url, target, method, {});
}

void Player::scriptGetUrl(const std::string& url, const std::string& target, const std::string& method,
                          const Host::FormVariables& variables)
{
    if (lowerAscii(url.substr(0, 10)) == "fscommand:") {
        std::string command = url.substr(10);
        if (FSCommand)
            FSCommand(command, target);
        m_host.fsCommand(command, target);
        return;
    }
    // Flash opens a new window for "blank" in any case, with or without the
    // underscore; other window names pass as written.
    std::string window = lowerAscii(target) == "blank" || lowerAscii(target) == "_blank" ? "_blank" : target;
    if (method.empty())
        m_host.getUrl(url, window, method);
    else
        m_host.getUrlWithVariables(url, window, method, variables);
}

} // namespace rt
