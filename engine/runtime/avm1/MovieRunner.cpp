#include "runtime/avm1/MovieRunner.h"

#include "audio/AudioSink.h"

namespace rt::avm1 {

MovieRunner::MovieRunner(std::function<void(const std::string&)> traceSink) : m_traceSink(std::move(traceSink))
{
    m_player = std::make_unique<Player>(*this);
    m_sound = std::make_unique<MovieSound>(std::make_unique<audio::NullAudioSink>());
    m_player->setSoundHooks(m_sound.get());
}

MovieRunner::~MovieRunner()
{
    // The player's objects go before the machine that holds their script objects.
    m_player.reset();
    m_bridge.reset();
    m_sound.reset();
}

base::Status MovieRunner::load(std::vector<uint8_t> bytes, const std::string& path)
{
    int version = bytes.size() > 3 ? bytes[3] : 6;
    m_bridge = std::make_unique<ScriptBridge>(*m_player, version);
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
        if (i > 0)
            m_player->advanceFrame();
        m_nowMs += interval;
        if (m_bridge && !m_quit)
            m_bridge->advanceTimers(interval);
        if (m_hasInput && !m_quit)
            m_input.playUntilWait(*m_player);
    }
}

void MovieRunner::fsCommand(const std::string& command, const std::string&)
{
    if (command == "quit")
        m_quit = true;
}

void MovieRunner::getUrl(const std::string&, const std::string&, const std::string&) {}

void MovieRunner::trace(const std::string& line) { m_traceSink(line); }

base::Expected<std::vector<uint8_t>> MovieRunner::loadFile(const std::string& path) { return readLocalFile(path); }

} // namespace rt::avm1
