#pragma once

#include "storage/ikey_storage.h"

#include <memory>
#include <string>

namespace Core {
class BaseBrain;
}

namespace Storage {

// Journals the operations that change a store. The hub starts it in its constructor and destroys it
// with itself, when nothing changes the store any more.
class IKeyStorageLogger {
public:
    virtual ~IKeyStorageLogger() = default;
    // Subscribes to every change of store and writes the journal into directory; a second Start does
    // nothing.
    virtual void Start(Core::BaseBrain* hub, std::shared_ptr<IKeyStorage> store,
                       const std::wstring& directory) = 0;
    // Forgets the hub: once it returns, no new-file callback is posting to the hub, and none will.
    virtual void DetachHub() = 0;
};

} // namespace Storage
