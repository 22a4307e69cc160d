#pragma once

#include <QVariantList>

namespace Media {
class IDeviceHintSource;
}

namespace BrvDesktop {

// The input or output devices for the window, "Default" first: one map per device with its "name" and
// its 64-bit "id" as decimal text. Built anew on every call.
QVariantList AudioDeviceList(bool input, Media::IDeviceHintSource& hints);

} // namespace BrvDesktop
