/*
 * Lists the PCM devices that ALSA knows, with their directions, through one source object shared
 * by the process. Each call asks ALSA again, so the result follows changes in what ALSA reports.
 */
#include "media/audio_device_lists.h"
#include "platform/alsa_messages.h"
#include "text/utf8.h"

#include <alsa/asoundlib.h>
#include <cstdlib>
#include <cstring>

namespace Media {
namespace {

// ALSA allocates the value with malloc, so it is copied and freed here; present tells a missing
// hint from an empty one.
std::wstring TakeHint(void* hint, const char* id, bool& present) {
    char* value = snd_device_name_get_hint(hint, id);
    present = value != nullptr;
    std::wstring text = value ? cmn::FromUtf8(value) : std::wstring();
    std::free(value);
    return text;
}

// The PCM devices of snd_device_name_hint; a hint without IOID serves both directions.
class AlsaDeviceHints final : public IDeviceHintSource {
public:
    std::vector<DeviceHint> GetHints() override {
        std::vector<DeviceHint> result;
        RouteAlsaMessagesToLog();
        void** hints = nullptr;
        // A failed listing gives an empty list, not an error.
        if (snd_device_name_hint(-1, "pcm", &hints) != 0 || !hints)
            return result;
        for (void** h = hints; *h; ++h) {
            bool hasName, hasIoid;
            DeviceHint hint;
            hint.name = TakeHint(*h, "NAME", hasName);
            const std::wstring ioid = TakeHint(*h, "IOID", hasIoid);
            // An IOID of "Input" clears output, "Output" clears input, and any other text clears
            // both.
            hint.input = !hasIoid || ioid == L"Input";
            hint.output = !hasIoid || ioid == L"Output";
            if (hasName && !hint.name.empty())
                result.push_back(std::move(hint));
        }
        snd_device_name_free_hint(hints);
        return result;
    }
};

} // namespace

IDeviceHintSource& SystemDeviceHints() {
    static AlsaDeviceHints source;
    return source;
}

} // namespace Media
