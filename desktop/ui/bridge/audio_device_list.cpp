/*
 * Turns the media layer's input or output devices into maps that QML can read, in the order in
 * which that layer filled the vector.
 */
#include "bridge/audio_device_list.h"

#include "media/audio_device_lists.h"

#include <QString>
#include <QVariantMap>
#include <vector>

namespace BrvDesktop {

QVariantList AudioDeviceList(bool input, Media::IDeviceHintSource& hints) {
    std::vector<Media::AudioDevice> devices;
    if (input)
        Media::GetInputDevices(devices, hints);
    else
        Media::GetOutputDevices(devices, hints);
    QVariantList list;
    for (const Media::AudioDevice& device : devices) {
        QVariantMap entry;
        entry.insert(QStringLiteral("name"), QString::fromStdWString(device.Name));
        // Sent as text because a QML number is a double, exact for whole numbers only up to 2^53.
        entry.insert(QStringLiteral("id"), QString::number(device.Id));
        list.append(entry);
    }
    return list;
}

} // namespace BrvDesktop
