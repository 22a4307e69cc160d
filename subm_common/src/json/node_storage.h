#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace JSON {

struct NodeChunk;

// Storage of the member and element arrays of values. While a NodeChunks scope is open on a thread,
// the arrays made there are carved from a few large chunks, each given back when the last array in it
// is freed, on whatever thread; other arrays come from the heap one by one. Any array may be freed
// anywhere.
class NodeStorage {
public:
    // Blocks are aligned for any type of at most this alignment.
    static constexpr size_t kAlignment = alignof(void*);
    // Arrays above this size take a block of the heap of their own even inside a scope.
    static constexpr size_t kLargestCarved = 8 * 1024;

    static void* Allocate(size_t bytes);
    static void Free(void* block) noexcept;

    // Chunks that scopes carved from and that still hold a block or a scope, on every thread.
    static int64_t ChunksInUseForTest();
};

// Carves the arrays of this thread from chunks while it lives: one whole-text parse, whose tree is
// the only one built on the thread meanwhile. A scope opened inside another stands in for it until it
// closes.
class NodeChunks {
public:
    NodeChunks() noexcept;
    ~NodeChunks();
    NodeChunks(const NodeChunks&) = delete;
    NodeChunks& operator=(const NodeChunks&) = delete;

    void* Carve(size_t bytes);

private:
    void _LeaveChunk() noexcept;

    NodeChunks* _outer;
    NodeChunk* _chunk = nullptr;
    char* _next = nullptr;
    char* _end = nullptr;
    size_t _carved = 0; // blocks carved from _chunk
    size_t _chunkBytes;
};

// The allocator of the arrays inside values: stateless, so that arrays move between values freely.
template <typename T> struct NodeAllocator {
    using value_type = T;
    using is_always_equal = std::true_type;

    NodeAllocator() = default;
    template <typename U> NodeAllocator(const NodeAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        static_assert(alignof(T) <= NodeStorage::kAlignment);
        if (n > static_cast<size_t>(-1) / sizeof(T) / 2)
            throw std::bad_array_new_length();
        return static_cast<T*>(NodeStorage::Allocate(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) noexcept { NodeStorage::Free(p); }

    template <typename U> bool operator==(const NodeAllocator<U>&) const noexcept { return true; }
};

} // namespace JSON
