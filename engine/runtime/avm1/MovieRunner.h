#pragma once
// Plays a movie headless with scripts: an rt::Player, the ScriptBridge and a
// host that collects trace lines and notices fscommand("quit"). What
// `vellumo-cli run` and the corpus tests drive; one thread.

#include "runtime/Player.h"
#include "runtime/avm1/ScriptBridge.h"
#include "runtime/input/InputScript.h"
#include "runtime/sound/MovieSound.h"

#include <functional>
#include <memory>

namespace rt::avm1 {

class MovieRunner : public Host {
public:
    explicit MovieRunner(std::function<void(const std::string&)> traceSink);
    ~MovieRunner() override;

    // Loads the movie (its first frame runs, as the Player does on load).
    base::Status load(std::vector<uint8_t> bytes, const std::string& path);
    // Runs `frames` frames in all, counting the one that loading ran; timers
    // advance one frame interval a frame.
    // With scripted input, each frame is followed by the events up to the
    // script's next Wait.
    void run(long frames);
    // The events run() replays; replaces any earlier script.
    void setInput(input::InputScript script)
    {
        m_input = std::move(script);
        m_input.setPixelRatio(m_scaleFactor);
        m_hasInput = true;
    }
    // The movie shows in a viewport of w x h device pixels on a screen
    // scaled by `scaleFactor`: the stage sees (and the screen measures)
    // w / scaleFactor x h / scaleFactor pixels, and scripted pointer
    // positions are device pixels.
    void setViewport(int w, int h, double scaleFactor);
    // How long one script may run before the machine stops it (15 s, as
    // Flash's default); takes effect from the next load.
    void setScriptTimeLimit(double seconds) { m_scriptTimeLimit = seconds; }
    bool quitRequested() const { return m_quit; }
    Player& player() { return *m_player; }
    ScriptBridge* bridge() { return m_bridge.get(); }

    // Host.
    void fsCommand(const std::string& command, const std::string& args) override;
    void getUrl(const std::string& url, const std::string& target, const std::string& method) override;
    void getUrlWithVariables(const std::string& url, const std::string& target, const std::string& method,
                             const FormVariables& variables) override;
    void trace(const std::string& line) override;
    int64_t nowMs() override { return int64_t(m_nowMs); }
    base::Expected<std::vector<uint8_t>> loadFile(const std::string& path) override;
    base::Expected<std::vector<uint8_t>> loadSharedObject(const std::string& key) override { return m_sharedObjects.load(key); }
    bool saveSharedObject(const std::string& key, const std::vector<uint8_t>& bytes) override
    {
        return m_sharedObjects.save(key, bytes);
    }
    void deleteSharedObject(const std::string& key) override { m_sharedObjects.remove(key); }
    // Whether pages the movie asks the browser to open are written to the
    // trace output ("Navigator::navigate_to_url:" with URL and Target lines),
    // as the corpus's logging tests print them.
    void setLogRequests(bool on) { m_logRequests = on; }
    // XMLSocket connections reach a scripted far end (ScriptedSocket.h)
    // when a script is given; none connect otherwise.
    void setSocketScript(std::string json) { m_socketScript = std::move(json); }
    std::unique_ptr<Socket> connectSocket(const std::string& host, int port) override;
    void sendRequest(const std::string& url, const std::string& method, const std::string& contentType,
                     const std::vector<uint8_t>& body) override;
    // BitmapData.draw renders with `render` when one is given (the runtime
    // has no renderer of its own); without it draw() leaves bitmaps alone.
    using PictureRenderer = std::function<void(const gfx::DisplayList&, const gfx::BitmapView&)>;
    void setPictureRenderer(PictureRenderer render) { m_pictureRenderer = std::move(render); }
    bool renderPicture(const gfx::DisplayList& list, const gfx::BitmapView& target) override
    {
        if (!m_pictureRenderer)
            return false;
        m_pictureRenderer(list, target);
        return true;
    }
    // Shared objects live in memory for one run unless given a folder.
    void setSharedObjectFolder(std::string folder) { m_sharedObjects.setFolder(std::move(folder)); }

private:
    SharedObjectStore m_sharedObjects;
    PictureRenderer m_pictureRenderer;
    std::string m_socketScript;
    bool m_logRequests = false;
    double m_scriptTimeLimit = 15.0;
    std::function<void(const std::string&)> m_traceSink;
    // Sounds play into nothing unless the caller gives the player its own
    // sound hooks (a WAV file), so Sound objects see durations and positions.
    std::unique_ptr<MovieSound> m_sound;
    std::unique_ptr<Player> m_player;
    std::unique_ptr<ScriptBridge> m_bridge;
    double m_nowMs = 0;
    bool m_quit = false;
    bool m_loaded = false;
    input::InputScript m_input;
    bool m_hasInput = false;
    double m_scaleFactor = 1;
};

} // namespace rt::avm1
