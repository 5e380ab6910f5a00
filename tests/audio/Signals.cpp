/*
 * Makes test sound and measures it. Interleaved 16-bit samples from sine can become PCM bytes, an
 * ADPCM bit stream coded here by hand, or MP3, Nellymoser and Speex data from FFmpeg. The FFmpeg
 * formats share runEncoder, which hands each packet to a callback, while the ADPCM coder carries a
 * state per channel from one code to the next. On the way back, readWav loads samples that rms and
 * peak can judge over a range of stereo frames. A missing encoder throws; a file that does not fit
 * the expected WAV layout gives an empty Wav.
 */
#include "Signals.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace audio::test {

std::vector<int16_t> sine(size_t frames, int channels, uint32_t rate, double freq, double amplitude)
{
    std::vector<int16_t> out(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        const double s = std::sin(2 * M_PI * freq * double(i) / rate);
        out[i * channels] = static_cast<int16_t>(std::lrint(s * amplitude));
        if (channels == 2)
            out[i * 2 + 1] = static_cast<int16_t>(std::lrint(s * amplitude / 2));
    }
    return out;
}

double rms(std::span<const int16_t> stereo, int channel, size_t from, size_t to)
{
    // The default end is SIZE_MAX, so it is first cut to the frames present. An empty range then
    // returns 0 before to - from could wrap or become a zero divisor.
    to = std::min(to, stereo.size() / 2);
    if (to <= from)
        return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
        sum += double(stereo[2 * i + channel]) * stereo[2 * i + channel];
    return std::sqrt(sum / double(to - from));
}

int peak(std::span<const int16_t> stereo, int channel, size_t from, size_t to)
{
    to = std::min(to, stereo.size() / 2);
    int p = 0;
    // Widening to int before taking the absolute value lets -32768 count as 32768, which int16_t
    // cannot hold. An empty range leaves 0.
    for (size_t i = from; i < to; ++i)
        p = std::max(p, std::abs(int(stereo[2 * i + channel])));
    return p;
}

std::vector<uint8_t> pcmBytes(std::span<const int16_t> samples, bool is16Bit)
{
    std::vector<uint8_t> out;
    for (int16_t s : samples) {
        if (is16Bit) {
            out.push_back(uint8_t(s & 0xff));
            out.push_back(uint8_t((s >> 8) & 0xff));
        } else {
            // Keeps the high byte and moves its zero point to 128: -32768 gives 0, 0 gives 128 and
            // 32767 gives 255.
            out.push_back(uint8_t((s >> 8) + 128));
        }
    }
    return out;
}

namespace {

constexpr int kSteps[89] = {
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97,
    107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796,
    876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871,
    5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623,
    27086, 29794, 32767};
// Row is bits - 2, column is the code without its sign bit. Small magnitudes move to a finer step,
// large ones to a coarser one.
constexpr int kIndexShift[4][16] = {
    {-1, 2},
    {-1, -1, 2, 4},
    {-1, -1, -1, -1, 2, 4, 6, 8},
    {-1, -1, -1, -1, -1, -1, -1, -1, 1, 2, 4, 6, 8, 10, 13, 16}};

// Packs values highest bit first. Starting with used at 8 makes the first put open a byte; put(2,
// 2) leaves 0x80 with two bits used. Unfilled bits of the last byte stay 0.
struct BitSink {
    std::vector<uint8_t> bytes;
    int used = 8; // bits used in the last byte
    void put(uint32_t value, int bits)
    {
        for (int b = bits - 1; b >= 0; --b) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            if ((value >> b) & 1)
                bytes.back() |= uint8_t(0x80 >> used);
            ++used;
        }
    }
};

struct AdpcmState {
    int predictor = 0;
    int index = 0;
};

// Chooses the code whose decoded value comes nearest, bit by bit from the
// top, and moves the state as a decoder will.
uint32_t adpcmCode(AdpcmState& st, int sample, int bits)
{
    int diff = sample - st.predictor;
    const uint32_t sign = diff < 0 ? 1u << (bits - 1) : 0;
    if (diff < 0)
        diff = -diff;
    int step = kSteps[st.index];
    uint32_t magnitude = 0;
    int vpdiff = 0;
    // For 4 bits, predictor 0, index 0 and sample 10, the steps are 7, 3 and 1. 10 takes 7, the
    // remaining 3 takes 3, and 0 takes nothing, so the magnitude is 6 and vpdiff 10. The predictor
    // becomes 10 and the index 6.
    for (int k = 1 << (bits - 2); k; k >>= 1) {
        if (diff >= step) {
            magnitude |= k;
            diff -= step;
            vpdiff += step;
        }
        step >>= 1;
    }
    // The step left after the loop is added whatever the bits were, because the decoder adds it
    // too; without it the two predictors would drift apart.
    vpdiff += step;
    st.predictor = std::clamp(st.predictor + (sign ? -vpdiff : vpdiff), -32768, 32767);
    st.index = std::clamp(st.index + kIndexShift[bits - 2][magnitude], 0, 88);
    return sign | magnitude;
}

} // namespace

