/*
 * Acts as the host of a Player that has no window: traces, page requests and socket attempts
 * become lines in a text sink, and time is a simulated clock that moves one frame interval per
 * step. load builds the script bridge before the movie, because loading already runs scripts, and
 * run does nothing until a load has succeeded. A quit command only sets a flag, which run tests
 * before each further step.
 */
#include "runtime/avm1/MovieRunner.h"

#include "audio/AudioSink.h"
#include "runtime/avm1/ScriptedSocket.h"

#include <cmath>

namespace rt::avm1 {

// The sink must hold a callable: trace calls it without a test, and an empty std::function throws.
MovieRunner::MovieRunner(std::function<void(const std::string&)> traceSink) : m_traceSink(std::move(traceSink))
{
    m_player = std::make_unique<Player>(*this);
    m_sound = std::make_unique<MovieSound>(std::make_unique<audio::NullAudioSink>());
    // The player gets a bare pointer; m_sound remains the owner, and the destructor frees it after
    // the player.
    m_player->setSoundHooks(m_sound.get());
}

MovieRunner::~MovieRunner()
{
    // The player's objects go before the machine that holds their script objects.
    m_player.reset();
    // Null if load was never called. The bridge was built on a reference to the player, so it has
    // to hear that the player is gone before it is torn down itself.
    if (m_bridge)
        m_bridge->playerDestroyed();
    m_bridge.reset();
    m_sound.reset();
}

base::Status MovieRunner::load(std::vector<uint8_t> bytes, const std::string& path)
{
    // The fourth byte is the SWF version. Shorter input gets 6 just so that the bridge can be
    // built; loadMovieBytes then deals with the bytes.
    int version = bytes.size() > 3 ? bytes[3] : 6;
    m_bridge = std::make_unique<ScriptBridge>(*m_player, version);
    m_bridge->vm().setTimeLimit(m_scriptTimeLimit);
    // The movie's folder is the root of the file addresses it sees.
    m_player->setUrlRoot(path.substr(0, path.rfind('/') + 1));
    TRY_STATUS(m_player->loadMovieBytes(0, std::move(bytes), path));
    m_loaded = true;
    return {};
}

void MovieRunner::run(long frames)
{
    if (!m_loaded)
        return;
    double interval = m_player->frameIntervalMs();
    for (long i = 0; i < frames && !m_quit; ++i) {
        // Loading has run the first frame already, so the first round only moves the clock, timers
        // and input: run(3) advances the movie twice but passes three intervals.
        if (i > 0)
            m_player->advanceFrame();
        // Moved before the timers so that their scripts see the new time. The sum is a double, so
        // fractions of a millisecond add up instead of being lost; nowMs() truncates on reading.
        m_nowMs += interval;
        // Tested again because a script in the frame just run may have asked to quit.
        if (m_bridge && !m_quit)
            m_bridge->advanceTimers(interval);
        if (m_hasInput && !m_quit)
            m_input.playUntilWait(*m_player);
    }
}

void MovieRunner::setViewport(int w, int h, double scaleFactor)
{
    // Written as a negation so that NaN fails it too; zero, negative and infinite factors also
    // become 1.
    if (!(scaleFactor > 0) || !std::isfinite(scaleFactor))
        scaleFactor = 1;
    m_scaleFactor = scaleFactor;
    // 1600 x 900 device pixels at a factor of 2 give a stage of 800 x 450.
    int sw = int(std::lround(w / scaleFactor)), sh = int(std::lround(h / scaleFactor));
    m_player->setViewportSize(sw, sh);
    m_player->setScreenSize(sw, sh);
    m_player->setDevicePixelRatio(scaleFactor);
    m_input.setPixelRatio(scaleFactor);
}

void MovieRunner::fsCommand(const std::string& command, const std::string&)
{
    if (command == "quit")
        m_quit = true;
}

void MovieRunner::getUrl(const std::string& url, const std::string& target, const std::string&)
{
    if (!m_logRequests)
        return;
    m_traceSink("Navigator::navigate_to_url:");
    m_traceSink("  URL: " + url);
    m_traceSink("  Target: " + target);
}

void MovieRunner::getUrlWithVariables(const std::string& url, const std::string& target, const std::string& method,
                                      const FormVariables& variables)
{
    // Writes the heading, URL and target lines, and tests m_logRequests for itself.
    getUrl(url, target, method);
    if (!m_logRequests)
        return;
    m_traceSink("  Method: " + method);
    for (const auto& [name, value] : variables)
        m_traceSink("  Param: " + name + "=" + value);
}

void MovieRunner::trace(const std::string& line) { m_traceSink(line); }

base::Expected<std::vector<uint8_t>> MovieRunner::loadFile(const std::string& path) { return readLocalFile(path); }

void MovieRunner::sendRequest(const std::string& url, const std::string& method, const std::string& contentType,
                              const std::vector<uint8_t>& body)
{
    if (!m_logRequests)
        return;
    m_traceSink("Navigator::fetch:");
    m_traceSink("  URL: " + url);
    m_traceSink("  Method: " + method);
    m_traceSink("  Mime-Type: " + contentType);
    // Text bodies as they are, others as a list of hexadecimal bytes.
    std::string shown;
    if (contentType == "application/x-www-form-urlencoded") {
        shown.assign(body.begin(), body.end());
    } else {
        static const char* hex = "0123456789ABCDEF";
        shown = "[";
        for (size_t i = 0; i < body.size(); ++i) {
            if (i)
                shown += ", ";
            // High half first, always two digits: the bytes 10 and 255 show as "[0A, FF]", and an
            // empty body as "[]".
            shown += hex[body[i] >> 4];
            shown += hex[body[i] & 15];
        }
        shown += "]";
    }
    m_traceSink("  Body: " + shown);
}

std::unique_ptr<Socket> MovieRunner::connectSocket(const std::string& host, int port)
{
    if (m_logRequests) {
        m_traceSink("Navigator::connect_socket");
        m_traceSink("    Host: " + host + "; Port: " + std::to_string(port));
    }
    // Comes after the logging so that an attempt is recorded even when no connection is made.
    if (m_socketScript.empty())
        return nullptr;
    return makeScriptedSocket(m_socketScript);
}

} // namespace rt::avm1
