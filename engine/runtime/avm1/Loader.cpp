#include "runtime/avm1/Loader.h"

#include "runtime/BitmapDecoder.h"
#include "runtime/MovieClip.h"
#include "runtime/Player.h"
#include "runtime/avm1/Builtins.h"
#include "runtime/avm1/ScriptBridge.h"
#include "swf/CodePage.h"
#include "swf/Container.h"
#include "swf/MovieBuilder.h"

#include <cstring>

namespace rt::avm1 {

namespace {

std::string folderOf(const std::string& path)
{
    size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

bool startsWith(const std::vector<uint8_t>& b, const char* magic, size_t n)
{
    return b.size() >= n && std::memcmp(b.data(), magic, n) == 0;
}

// A one-frame movie that shows an image file at its top-left corner, the
// content loadMovie makes of a JPEG, PNG or GIF. Null when it cannot be
// decoded.
std::shared_ptr<const swf::Movie> imageMovie(const std::vector<uint8_t>& file, uint8_t version, double fps)
{
    base::Expected<gfx::Bitmap> bitmap = base::unexpected("not an image", -1, "loadMovie");
    if (startsWith(file, "\xFF\xD8", 2))
        bitmap = decodeJpeg({}, file);
    else if (startsWith(file, "\x89PNG", 4))
        bitmap = decodePng(file);
    else if (startsWith(file, "GIF8", 4))
        bitmap = decodeGif(file);
    if (!bitmap)
        return nullptr;
    swf::MovieBuilder mb(version, std::max(1, bitmap->width()), std::max(1, bitmap->height()), fps);
    uint16_t id = mb.addImage(file);
    mb.place(id, 1).showFrame();
    swf::Movie movie = mb.build();
    movie.header.fileLength = uint32_t(file.size());
    return std::make_shared<const swf::Movie>(std::move(movie));
}

// What a file that is neither a movie nor an image becomes: nothing to show.
std::shared_ptr<const swf::Movie> emptyMovie(uint8_t version, double fps)
{
    swf::MovieBuilder mb(version, 1, 1, fps);
    mb.showFrame();
    swf::Movie movie = mb.build();
    movie.header.fileLength = 0;
    return std::make_shared<const swf::Movie>(std::move(movie));
}

} // namespace

std::string loadedText(Vm& vm, const std::vector<uint8_t>& bytes)
{
    std::string text(bytes.begin(), bytes.end());
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return text.substr(3);
    bool codepage = vm.swfVersion() <= 5;
    if (Object* system = vm.get(vm.global(), "System").asObject(); system && !codepage)
        codepage = vm.toBoolean(vm.get(system, "useCodepage"));
    return codepage ? swf::decodeCodePage(text, swf::CodePage::Windows1252) : text;
}

int levelNumberOf(const std::string& target)
{
    if (target.size() <= 6 || strncasecmp(target.c_str(), "_level", 6) != 0)
        return -1;
    int n = 0;
    for (size_t i = 6; i < target.size(); ++i) {
        if (target[i] < '0' || target[i] > '9' || n > 100000000)
            return -1;
        n = n * 10 + (target[i] - '0');
    }
    return n;
}

void Loader::loadMovie(const Target& target, const std::string& url, Object* listener)
{
    m_requests.push_back(Request{Request::Kind::Movie, target, url, listener});
}

void Loader::loadVariables(const Target& target, const std::string& url)
{
    m_requests.push_back(Request{Request::Kind::Variables, target, url, nullptr});
}

DisplayObject* Loader::resolve(const Target& t) const
{
    if (t.level >= 0)
        return m_bridge.player().level(t.level);
    auto d = t.clip.lock();
    return d && !d->isRemoved() ? d.get() : nullptr;
}

void Loader::unload(const Target& target)
{
    DisplayObject* d = target.level >= 0 ? nullptr : resolve(target);
    MovieClip* clip = d ? d->asClip() : nullptr;
    if (target.level >= 0 || (clip && clip->isLevelRoot())) {
        Request r{Request::Kind::UnloadLevel, target, std::string(), nullptr};
        if (clip)
            r.target.level = clip->levelNumber();
        m_requests.push_back(std::move(r));
        return;
    }
    if (clip)
        m_requests.push_back(Request{Request::Kind::UnloadClip, target, std::string(), nullptr});
}

void Loader::unloadClip(const Target& target)
{
    DisplayObject* d = resolve(target);
    MovieClip* clip = d ? d->asClip() : nullptr;
    if (!clip)
        return;
    // The clip stays where it is, empty, under its name; its children
    // unload first, then the clip itself, and then it forgets its variables.
    // Emptied, it reports the version and url of the movie it sits in.
    DisplayObject* holder = clip->parent();
    std::shared_ptr<const MovieLibrary> outer = holder && holder->library() ? holder->library() : clip->library();
    uint8_t version = outer ? outer->swfVersion() : 8;
    auto lib = MovieLibrary::fromMovie(emptyMovie(version, m_bridge.player().frameRate()),
                                       outer ? outer->url() : std::string());
    lib->setStand(MovieLibrary::Stand::Unloaded);
    clip->replaceContent(std::move(lib));
    auto self = clip->shared_from_this();
    ScriptBridge* bridge = &m_bridge;
    m_bridge.player().queueAction(self, [bridge, self] {
        bridge->clipEvent(*self, ClipEventKind::Unload, 0);
        bridge->resetScriptObject(*self);
    });
    m_bridge.player().runActionQueue();
}

bool Loader::progress(DisplayObject& d, double& loaded, double& total) const
{
    if (!d.library())
        return false;
    loaded = total = double(d.library()->fileSize());
    return true;
}

void Loader::broadcast(Object* listener, const char* event, std::vector<Value> args)
{
    if (!listener)
        return;
    args.insert(args.begin(), Value(event));
    m_bridge.vm().callHandler(listener, "broadcastMessage", args);
}

void Loader::frameEnded()
{
    // onLoadInit, newest content first (the order clips run in).
    if (!m_awaitingInit.empty()) {
        std::vector<AwaitingInit> due, waiting;
        for (auto& a : m_awaitingInit) {
            auto d = a.clip.lock();
            MovieClip* c = d && !d->isRemoved() ? d->asClip() : nullptr;
            if (!c)
                continue;
            (c->awaitsFirstFrame() ? waiting : due).push_back(a);
        }
        m_awaitingInit = std::move(waiting);
        for (auto it = due.rbegin(); it != due.rend(); ++it)
            if (auto d = it->clip.lock())
                broadcast(it->listener, "onLoadInit", {Value(m_bridge.objectFor(*d))});
        m_bridge.player().runActionQueue();
    }
    // Requests made while these are served wait for the next frame.
    std::vector<Request> requests;
    requests.swap(m_requests);
    for (const Request& r : requests) {
        if (r.kind == Request::Kind::Movie)
            serveMovie(r);
        else if (r.kind == Request::Kind::Variables)
            serveVariables(r);
        else if (r.kind == Request::Kind::UnloadClip)
            unloadClip(r.target);
        else if (r.kind == Request::Kind::FailedLoad)
            failLoad(r);
        else
            m_bridge.player().unloadLevel(r.target.level);
        m_bridge.player().runActionQueue();
    }
    // Content that arrived in clips shows its first frame once every load
    // of the pass has told its listeners, newest first, ahead of the next
    // frame's events.
    std::vector<std::weak_ptr<DisplayObject>> arrived;
    arrived.swap(m_arrived);
    for (auto it = arrived.rbegin(); it != arrived.rend(); ++it) {
        auto d = it->lock();
        MovieClip* c = d && !d->isRemoved() ? d->asClip() : nullptr;
        if (c && c->awaitsFirstFrame()) {
            c->enterFirstFrame();
            m_bridge.player().runActionQueue();
        }
    }
    std::vector<std::function<void()>> work;
    work.swap(m_later);
    for (auto& w : work) {
        w();
        m_bridge.player().runActionQueue();
    }
    if (!streams.empty()) {
        advanceNetStreams(m_bridge.vm(), m_bridge.player().frameIntervalMs());
        m_bridge.player().runActionQueue();
    }
    if (!sockets.empty()) {
        pollSockets(m_bridge.vm());
        m_bridge.player().runActionQueue();
    }
}

void Loader::serveMovie(const Request& r)
{
    Player& player = m_bridge.player();
    if (r.target.level < 0 && !resolve(r.target))
        return; // the clip went away meanwhile: nothing to load into
    std::string path = r.url.substr(0, r.url.find('?'));
    std::string query = r.url.find('?') == std::string::npos ? std::string() : r.url.substr(r.url.find('?') + 1);
    MovieClip* level0 = player.level(0);
    std::string base = level0 && level0->library() ? folderOf(level0->library()->url()) : std::string();
    auto bytes = m_bridge.loadFile(r.url);
    if (!bytes) {
        // A MovieClipLoader hears of it at once, its clip already given up;
        // a clip that loadMovie loads into gives up with the next pass.
        Request failed = r;
        failed.kind = Request::Kind::FailedLoad;
        if (r.listener)
            failLoad(failed);
        else
            m_requests.push_back(std::move(failed));
        return;
    }
    // What the file is decides what the target shows.
    uint8_t version = level0 && level0->library() ? level0->library()->swfVersion() : 8;
    double fps = player.frameRate();
    std::shared_ptr<const swf::Movie> movie;
    bool image = false;
    if (startsWith(*bytes, "FWS", 3) || startsWith(*bytes, "CWS", 3) || startsWith(*bytes, "ZWS", 3)) {
        swf::ParseOptions options;
        options.lenient = true;
        auto parsed = swf::parseMovie(*bytes, options);
        if (parsed)
            movie = std::make_shared<const swf::Movie>(std::move(*parsed));
    } else {
        movie = imageMovie(*bytes, version, fps);
        image = movie != nullptr;
    }
    // A clip given a file that is neither keeps what it shows until the
    // next pass, and then stands for a failed load; its listener hears of
    // a load all the same.
    bool unusable = !movie;
    if (unusable && r.target.level < 0) {
        if (DisplayObject* d = resolve(r.target); d && d->asClip() && !d->asClip()->isLevelRoot()) {
            // Nothing of it counts as loaded.
            Value target(m_bridge.objectFor(*d));
            broadcast(r.listener, "onLoadStart", {target});
            broadcast(r.listener, "onLoadProgress", {target, Value(0.0), Value(0.0)});
            broadcast(r.listener, "onLoadComplete", {target, Value(0.0)});
            if (r.listener)
                m_awaitingInit.push_back(AwaitingInit{d->weak_from_this(), r.listener});
            Request failed = r;
            failed.kind = Request::Kind::FailedLoad;
            failed.quiet = true;
            m_requests.push_back(std::move(failed));
            return;
        }
    }
    if (!movie)
        movie = emptyMovie(version, fps);
    auto lib = MovieLibrary::fromMovie(movie, base + path);
    lib->setImage(image);
    if (movie->header.fileLength)
        lib->setFileSize(bytes->size());
    double total = double(lib->fileSize());

    DisplayObject* shown = nullptr;
    if (r.target.level >= 0) {
        shown = player.loadLevelFromScript(r.target.level, std::move(lib), query);
    } else if (DisplayObject* d = resolve(r.target); d && d->asClip()) {
        MovieClip* clip = d->asClip();
        if (clip->isLevelRoot()) {
            shown = player.loadLevelFromScript(clip->levelNumber(), std::move(lib), query);
        } else {
            clip->replaceContent(std::move(lib));
            m_bridge.resetScriptObject(*clip);
            Object* o = m_bridge.objectFor(*clip);
            // A query string's pairs become variables of the new content.
            for (auto& [name, value] : parseQueryString(query))
                m_bridge.vm().set(o, name, Value(value));
            shown = clip;
        }
    }
    if (!shown)
        return;
    player.runActionQueue();
    Value target(m_bridge.objectFor(*shown));
    broadcast(r.listener, "onLoadStart", {target});
    broadcast(r.listener, "onLoadProgress", {target, Value(total), Value(total)});
    broadcast(r.listener, "onLoadComplete", {target, Value(0.0)});
    if (MovieClip* c = shown->asClip(); c && !c->isLevelRoot())
        m_arrived.push_back(c->weak_from_this());
    if (r.listener)
        m_awaitingInit.push_back(AwaitingInit{shown->weak_from_this(), r.listener});
}

void Loader::failLoad(const Request& r)
{
    DisplayObject* d = resolve(r.target);
    if (!d)
        return;
    // A clip empties and shows the address it asked for, with no frames and
    // no version; a level keeps what it has.
    if (MovieClip* clip = d->asClip(); clip && !clip->isLevelRoot()) {
        MovieClip* level0 = m_bridge.player().level(0);
        std::string base = level0 && level0->library() ? folderOf(level0->library()->url()) : std::string();
        uint8_t version = level0 && level0->library() ? level0->library()->swfVersion() : 8;
        auto lib = MovieLibrary::fromMovie(emptyMovie(version, m_bridge.player().frameRate()),
                                           base + r.url.substr(0, r.url.find('?')));
        lib->setStand(MovieLibrary::Stand::FailedLoad);
        clip->replaceContent(std::move(lib));
    }
    if (!r.quiet)
        broadcast(r.listener, "onLoadError", {Value(m_bridge.objectFor(*d)), Value("URLNotFound"), Value(0.0)});
}

void Loader::serveVariables(const Request& r)
{
    Player& player = m_bridge.player();
    DisplayObject* d = resolve(r.target);
    if (!d && r.target.level >= 0) {
        // A level that is not there yet is made, empty, to hold them.
        uint8_t version = player.level(0) && player.level(0)->library() ? player.level(0)->library()->swfVersion() : 8;
        auto lib = MovieLibrary::fromMovie(emptyMovie(version, player.frameRate()), std::string());
        d = player.loadLevelFromScript(r.target.level, std::move(lib), std::string());
    }
    if (!d)
        return;
    auto bytes = m_bridge.loadFile(r.url);
    if (!bytes)
        return;
    Object* o = m_bridge.objectFor(*d);
    std::string text = loadedText(m_bridge.vm(), *bytes);
    for (auto& [name, value] : parseQueryString(text))
        m_bridge.vm().set(o, name, Value(value));
    // onClipEvent(data) and onData of the clip.
    if (player.scriptHooks())
        player.scriptHooks()->clipEvent(*d, ClipEventKind::Data, 0);
}

void Loader::clear()
{
    m_requests.clear();
    m_awaitingInit.clear();
    m_arrived.clear();
    m_later.clear();
    localConnections.clear();
    sockets.clear();
}

} // namespace rt::avm1
