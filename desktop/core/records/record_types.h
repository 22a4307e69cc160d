#pragma once

#include "records/abonents_local_data.h"
#include "records/desktop_config.h"
#include "records/desktop_connection_state.h"
#include "records/small_records.h"
#include "records/user_preferences.h"

namespace BrvDesktop {

// Makes sure the six record types are registered with the store's type registry (they register before
// main; calling this keeps the registration linked into every program that uses the records).
void EnsureRecordTypesRegistered();

} // namespace BrvDesktop
