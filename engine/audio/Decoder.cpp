#include "audio/Decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

namespace audio {

namespace {

base::Unexpected ffmpegError(const char* what, int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return base::unexpected(std::string(what) + ": " + text, -1, "audio decoder");
}

AVCodecID codecId(const SoundFormat& f)
{
    switch (f.codec) {
    case SoundCodec::UncompressedNative:
    case SoundCodec::UncompressedLittleEndian:
        // Code 3 is little-endian by definition; code 0 is the byte order of
        // the machine the movie was made on, and the authoring tools wrote
        // it on little-endian machines: both read as little-endian. 8-bit
        // samples are unsigned either way.
        return f.is16Bit ? AV_CODEC_ID_PCM_S16LE : AV_CODEC_ID_PCM_U8;
    case SoundCodec::Adpcm: return AV_CODEC_ID_ADPCM_SWF;
    case SoundCodec::Mp3: return AV_CODEC_ID_MP3;
    case SoundCodec::Nellymoser16k:
    case SoundCodec::Nellymoser8k:
    case SoundCodec::Nellymoser: return AV_CODEC_ID_NELLYMOSER;
    case SoundCodec::Speex: return AV_CODEC_ID_SPEEX;
    }
    return AV_CODEC_ID_NONE;
}

// Speex frames in bits, header included, by narrowband sub-mode (the 4
// bits after a 0 bit) and by wideband sub-mode (the 3 bits after a 1 bit);
// -1 where the frame has no fixed size (in-band signalling, terminator).
constexpr int kSpeexNarrowBits[16] = {5, 43, 119, 160, 220, 300, 364, 492, 79, -1, -1, -1, -1, -1, -1, -1};
constexpr int kSpeexWideBits[8] = {4, 36, 112, 192, 352, -1, -1, -1};

// The bytes of the Speex frame at the start of data, each frame padded to a
// whole byte as the encoder writes them; 0 when the size cannot be told.
size_t speexFrameBytes(const uint8_t* data, size_t size)
{
    const size_t bits = size * 8;
    auto read = [&](size_t pos, int count) {
        uint32_t v = 0;
        for (int i = 0; i < count; ++i, ++pos)
            v = (v << 1) | ((data[pos / 8] >> (7 - pos % 8)) & 1);
        return v;
    };
    if (bits < 5 || read(0, 1) != 0)
        return 0;
    const int narrow = kSpeexNarrowBits[read(1, 4)];
    if (narrow < 0)
        return 0;
    size_t pos = static_cast<size_t>(narrow);
    // Wideband layers follow, each flagged by a 1 bit.
    while (pos + 4 <= bits && read(pos, 1) == 1) {
        const int wide = kSpeexWideBits[read(pos + 1, 3)];
        if (wide < 0)
            return 0;
        pos += static_cast<size_t>(wide);
    }
    return pos <= bits ? (pos + 7) / 8 : 0;
}

} // namespace

Decoder::Decoder(const SoundFormat& format, uint32_t outputRate)
    : m_format(format), m_outRate(outputRate)
{
}

Decoder::~Decoder()
{
    if (m_parser)
        av_parser_close(m_parser);
    avcodec_free_context(&m_ctx);
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    swr_free(&m_swr);
}

base::Expected<std::unique_ptr<Decoder>> Decoder::create(const SoundFormat& format, uint32_t outputRate)
{
    if (outputRate < 4000 || outputRate > 192000)
        return base::unexpected("output rate out of range", -1, "audio decoder");
    const AVCodec* codec = avcodec_find_decoder(codecId(format));
    if (!codec)
        return base::unexpected(std::string("no decoder for ") + codecName(format.codec), -1, "audio decoder");
    std::unique_ptr<Decoder> d(new Decoder(format, outputRate));
    d->m_ctx = avcodec_alloc_context3(codec);
    d->m_packet = av_packet_alloc();
    d->m_frame = av_frame_alloc();
    if (!d->m_ctx || !d->m_packet || !d->m_frame)
        return base::unexpected("out of memory", -1, "audio decoder");
    d->m_ctx->sample_rate = static_cast<int>(format.decodeRate());
    av_channel_layout_default(&d->m_ctx->ch_layout, format.decodeChannels());
    if (int rc = avcodec_open2(d->m_ctx, codec, nullptr); rc < 0)
        return ffmpegError("cannot open decoder", rc);
    if (format.codec == SoundCodec::Mp3) {
        d->m_parser = av_parser_init(AV_CODEC_ID_MP3);
        if (!d->m_parser)
            return base::unexpected("no MP3 parser", -1, "audio decoder");
    }
    return d;
}

base::Status Decoder::decode(std::span<const uint8_t> bytes, std::vector<int16_t>& out)
{
    if (m_parser) {
        // MP3 bytes are a run of frames that need not end at a block's end:
        // the parser cuts them into whole frames and keeps the rest.
        // The parser reads a little past the end of what it is given, so it
        // gets a copy with FFmpeg's zeroed padding behind it, never the
        // movie's own bytes.
        size_t offset = 0;
        while (offset < bytes.size()) {
            const size_t chunk = std::min<size_t>(bytes.size() - offset, 1 << 20);
            m_parseBuffer.assign(bytes.begin() + offset, bytes.begin() + offset + chunk);
            m_parseBuffer.resize(chunk + AV_INPUT_BUFFER_PADDING_SIZE, 0);
            TRY_STATUS(parse(m_parseBuffer.data(), chunk, out));
            offset += chunk;
        }
        return {};
    }
    size_t offset = 0;
    if (m_format.codec == SoundCodec::Speex) {
        // FFmpeg's Speex decoder takes one frame a packet: cut the run of
        // frames where each one ends.
        // FIXME: frames packed without byte padding between them would need
        // a bit-level cut; the rest after an unknown frame goes as one packet.
        while (offset < bytes.size()) {
            size_t n = speexFrameBytes(bytes.data() + offset, bytes.size() - offset);
            if (n == 0)
                n = bytes.size() - offset;
            TRY_STATUS(sendPacket(bytes.data() + offset, static_cast<int>(n), out));
            offset += n;
        }
        return {};
    }
    // ADPCM packets carry their own headers and run to the end of the data:
    // the whole chunk is one packet. PCM and Nellymoser take any whole
    // number of their blocks, which the codec itself counts.
    while (offset < bytes.size()) {
        const size_t chunk = std::min<size_t>(bytes.size() - offset, 1 << 24);
        TRY_STATUS(sendPacket(bytes.data() + offset, static_cast<int>(chunk), out));
        offset += chunk;
    }
    return {};
}

base::Status Decoder::parse(const uint8_t* data, size_t left, std::vector<int16_t>& out)
{
    while (left > 0) {
        uint8_t* frame = nullptr;
        int frameSize = 0;
        const int used = av_parser_parse2(m_parser, m_ctx, &frame, &frameSize, data, static_cast<int>(left),
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0)
            return ffmpegError("MP3 parser failed", used);
        data += used;
        left -= static_cast<size_t>(used);
        if (frameSize > 0)
            TRY_STATUS(sendPacket(frame, frameSize, out));
        if (used == 0 && frameSize == 0)
            break;
    }
    return {};
}

base::Status Decoder::sendPacket(const uint8_t* data, int size, std::vector<int16_t>& out)
{
    if (size <= 0)
        return {};
    av_packet_unref(m_packet);
    if (int rc = av_new_packet(m_packet, size); rc < 0)
        return ffmpegError("cannot allocate packet", rc);
    std::memcpy(m_packet->data, data, static_cast<size_t>(size));
    const int rc = avcodec_send_packet(m_ctx, m_packet);
    av_packet_unref(m_packet);
    if (rc == AVERROR_INVALIDDATA)
        return {}; // a damaged packet: skip it, as a player would
    if (rc < 0 && rc != AVERROR(EAGAIN))
        return ffmpegError("decoder refused a packet", rc);
    return drainFrames(out);
}

base::Status Decoder::drainFrames(std::vector<int16_t>& out)
{
    for (;;) {
        const int rc = avcodec_receive_frame(m_ctx, m_frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return {};
        if (rc == AVERROR_INVALIDDATA)
            continue;
        if (rc < 0)
            return ffmpegError("decoder failed", rc);
        base::Status s = convertFrame(out);
        av_frame_unref(m_frame);
        TRY_STATUS(std::move(s));
    }
}

base::Status Decoder::convertFrame(std::vector<int16_t>& out)
{
    const int channels = m_frame->ch_layout.nb_channels;
    const int rate = m_frame->sample_rate > 0 ? m_frame->sample_rate : m_ctx->sample_rate;
    const auto fmt = static_cast<AVSampleFormat>(m_frame->format);
    if (channels < 1 || channels > 2 || rate <= 0 || m_frame->nb_samples <= 0)
        return {};
    int frames = m_frame->nb_samples;
    int first = 0;
    if (m_skip > 0) {
        const int drop = static_cast<int>(std::min<uint32_t>(m_skip, static_cast<uint32_t>(frames)));
        m_skip -= static_cast<uint32_t>(drop);
        first = drop;
        frames -= drop;
        if (frames == 0)
            return {};
    }
    const int bytesPerSample = av_get_bytes_per_sample(fmt);
    const bool planar = av_sample_fmt_is_planar(fmt);
    const uint8_t* planes[2] = {};
    for (int c = 0; c < (planar ? channels : 1); ++c)
        planes[c] = m_frame->extended_data[c] + static_cast<size_t>(first) * bytesPerSample * (planar ? 1 : channels);

    if (static_cast<uint32_t>(rate) == m_outRate && fmt == AV_SAMPLE_FMT_S16) {
        append(reinterpret_cast<const int16_t*>(planes[0]), frames, channels, out);
        return {};
    }
    if (!m_swr || m_swrRate != rate || m_swrChannels != channels || m_swrFormat != fmt) {
        swr_free(&m_swr);
        AVChannelLayout layout;
        av_channel_layout_default(&layout, channels);
        if (int rc = swr_alloc_set_opts2(&m_swr, &layout, AV_SAMPLE_FMT_S16, static_cast<int>(m_outRate),
                                         &layout, fmt, rate, 0, nullptr); rc < 0)
            return ffmpegError("cannot set up resampler", rc);
        if (int rc = swr_init(m_swr); rc < 0)
            return ffmpegError("cannot start resampler", rc);
        m_swrRate = rate;
        m_swrChannels = channels;
        m_swrFormat = fmt;
    }
    return resample(planes, frames, out);
}

base::Status Decoder::resample(const uint8_t** planes, int frames, std::vector<int16_t>& out)
{
    const int room = swr_get_out_samples(m_swr, frames);
    if (room <= 0)
        return {};
    m_tmp.resize(static_cast<size_t>(room) * m_swrChannels);
    uint8_t* dst = reinterpret_cast<uint8_t*>(m_tmp.data());
    const int got = swr_convert(m_swr, &dst, room, planes, frames);
    if (got < 0)
        return ffmpegError("resampling failed", got);
    append(m_tmp.data(), got, m_swrChannels, out);
    return {};
}

void Decoder::append(const int16_t* samples, int frames, int channels, std::vector<int16_t>& out)
{
    const size_t have = out.size() / kOutputChannels;
    if (have >= m_limit || frames <= 0)
        return;
    const size_t take = std::min<size_t>(static_cast<size_t>(frames), m_limit - have);
    const size_t base = out.size();
    out.resize(base + take * kOutputChannels);
    int16_t* dst = out.data() + base;
    if (channels == 2) {
        std::memcpy(dst, samples, take * 2 * sizeof(int16_t));
    } else {
        for (size_t i = 0; i < take; ++i)
            dst[2 * i] = dst[2 * i + 1] = samples[i];
    }
}

base::Status Decoder::finish(std::vector<int16_t>& out)
{
    if (m_parser) {
        uint8_t* frame = nullptr;
        int frameSize = 0;
        av_parser_parse2(m_parser, m_ctx, &frame, &frameSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (frameSize > 0)
            TRY_STATUS(sendPacket(frame, frameSize, out));
    }
    if (int rc = avcodec_send_packet(m_ctx, nullptr); rc >= 0)
        TRY_STATUS(drainFrames(out));
    if (m_swr) {
        const int room = swr_get_out_samples(m_swr, 0);
        if (room > 0) {
            m_tmp.resize(static_cast<size_t>(room) * m_swrChannels);
            uint8_t* dst = reinterpret_cast<uint8_t*>(m_tmp.data());
            const int got = swr_convert(m_swr, &dst, room, nullptr, 0);
            if (got > 0)
                append(m_tmp.data(), got, m_swrChannels, out);
        }
    }
    return {};
}

} // namespace audio
