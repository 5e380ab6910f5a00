#pragma once
// Arena is a monotonic memory pool: allocation bumps a pointer through large
// blocks, freeing one allocation does nothing, and all of it goes back at
// once when the arena dies. A parser that builds thousands of small vectors
// which all live exactly as long as their document gives them one Arena and
// saves the heap's per-allocation bookkeeping both while building and while
// tearing down. Not thread-safe: one parser fills it, after which nobody
// allocates from it.
//
// ArenaAllocator<T> puts a container into an arena, or onto the heap when it
// has none (the default, so containers built by hand behave as before). The
// memory travels with the container: moving (constructing or assigning) and
// swapping hand over the allocator with the buffer, while a copy is made on
// the heap, so a copy of an arena-backed value never depends on the arena.
// What still points into an arena after a move must not outlive it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

namespace base {

class Arena {
public:
    Arena() = default;
    // The first block is `firstBlock` bytes: a caller that knows about how
    // much it will need asks for it at once. One block that holds nearly
    // everything also keeps the heap from handing the memory back to the
    // system and faulting it in again on the next document: freed, it is
    // larger than the rest of what goes with it.
    explicit Arena(size_t firstBlock) : m_nextBlock(std::clamp(firstBlock, kFirstBlock, kLargestFirstBlock)) {}
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena()
    {
        while (m_blocks) {
            Block* next = m_blocks->next;
            std::free(m_blocks);
            m_blocks = next;
        }
    }

    // `bytes` of memory aligned to `align` (a power of two, at most that of
    // max_align_t), valid until the arena dies.
    void* allocate(size_t bytes, size_t align)
    {
        uintptr_t at = (reinterpret_cast<uintptr_t>(m_cur) + (align - 1)) & ~uintptr_t(align - 1);
        if (bytes > size_t(m_end - m_cur) || at + bytes > reinterpret_cast<uintptr_t>(m_end)) [[unlikely]]
            return allocateInNewBlock(bytes, align);
        m_cur = reinterpret_cast<std::byte*>(at + bytes);
        return reinterpret_cast<void*>(at);
    }

    // Bytes taken from the heap for blocks so far.
    size_t reserved() const { return m_reserved; }

private:
    struct alignas(std::max_align_t) Block {
        Block* next;
    };
    static constexpr size_t kFirstBlock = 16 << 10;
    static constexpr size_t kLargestBlock = 1 << 20;
    static constexpr size_t kLargestFirstBlock = size_t(256) << 20;

    [[gnu::noinline]] void* allocateInNewBlock(size_t bytes, size_t align)
    {
        // Blocks double up to a limit; a request larger than the next block
        // gets a block of that size. Allocation goes on in whichever of the
        // new and the current block has more room left.
        if (bytes > SIZE_MAX / 4) [[unlikely]]
            throw std::bad_alloc();
        const size_t size = std::max(bytes + align, m_nextBlock);
        auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + size));
        if (!block)
            throw std::bad_alloc();
        block->next = m_blocks;
        m_blocks = block;
        m_reserved += sizeof(Block) + size;
        if (m_nextBlock < kLargestBlock)
            m_nextBlock *= 2;
        std::byte* begin = reinterpret_cast<std::byte*>(block + 1);
        std::byte* end = begin + size;
        std::byte* at = begin + ((align - reinterpret_cast<uintptr_t>(begin) % align) % align);
        if (end - (at + bytes) > m_end - m_cur) {
            m_cur = at + bytes;
            m_end = end;
        }
        return at;
    }

    std::byte* m_cur = nullptr;
    std::byte* m_end = nullptr;
    Block* m_blocks = nullptr;
    size_t m_nextBlock = kFirstBlock;
    size_t m_reserved = 0;
};

template <typename T> class ArenaAllocator {
public:
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using propagate_on_container_copy_assignment = std::false_type;
    using is_always_equal = std::false_type;

    ArenaAllocator() noexcept = default;
    explicit ArenaAllocator(Arena* arena) noexcept : m_arena(arena) {}
    template <typename U> ArenaAllocator(const ArenaAllocator<U>& o) noexcept : m_arena(o.arena()) {}

    T* allocate(size_t n)
    {
        if (!m_arena)
            return std::allocator<T>().allocate(n);
        if (n > SIZE_MAX / 2 / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(m_arena->allocate(n * sizeof(T), alignof(T)));
    }
    void deallocate(T* p, size_t n) noexcept
    {
        if (!m_arena)
            std::allocator<T>().deallocate(p, n);
    }
    // Copies live on the heap, independent of the arena of what they copy.
    ArenaAllocator select_on_container_copy_construction() const noexcept { return {}; }

    Arena* arena() const noexcept { return m_arena; }
    template <typename U> bool operator==(const ArenaAllocator<U>& o) const noexcept { return m_arena == o.arena(); }

private:
    Arena* m_arena = nullptr;
};

} // namespace base
