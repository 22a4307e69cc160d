/*
 * Creates and destroys engine instances whose memory belongs to a process-wide registry. Creation
 * turns words into a configuration, asks for block sizes, allocates them and initialises the
 * engine, then files the block table under the instance pointer. Destruction looks that pointer
 * up, so unknown or repeated pointers do nothing.
 */
#include "ec_wrapper.h"

#include "wrapper/critical_section.h"
#include "wrapper/option_words.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace {

constexpr uint64_t kMaxBlockBytes = 0x7FFFFFFF;
constexpr unsigned char kFreshFill = 0xFF;

struct Registry {
    ecw_CriticalSection lock;
    std::map<aec_Instance*, std::unique_ptr<aec_MemTab>> entries; // guarded by lock
};

Registry& GetRegistry() {
    // A local static is built on first use, and the language makes that safe when threads arrive
    // together.
    static Registry registry;
    return registry;
}

void FreeBlocks(aec_MemTab& memTab) {
    for (int i = 0; i < memTab.count; ++i) {
        std::free(memTab.entries[i].base);
        memTab.entries[i].base = nullptr;
    }
}

// On failure the blocks already obtained stay in the table for the caller to release with
// FreeBlocks.
bool AllocateBlocks(aec_MemTab& memTab) {
    for (int i = 0; i < memTab.count; ++i) {
        const uint64_t size = memTab.entries[i].size;
        if (size > kMaxBlockBytes)
            return false;
        memTab.entries[i].base = std::malloc(static_cast<size_t>(size));
        if (memTab.entries[i].base == nullptr)
            return false;
        std::memset(memTab.entries[i].base, kFreshFill, static_cast<size_t>(size));
    }
    return true;
}

} // namespace

aec_Instance* ecw_Create(std::span<const std::string> words) {
    const aec_Config config = aec::ConfigFromWords(words);
    auto memTab = std::make_unique<aec_MemTab>();
    std::memset(memTab.get(), 0, sizeof(aec_MemTab));
    const int count = aec_QueryMemory(memTab.get(), &config);
    if (count == 0)
        return nullptr;
    aec_Instance* instance = nullptr;
    if (AllocateBlocks(*memTab))
        instance = aec_Init(memTab.get(), count, &config);
    // Covers both a failed allocation and a refused configuration.
    if (instance == nullptr) {
        FreeBlocks(*memTab);
        return nullptr;
    }
    Registry& registry = GetRegistry();
    // Allocation and initialisation ran unlocked; only the map needs guarding.
    ecw_Lock hold(registry.lock);
    registry.entries.try_emplace(instance, std::move(memTab));
    return instance;
}

void ecw_Destroy(aec_Instance* instance) {
    if (instance == nullptr)
        return;
    Registry& registry = GetRegistry();
    ecw_Lock hold(registry.lock);
    auto it = registry.entries.find(instance);
    if (it == registry.entries.end())
        return;
    // Freeing and erasing share one lock, because malloc may reuse the address at once and
    // try_emplace would keep a stale entry.
    FreeBlocks(*it->second);
    registry.entries.erase(it);
}
