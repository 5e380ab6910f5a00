#pragma once
// A single-producer, single-consumer ring of stereo frames without locks.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace audio {

// The hand-over between the UI thread (the only writer) and a device's
// callback thread (the only reader). Positions are free-running frame
// counters; the writer publishes with release after copying, the reader
// acquires before copying, so neither sees a half-written frame. The
// capacity is a power of two so a counter maps to a slot with a mask.
class RingBuffer {
public:
    explicit RingBuffer(size_t minFrames)
    {
        m_capacity = 1;
        while (m_capacity < minFrames)
            m_capacity <<= 1;
        m_data = std::make_unique<int16_t[]>(m_capacity * 2);
    }

    size_t capacity() const { return m_capacity; }
    // Writer side: frames that can be written now.
    size_t writable() const { return m_capacity - readable(); }
    // Either side: frames waiting to be read.
    size_t readable() const
    {
        return static_cast<size_t>(m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire));
    }

    // Writer: copies up to count frames in; returns how many.
    size_t write(const int16_t* frames, size_t count)
    {
        const uint64_t w = m_write.load(std::memory_order_relaxed);
        const uint64_t r = m_read.load(std::memory_order_acquire);
        const size_t n = std::min<size_t>(count, m_capacity - static_cast<size_t>(w - r));
        copyIn(frames, w, n);
        m_write.store(w + n, std::memory_order_release);
        return n;
    }

    // Reader: copies up to count frames out; returns how many.
    size_t read(int16_t* frames, size_t count)
    {
        const uint64_t r = m_read.load(std::memory_order_relaxed);
        const uint64_t w = m_write.load(std::memory_order_acquire);
        const size_t n = std::min<size_t>(count, static_cast<size_t>(w - r));
        copyOut(frames, r, n);
        m_read.store(r + n, std::memory_order_release);
        return n;
    }

private:
    // Copies n frames between the ring at counter `at` and a flat buffer, in
    // at most two pieces where the ring wraps.
    void copyIn(const int16_t* flat, uint64_t at, size_t n)
    {
        const size_t start = static_cast<size_t>(at & (m_capacity - 1));
        const size_t first = std::min(n, m_capacity - start);
        std::memcpy(m_data.get() + 2 * start, flat, first * kFrameBytes);
        std::memcpy(m_data.get(), flat + 2 * first, (n - first) * kFrameBytes);
    }
    void copyOut(int16_t* flat, uint64_t at, size_t n) const
    {
        const size_t start = static_cast<size_t>(at & (m_capacity - 1));
        const size_t first = std::min(n, m_capacity - start);
        std::memcpy(flat, m_data.get() + 2 * start, first * kFrameBytes);
        std::memcpy(flat + 2 * first, m_data.get(), (n - first) * kFrameBytes);
    }

    static constexpr size_t kFrameBytes = 2 * sizeof(int16_t);
    size_t m_capacity;
    std::unique_ptr<int16_t[]> m_data;
    alignas(64) std::atomic<uint64_t> m_write{0};
    alignas(64) std::atomic<uint64_t> m_read{0};
};

} // namespace audio
