/*
 * Ties the registration of the record types to the lifetime of one constant: its constructor
 * registers them during static initialisation and its destructor removes them by type id.
 */
#include "records/record_types.h"

#include "storage/typed_values.h"

namespace BrvDesktop {
namespace {

// Registers the six record types before main and removes them at exit.
struct RecordTypes {
    RecordTypes() {
        Storage::RegisterValueType<DesktopConfigValue>();
        Storage::RegisterValueType<DesktopConnectionStateValue>();
        Storage::RegisterValueType<AudioConfigValue>();
        Storage::RegisterValueType<AppWindowPropertiesValue>();
        Storage::RegisterValueType<UserPreferencesValue>();
        Storage::RegisterValueType<AbonentsLocalDataValue>();
    }
    ~RecordTypes() {
        // Has to name the id of each type the constructor registers; one left out would stay
        // registered.
        for (const wchar_t* id : {DesktopConfigTypeId, DesktopConnectionStateTypeId, AudioConfigTypeId,
                                  AppWindowPropertiesTypeId, UserPreferencesTypeId, AbonentsLocalDataTypeId})
            Storage::ValueBase::UnregisterType(id);
    }
};
const RecordTypes kRecordTypes;

} // namespace

// The body can be empty because the reference alone makes the linker take in this object file, and
// kRecordTypes with it.
void EnsureRecordTypesRegistered() {}

} // namespace BrvDesktop
