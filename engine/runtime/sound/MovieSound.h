#pragma once
// The runtime's sound: the movie's sound tags and the Sound object played
// through the audio engine.

#include "audio/AudioOutput.h"
#include "audio/StreamDecoder.h"
#include "runtime/SoundHooks.h"
#include "swf/Tags.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace rt {

// Everything a playing movie does with sound. The runtime tells it about
// the movie's sound tags as frames run (DefineSound, StartSound, button
// sounds, SoundStreamHead and SoundStreamBlock, stopAllSounds); the AVM1
// Sound object plays library sounds and loaded MP3 files through it; the
// frame pacing of timelines with a stream sound asks framesDue(). It owns
// the sink it was given and the mixer, and decodes each DefineSound once,
// when the tag is read.
//
// Clips are named by the runtime's 64-bit ids (0 is the root movie); each
// is one mixer group, so a Sound object's transform on a clip applies to
// every sound that clip and the clips inside it play.
//
// UI thread only. Nothing here calls back into the runtime: voices that
// ended for the Sound object are collected by takeCompleted().
class MovieSound final : public SoundHooks {
public:
    explicit MovieSound(std::unique_ptr<audio::AudioSink> sink, size_t soundMemoryBudget = kSoundMemoryBudget);
    // The sound of a movie written to a WAV file (`vellumo-cli run --audio-out`).
    static base::Expected<std::unique_ptr<MovieSound>> toWavFile(const std::string& path, uint32_t rate = 44100);

    // --- The movie's tags (SoundHooks) ----------------------------------------
    // Decodes the sound. A sound that cannot be decoded is left out (its
    // StartSound plays nothing) and the reason goes to takeWarnings().
    void defineSound(MovieKey movie, const swf::DefineSound& tag) override;
    void exportSound(MovieKey movie, const std::string& name, uint16_t soundId) override;
    void forgetMovie(MovieKey movie) override;
    void startSound(MovieKey movie, uint64_t clip, const swf::StartSound& tag) override;
    void buttonSound(MovieKey movie, uint64_t clip, uint16_t soundId, const swf::SoundInfo& info) override;
    void streamHead(uint64_t clip, const swf::SoundStreamHeadRecord& head) override;
    // One frame's block. A block for the frame after the last one continues
    // the stream; any other frame (a jump, a loop back to the start) starts
    // it again there. A block that does not decode goes to takeWarnings().
    void streamBlock(uint64_t clip, int frame, const swf::SoundStreamBlock& block) override;
    void streamStop(uint64_t clip) override;
    void clipParent(uint64_t clip, uint64_t parent) override;
    void clipRemoved(uint64_t clip) override;
    void stopAllSounds() override;
    // Once per frame run: mixes this frame's share for a file or null sink,
    // tops a device up otherwise.
    void frameAdvanced(double frameRate) override;
    // How many frames the timeline of `clip` should advance at this tick (see AudioOutput).
    int framesDue(uint64_t clip, double frameRate) override;
    // The program's volume and balance (Player::setVolume): the same as setVolumePan.
    void setVolume(int volume, int pan) override { setVolumePan(volume, pan); }

    // Sounds and blocks that could not be decoded since the last call, for
    // the log (at most kMaxWarnings are kept).
    std::vector<base::Error> takeWarnings();
    static constexpr size_t kMaxWarnings = 64;
    // Decoded sounds of all movies together take at most this many bytes by default;
    // a sound past it is cut short (with a warning). A movie's sound data
    // can expand fifty times and more when decoded.
    static constexpr size_t kSoundMemoryBudget = size_t(768) << 20;
    // A device sink needs topping up between ticks: call every 10–20 ms.
    void pump() { m_output.pump(); }
    // The end of playing: a WAV file gets its header completed and closed
    // (a write failure is reported here); other sinks need nothing.
    base::Status finish();

    // --- For the AVM1 Sound object --------------------------------------------
    audio::SoundRef soundById(MovieKey movie, uint16_t soundId) const;
    // Linkage names match without regard to ASCII case, as the library's do.
    audio::SoundRef soundByExportName(MovieKey movie, const std::string& name) const;
    // Sound.loadSound of a local MP3 file: the file's bytes, read by the host.
    base::Expected<audio::SoundRef> loadMp3(std::span<const uint8_t> fileBytes) const;
    audio::Mixer& mixer() { return m_output.mixer(); }
    const audio::Mixer& mixer() const { return m_output.mixer(); }
    audio::AudioSink& sink() { return *m_sink; }
    audio::AudioOutput& output() { return m_output; }

    // The player window's sound control: volume 0–100, balance −100–100, mute.
    void setVolumePan(int volume, int pan) { mixer().setMasterVolumePan(volume, pan); }
    void setMuted(bool muted) { mixer().setMuted(muted); }

    // Conversions of the movie's records.
    static audio::SoundInfo soundInfoOf(const swf::SoundInfo& info);
    static base::Expected<audio::StreamHead> streamHeadOf(const swf::SoundStreamHeadRecord& head);
    static base::Expected<audio::SoundFormat> formatOf(uint8_t codec, uint8_t rate, bool is16Bit, bool stereo);

private:
    struct Stream {
        audio::StreamHead head;
        bool hasHead = false;
        std::unique_ptr<audio::StreamDecoder> decoder;
        audio::VoiceId voice = 0;
        int lastFrame = -2;  // frame of the last block played
        int firstFrame = -1; // frame of the timeline's first block
    };

    std::unique_ptr<audio::AudioSink> m_sink;
    audio::AudioOutput m_output;
    base::Status decodeSound(MovieKey movie, const swf::DefineSound& tag);
    base::Status playStreamBlock(uint64_t clip, int frame, const swf::SoundStreamBlock& block);
    void warn(base::Error e);

    std::map<std::pair<MovieKey, uint16_t>, audio::SoundRef> m_sounds;
    std::map<std::pair<MovieKey, std::string>, uint16_t> m_exports; // by lower-case name: linkage names ignore case
    std::vector<base::Error> m_warnings;
    size_t m_budget;           // bytes the decoded sounds may take
    size_t m_decodedBytes = 0; // of the sounds in m_sounds
    std::unordered_map<uint64_t, Stream> m_streams;
    std::vector<int16_t> m_blockFrames; // scratch for one decoded block
};

} // namespace rt