std::vector<uint8_t> encodeAdpcm(std::span<const int16_t> samples, int channels, int bits)
{
    BitSink out;
    out.put(uint32_t(bits - 2), 2);
    const size_t frames = samples.size() / channels;
    AdpcmState st[2];
    for (size_t i = 0; i < frames; ++i) {
        if (i % 4096 == 0) {
            for (int c = 0; c < channels; ++c) {
                // A packet opens with the sample itself, so the predictor is exact again and
                // earlier coding error ends here.
                st[c].predictor = samples[i * channels + c];
                // Start each packet at an index that suits a loud signal.
                st[c].index = std::min(st[c].index, 60);
                out.put(uint16_t(st[c].predictor), 16);
                // The cap of 60 also keeps the index within these six bits, which hold at most 63,
                // while coding can raise it to 88.
                out.put(uint32_t(st[c].index), 6);
            }
            // The header already carries this frame's samples, so no codes follow for it.
            continue;
        }
        for (int c = 0; c < channels; ++c)
            out.put(adpcmCode(st[c], samples[i * channels + c], bits), bits);
    }
    return out.bytes;
}

namespace {

// Owns the FFmpeg objects so that they are freed on the throwing paths too. The free functions
// accept pointers that are still null.
struct Encoder {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    ~Encoder()
    {
        avcodec_free_context(&ctx);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
};

// Runs samples through an FFmpeg encoder; calls onPacket for each packet.
template <typename F>
void runEncoder(const char* name, std::span<const int16_t> samples, int channels, uint32_t rate,
                AVSampleFormat fmt, F onPacket, int* delay = nullptr)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        throw std::runtime_error(std::string("no encoder ") + name);
    Encoder e;
    e.ctx = avcodec_alloc_context3(codec);
    e.ctx->sample_rate = int(rate);
    e.ctx->sample_fmt = fmt;
    av_channel_layout_default(&e.ctx->ch_layout, channels);
    e.ctx->bit_rate = 128000;
    if (avcodec_open2(e.ctx, codec, nullptr) < 0)
        throw std::runtime_error(std::string("cannot open encoder ") + name);
    // The encoder sets its padding while opening, so it can be read only from here on.
    if (delay)
        *delay = e.ctx->initial_padding;
    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    const int frameSize = e.ctx->frame_size;
    const size_t frames = samples.size() / channels;
    auto drain = [&] {
        while (avcodec_receive_packet(e.ctx, e.packet) == 0) {
            onPacket(e.packet->data, e.packet->size);
            av_packet_unref(e.packet);
        }
    };
    for (size_t at = 0; at < frames; at += frameSize) {
        // The last block may be short: with a frame size of 1152, 11025 frames give nine full
        // blocks and one of 657.
        const int n = int(std::min<size_t>(frameSize, frames - at));
        // av_frame_get_buffer sizes its planes from these fields, and av_frame_unref clears them,
        // so they are set anew for each block.
        e.frame->nb_samples = n;
        e.frame->format = fmt;
        e.frame->sample_rate = int(rate);
        av_channel_layout_default(&e.frame->ch_layout, channels);
        av_frame_get_buffer(e.frame, 0);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c) {
                const int16_t s = samples[(at + i) * channels + c];
                // Planar 16-bit has a plane per channel; packed float interleaves all channels in
                // plane 0, scaled so that -32768 becomes -1.
                if (fmt == AV_SAMPLE_FMT_S16P)
                    reinterpret_cast<int16_t*>(e.frame->extended_data[c])[i] = s;
                else if (fmt == AV_SAMPLE_FMT_FLT)
                    reinterpret_cast<float*>(e.frame->extended_data[0])[i * channels + c] = s / 32768.0f;
            }
        avcodec_send_frame(e.ctx, e.frame);
        av_frame_unref(e.frame);
        drain();
    }
    // A null frame tells the encoder that input has ended; the second drain collects the packets
    // it still held back.
    avcodec_send_frame(e.ctx, nullptr);
    drain();
}

} // namespace

Mp3 encodeMp3(std::span<const int16_t> samples, int channels, uint32_t rate)
{
    Mp3 mp3;
    runEncoder("libmp3lame", samples, channels, rate, AV_SAMPLE_FMT_S16P,
               [&](const uint8_t* d, int n) {
                   mp3.bytes.insert(mp3.bytes.end(), d, d + n);
                   // The sizes add up to bytes.size(), so a caller can cut the joined stream back
                   // into frames.
                   mp3.frameSizes.push_back(size_t(n));
               },
               &mp3.delay);
    return mp3;
}

std::vector<uint8_t> encodeNellymoser(std::span<const int16_t> samples, uint32_t rate)
{
    std::vector<uint8_t> out;
    runEncoder("nellymoser", samples, 1, rate, AV_SAMPLE_FMT_FLT,
               [&](const uint8_t* d, int n) { out.insert(out.end(), d, d + n); });
    return out;
}

Wav readWav(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Wav w;
    // Accepts only the plain 44-byte header with the data chunk at offset 36. Otherwise rate and
    // channels stay 0, as for a file that cannot be opened.
    if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 36, "data", 4) != 0)
        return w;
    auto u32 = [&](size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24; };
    w.channels = b[22] | (b[23] << 8);
    w.rate = u32(24);
    // The stated size is cut to the bytes really present, so the copy below stays inside the
    // buffer.
    const uint32_t bytes = std::min<uint32_t>(u32(40), uint32_t(b.size() - 44));
    w.samples.resize(bytes / 2);
    std::memcpy(w.samples.data(), b.data() + 44, w.samples.size() * 2);
    return w;
}

} // namespace audio::test

namespace audio::test {

std::vector<uint8_t> encodeSpeex(std::span<const int16_t> samples)
{
    std::vector<uint8_t> out;
    runEncoder("libspeex", samples, 1, 16000, AV_SAMPLE_FMT_S16P,
               [&](const uint8_t* d, int n) { out.insert(out.end(), d, d + n); });
    return out;
}

} // namespace audio::test
