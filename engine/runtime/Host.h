#pragma once
// The runtime's window on the world outside the movie. The embedding program
// (the Qt control in platform/, the CLI, a test) implements Host and hands it to
// Player; the runtime never reaches the desktop, the network or the clock any
// other way. Every call comes on the thread that drives the Player (the UI
// thread); none of them may call back into the Player synchronously except where
// a method says so.

#include "base/Error.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gfx {
struct BitmapView;
struct DisplayList;
} // namespace gfx

namespace rt {

// A connection a movie opened (XMLSocket), owned by the runtime and polled by
// it once a frame; the host's transport behind it never blocks.
class Socket {
public:
    virtual ~Socket() = default;
    virtual void send(const std::vector<uint8_t>& bytes) = 0;
    // The bytes that arrived since the last call; `closed` becomes true once
    // the other side has closed (after its last bytes).
    virtual std::vector<uint8_t> receive(bool& closed) = 0;
    virtual void close() = 0;
};

class Host {
public:
    virtual ~Host() = default;

    // Called when a movie runs fscommand(command, args) (a getURL whose url
    // starts with "FSCommand:"), at the point of the script that sends it. The
    // Player also raises its own FSCommand event with the same texts right
    // before this call. Must not destroy the Player.
    virtual void fsCommand(const std::string& command, const std::string& args) = 0;

    // Called for getURL / loadVariables targets the runtime does not handle
    // itself (web pages, "_blank", "javascript:"). target is the window name,
    // method is "", "GET" or "POST". The host decides whether to open anything;
    // a movie must never make the program run programs.
    virtual void getUrl(const std::string& url, const std::string& target, const std::string& method) = 0;

    // A getURL with a method ("GET" or "POST") carries the variables of the
    // timeline that sent it, names and texts in the order Flash sends them.
    // The default hands the page to getUrl, the variables url-encoded after
    // the address for GET (a POST body has no place there).
    using FormVariables = std::vector<std::pair<std::string, std::string>>;
    virtual void getUrlWithVariables(const std::string& url, const std::string& target, const std::string& method,
                                     const FormVariables& variables);

    // Called for every trace() line a script prints, without a line ending.
    virtual void trace(const std::string& line) = 0;

    // The host's monotonic clock in milliseconds. Called by the Player when it
    // needs "now" (getTimer, intervals); tick(ms) advances the movie by the
    // time it is given, so a host that only ticks may return a counter.
    virtual int64_t nowMs() = 0;

    // Reads a file a movie asks for (loadMovie, loadVariables, XML.load).
    // path is already resolved against the folder of the root movie and has its
    // query string removed. Returns the bytes or an error text ("not found").
    virtual base::Expected<std::vector<uint8_t>> loadFile(const std::string& path) = 0;

    // Local shared objects (SharedObject.getLocal): the stored file of one,
    // named by a relative key ("localhost/folder/movie.swf/name.sol"), its
    // storing and its removal. A host without storage keeps nothing (the
    // defaults: nothing found, saving refused).
    virtual base::Expected<std::vector<uint8_t>> loadSharedObject(const std::string& key)
    {
        return base::unexpected("no storage", -1, key);
    }
    virtual bool saveSharedObject(const std::string& key, const std::vector<uint8_t>& bytes)
    {
        (void)key, (void)bytes;
        return false;
    }
    virtual void deleteSharedObject(const std::string& key) { (void)key; }

    // A request a movie sends to a server without a page to show for it
    // (NetConnection.call, sent variables): method "GET" or "POST", the body's
    // MIME type and bytes. The reply is not handed back (FIXME: remoting
    // responses); the default sends nothing.
    virtual void sendRequest(const std::string& url, const std::string& method, const std::string& contentType,
                             const std::vector<uint8_t>& body)
    {
        (void)url, (void)method, (void)contentType, (void)body;
    }

    // Opens a socket to host:port for XMLSocket.connect, or null when the
    // host allows none (the default: an offline player). Called while the
    // script connects (the movie hears the outcome at the end of the frame);
    // must not call into the Player.
    virtual std::unique_ptr<Socket> connectSocket(const std::string& host, int port)
    {
        (void)host, (void)port;
        return nullptr;
    }

    // Plays a display list into `target` (premultiplied RGBA, see
    // gfx/Bitmap.h), which it clears to the list's background first: how a
    // script has movie content drawn into a bitmap of its own
    // (BitmapData.draw). Called while the script runs; must not call into
    // the Player. A host without a renderer (the default) returns false and
    // leaves `target` alone.
    virtual bool renderPicture(const gfx::DisplayList& list, const gfx::BitmapView& target)
    {
        (void)list, (void)target;
        return false;
    }
};

// Where a host keeps shared objects: under a folder (the user's data folder,
// a test's temporary folder), or in memory when the folder is empty. Keys
// with "..", empty or absolute parts are refused, so a movie cannot reach
// outside the folder.
class SharedObjectStore {
public:
    explicit SharedObjectStore(std::string folder = {}) : m_folder(std::move(folder)) {}
    void setFolder(std::string folder) { m_folder = std::move(folder); }
    base::Expected<std::vector<uint8_t>> load(const std::string& key) const;
    bool save(const std::string& key, const std::vector<uint8_t>& bytes);
    void remove(const std::string& key);
    static bool validKey(const std::string& key);

private:
    std::string m_folder; // ends without "/"; empty: memory
    std::map<std::string, std::vector<uint8_t>> m_memory;
};

// A host that remembers what it is told: for tests, the CLI and thumbnails.
// Reads files from the local file system; its clock is what tick() advanced.
class RecordingHost : public Host {
public:
    struct Command {
        std::string command;
        std::string args;
    };

    void fsCommand(const std::string& command, const std::string& args) override;
    void getUrl(const std::string& url, const std::string& target, const std::string& method) override;
    void trace(const std::string& line) override;
    int64_t nowMs() override { return m_nowMs; }
    base::Expected<std::vector<uint8_t>> loadFile(const std::string& path) override;
    base::Expected<std::vector<uint8_t>> loadSharedObject(const std::string& key) override { return sharedObjects.load(key); }
    bool saveSharedObject(const std::string& key, const std::vector<uint8_t>& bytes) override
    {
        return sharedObjects.save(key, bytes);
    }
    void deleteSharedObject(const std::string& key) override { sharedObjects.remove(key); }

    void setNowMs(int64_t ms) { m_nowMs = ms; }
    SharedObjectStore sharedObjects; // in memory

    std::vector<Command> commands;  // every fscommand in order
    std::vector<std::string> urls;  // every getUrl url in order
    std::string traceOutput;        // every trace line, each ending in "\n"

private:
    int64_t m_nowMs = 0; // milliseconds
};

// Reads a whole local file with a size cap (bytes); used by hosts and the CLI.
// Variables as an application/x-www-form-urlencoded text ("a=1&b=x+y"):
// letters, digits and -_.* stay, a space is "+", other bytes %XX.
std::string formEncode(const Host::FormVariables& variables);

base::Expected<std::vector<uint8_t>> readLocalFile(const std::string& path, uint64_t maxBytes = 512ull << 20);

} // namespace rt
