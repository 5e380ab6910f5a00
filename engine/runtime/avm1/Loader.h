#pragma once
// The loads scripts start into levels and clips: movies and images
// (loadMovie, loadMovieNum, getURL to a level, MovieClipLoader.loadClip) and
// url-encoded variables (loadVariables, loadVariablesNum). As in Flash, even
// a local file arrives asynchronously: a request waits until the frame that
// made it has ended, then the file replaces the target's content (the clip
// keeps its name, depth and transform; its children, variables and clip
// events go) and the new content's first frame runs with the next frame.
// A MovieClipLoader hears onLoadStart, onLoadProgress and onLoadComplete when
// the file has arrived (onLoadError when it could not be read) and
// onLoadInit after the new first frame has run.
//
// It also keeps what the networked classes share across a player (the
// LocalConnection names, the SharedObject instances, open XMLSocket
// connections) and their work that waits for the frame's end (later()).
//
// Owned by the ScriptBridge, which calls frameEnded() once a frame; only the
// Player's thread uses it.

#include "runtime/DisplayObject.h"
#include "runtime/avm1/Value.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rt::avm1 {

class Object;
class ScriptBridge;

class Loader {
public:
    explicit Loader(ScriptBridge& bridge) : m_bridge(bridge) {}

    // Where a load goes: a level, or a clip (which may be gone by the time
    // the file arrives: the load is then dropped).
    struct Target {
        int level = -1;
        std::weak_ptr<DisplayObject> clip;
        bool valid() const { return level >= 0 || !clip.expired(); }
    };

    // Queues a movie or image for target; `listener` is the MovieClipLoader
    // that hears about it (null for loadMovie).
    void loadMovie(const Target& target, const std::string& url, Object* listener = nullptr);
    // Queues a variables file for a clip or level (created empty when a
    // level is not there yet).
    void loadVariables(const Target& target, const std::string& url);
    // unloadMovie / unloadClip: the content of a clip or level goes when the
    // frame has ended, in turn with the loads.
    void unload(const Target& target);

    // Work of the networked classes that finishes after the frame that
    // started it (LocalConnection delivery, dialogs that close, failed
    // connections); it runs at the end of the frame, after the loads.
    void later(std::function<void()> work) { m_later.push_back(std::move(work)); }

    // LocalConnection names a receiver took (lower case, with the domain)
    // and its object.
    std::map<std::string, Object*> localConnections;
    // SharedObject.getLocal's objects by their storage key: one object a
    // name for the whole player.
    std::map<std::string, Object*> sharedObjects;
    // XMLSocket objects with an open connection, polled at every frame's end.
    std::vector<Object*> sockets;
    // NetStream objects playing a file, advanced at every frame's end.
    std::vector<Object*> streams;

    // The end of a frame: loads whose content ran its first frame hear
    // onLoadInit, then the queued requests are served, and then the content
    // they brought into clips runs its first frame.
    void frameEnded();

    // Bytes loaded and total of what a clip or level shows (the file it came
    // from); false for a target that is not there.
    bool progress(DisplayObject& d, double& loaded, double& total) const;

    // Drops everything: the bridge is going.
    void clear();

private:
    struct Request {
        // FailedLoad: a load found no file (or nothing to show, `quiet`:
        // its listener heard of a load) and its clip gives up a pass later.
        enum class Kind : uint8_t { Movie, Variables, UnloadLevel, UnloadClip, FailedLoad } kind = Kind::Movie;
        Target target;
        std::string url;
        Object* listener = nullptr;
        bool quiet = false;
    };
    void unloadClip(const Target& target);
    void failLoad(const Request& r);
    struct AwaitingInit {
        std::weak_ptr<DisplayObject> clip;
        Object* listener = nullptr;
    };

    ScriptBridge& m_bridge;
    std::vector<Request> m_requests;
    std::vector<AwaitingInit> m_awaitingInit;
    std::vector<std::weak_ptr<DisplayObject>> m_arrived; // clips given new content in this pass
    std::vector<std::function<void()>> m_later;

    void serveMovie(const Request& r);
    void serveVariables(const Request& r);
    void broadcast(Object* listener, const char* event, std::vector<Value> args);
    DisplayObject* resolve(const Target& t) const;
};

// The text of a loaded variables or XML file as scripts see it: without a
// UTF-8 byte order mark; read as Windows-1252 bytes when the movie is SWF 5 or
// older or sets System.useCodepage, as UTF-8 otherwise.
std::string loadedText(class Vm& vm, const std::vector<uint8_t>& bytes);

// A level number from "_level7" (any case); -1 for anything else.
int levelNumberOf(const std::string& target);

} // namespace rt::avm1
