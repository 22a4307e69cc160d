#include "json/node_storage.h"

#include "cmn/dcheck.h"
#include "json/per_thread.h"

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace JSON {
namespace {

// The first chunk of a scope; each further one is twice the last, up to kLargestChunk.
constexpr size_t kFirstChunk = 2 * 1024;
constexpr size_t kLargestChunk = 64 * 1024;
static_assert(NodeStorage::kLargestCarved <= kLargestChunk / 8);

std::atomic<int64_t> g_chunksInUse{0};

thread_local NodeChunks* t_chunks = nullptr;

constexpr size_t RoundUp(size_t bytes) {
    return (bytes + NodeStorage::kAlignment - 1) & ~(NodeStorage::kAlignment - 1);
}

} // namespace

struct NodeChunk {
    explicit NodeChunk(size_t bytes) : size(bytes) {}
    // Blocks carved and not yet freed, less those freed while the scope that carves still holds it.
    std::atomic<int64_t> live{0};
    const size_t size; // of the whole chunk, this header included
};

namespace {

// Each block is preceded by the chunk it was carved from, or null for a block of its own.
struct BlockHeader {
    NodeChunk* chunk;
};
static_assert(sizeof(BlockHeader) == NodeStorage::kAlignment);

constexpr size_t kChunkHeader = RoundUp(sizeof(NodeChunk));

// The chunks freed last on this thread, for its next scopes: most texts are small, and their chunk
// then costs no heap call.
class KeptChunks {
public:
    static constexpr size_t kMost = 8; // at most 512 KB, as the writer keeps

    ~KeptChunks() {
        for (size_t i = 0; i < _count; ++i)
            ::operator delete(_chunks[i]);
    }

    // A kept chunk of at least the size, or null.
    static NodeChunk* Take(size_t size) {
        KeptChunks* kept = PerThread<KeptChunks>::Get();
        if (!kept)
            return nullptr;
        for (size_t i = kept->_count; i-- > 0;) {
            NodeChunk* chunk = kept->_chunks[i];
            if (chunk->size >= size) {
                kept->_chunks[i] = kept->_chunks[--kept->_count];
                return chunk;
            }
        }
        return nullptr;
    }

    // Frees the chunk, or keeps it while there is room.
    static void Give(NodeChunk* chunk) noexcept {
        KeptChunks* kept = PerThread<KeptChunks>::Get();
        if (kept && kept->_count < kMost && chunk->size <= kLargestChunk) {
            kept->_chunks[kept->_count++] = chunk;
            return;
        }
        ::operator delete(chunk);
    }

private:
    NodeChunk* _chunks[kMost] = {};
    size_t _count = 0;
};

// The last block of the chunk is gone.
void EndChunk(NodeChunk* chunk) noexcept {
    static_assert(std::is_trivially_destructible_v<NodeChunk>);
    g_chunksInUse.fetch_sub(1, std::memory_order_relaxed);
    KeptChunks::Give(chunk);
}

} // namespace

void* NodeStorage::Allocate(size_t bytes) {
    if (t_chunks && bytes <= kLargestCarved)
        return t_chunks->Carve(bytes);
    auto* header = static_cast<BlockHeader*>(::operator new(sizeof(BlockHeader) + bytes));
    header->chunk = nullptr;
    return header + 1;
}

void NodeStorage::Free(void* block) noexcept {
    if (!block)
        return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    NodeChunk* chunk = header->chunk;
    if (!chunk) {
        ::operator delete(header);
        return;
    }
    if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) == 1)
        EndChunk(chunk);
}

int64_t NodeStorage::ChunksInUseForTest() {
    return g_chunksInUse.load(std::memory_order_relaxed);
}

NodeChunks::NodeChunks() noexcept : _outer(t_chunks), _chunkBytes(kFirstChunk) {
    t_chunks = this;
}

NodeChunks::~NodeChunks() {
    DCHECK(t_chunks == this);
    _LeaveChunk();
    t_chunks = _outer;
}

void* NodeChunks::Carve(size_t bytes) {
    const size_t need = sizeof(BlockHeader) + RoundUp(bytes);
    if (static_cast<size_t>(_end - _next) < need) {
        _LeaveChunk();
        const size_t size = kChunkHeader + need > _chunkBytes ? kChunkHeader + need : _chunkBytes;
        _chunk = KeptChunks::Take(size);
        if (!_chunk)
            _chunk = new (::operator new(size)) NodeChunk(size);
        DCHECK(_chunk->live.load(std::memory_order_relaxed) == 0); // a kept chunk ended at 0
        g_chunksInUse.fetch_add(1, std::memory_order_relaxed);
        char* memory = reinterpret_cast<char*>(_chunk);
        _next = memory + kChunkHeader;
        _end = memory + _chunk->size;
        if (_chunkBytes < kLargestChunk)
            _chunkBytes *= 2;
    }
    auto* header = reinterpret_cast<BlockHeader*>(_next);
    header->chunk = _chunk;
    _next += need;
    ++_carved;
    return header + 1;
}

// Hands the count of carved blocks to the chunk: from then on the last block freed frees it.
void NodeChunks::_LeaveChunk() noexcept {
    if (!_chunk)
        return;
    const auto carved = static_cast<int64_t>(_carved);
    if (_chunk->live.fetch_add(carved, std::memory_order_acq_rel) + carved == 0)
        EndChunk(_chunk);
    _chunk = nullptr;
    _next = _end = nullptr;
    _carved = 0;
}

} // namespace JSON
