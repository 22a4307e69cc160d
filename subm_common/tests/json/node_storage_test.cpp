#include "json/node_storage.h"

#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using JSON::NodeChunks;
using JSON::NodeStorage;

// Chunks in use beyond those in use when the test began.
class NodeStorageTest : public testing::Test {
protected:
    int64_t ChunksAdded() const { return NodeStorage::ChunksInUseForTest() - _before; }

    // A block filled with a pattern, so that the sanitizers see a chunk given back too early.
    static void* Filled(size_t bytes) {
        void* block = NodeStorage::Allocate(bytes);
        std::memset(block, 0x5A, bytes);
        return block;
    }

private:
    int64_t _before = NodeStorage::ChunksInUseForTest();
};

TEST_F(NodeStorageTest, ChunkEndsWithItsLastBlockFreedOnAnyThread) {
    std::vector<void*> blocks;
    {
        NodeChunks scope;
        for (int i = 0; i < 40; ++i)
            blocks.push_back(Filled(24));
        EXPECT_EQ(ChunksAdded(), 1);
    }
    std::thread([&] {
        for (size_t i = 0; i + 1 < blocks.size(); ++i)
            NodeStorage::Free(blocks[i]);
    }).join();
    EXPECT_EQ(ChunksAdded(), 1);
    std::memset(blocks.back(), 0x33, 24);
    NodeStorage::Free(blocks.back());
    EXPECT_EQ(ChunksAdded(), 0);
}

// Arrays that grow free their old block while the scope still carves from the chunk.
TEST_F(NodeStorageTest, BlockFreedWhileTheScopeCarvesKeepsTheChunk) {
    void* later = nullptr;
    {
        NodeChunks scope;
        NodeStorage::Free(Filled(64));
        EXPECT_EQ(ChunksAdded(), 1);
        later = Filled(64);
    }
    EXPECT_EQ(ChunksAdded(), 1);
    std::memset(later, 0x33, 64);
    NodeStorage::Free(later);
    EXPECT_EQ(ChunksAdded(), 0);
}

TEST_F(NodeStorageTest, ScopeWithNoBlockLeftEndsItsChunk) {
    {
        NodeChunks scope;
        NodeStorage::Free(Filled(64));
    }
    EXPECT_EQ(ChunksAdded(), 0);
}

TEST_F(NodeStorageTest, InnerScopeCarvesItsOwnChunkAndTheOuterGoesOn) {
    void *outerFirst, *inner, *outerSecond;
    {
        NodeChunks outer;
        outerFirst = Filled(32);
        {
            NodeChunks scope;
            inner = Filled(32);
            EXPECT_EQ(ChunksAdded(), 2);
        }
        outerSecond = Filled(32);
        EXPECT_EQ(ChunksAdded(), 2);
        NodeStorage::Free(inner);
        EXPECT_EQ(ChunksAdded(), 1);
    }
    NodeStorage::Free(outerFirst);
    EXPECT_EQ(ChunksAdded(), 1); // the outer chunk holds its second block
    NodeStorage::Free(outerSecond);
    EXPECT_EQ(ChunksAdded(), 0);
}

// Outside a scope, and for arrays too large to carve, each block is its own.
TEST_F(NodeStorageTest, BlocksOutsideAScopeOrTooLargeComeFromTheHeap) {
    void* outside = Filled(32);
    void* large = nullptr;
    {
        NodeChunks scope;
        large = Filled(NodeStorage::kLargestCarved + 1);
        EXPECT_EQ(ChunksAdded(), 0);
    }
    NodeStorage::Free(outside);
    NodeStorage::Free(large);
    EXPECT_EQ(ChunksAdded(), 0);
}

// Carving goes on into further, larger chunks as a scope fills them, one block larger than the first
// chunk included.
TEST_F(NodeStorageTest, ScopeMovesOnToFurtherChunks) {
    std::vector<void*> blocks;
    {
        NodeChunks scope;
        for (int i = 0; i < 200; ++i)
            blocks.push_back(Filled(NodeStorage::kLargestCarved / (i % 2 ? 1 : 16)));
        EXPECT_GT(ChunksAdded(), 2);
    }
    for (void* block : blocks)
        NodeStorage::Free(block);
    EXPECT_EQ(ChunksAdded(), 0);
}

} // namespace
