#include "fs/fs_holder.h"

#include "cmn/lazy_global_mutex.h"
#include "platform/impl_fs.h"

#include <mutex>

namespace fs {

namespace {

// Both are zero-initialised, so they work before any constructor runs.
constinit LazyGlobalMutex g_fsMutex;
constinit IFS* g_fs = nullptr;

} // namespace

FSHolder::FSHolder() {
    g_fsMutex.AddRef();
}

FSHolder::~FSHolder() {
    if (g_fsMutex.Release()) {
        delete g_fs;
        g_fs = nullptr;
    }
}

IFS& GetFS() {
    const FSHolder holder;
    std::lock_guard guard(g_fsMutex.Mutex());
    if (g_fs == nullptr)
        g_fs = new implFS;
    return *g_fs;
}

} // namespace fs
