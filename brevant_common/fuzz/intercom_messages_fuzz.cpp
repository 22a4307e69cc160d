// Feeds arbitrary JSON text to the intercom message factory and to every message's reader, as a
// received frame would reach them; a reader may throw JSON::Exception, which its callers catch.
#include "json/json_exception.h"
#include "json/parsing_builder.h"
#include "json/value.h"
#include "messages/json_msg_factory.h"

#include <cstdint>
#include <string>

namespace {

// Takes one parsed value down two paths. First FromValue turns it into a message with the help of
// the factory; then a message is created for each name in this table and reads the same value,
// whatever the value itself claims to be. The second path reaches the readers without the input
// having to carry a matching name. What reads well is also written back, which exercises the
// writers.
const wchar_t* const kNames[] = {L"login",
                                 L"connect",
                                 L"setup",
                                 L"call",
                                 L"hang_up",
                                 L"server_mode",
                                 L"connections_state",
                                 L"req-conversations-list",
                                 L"conversations-list",
                                 L"conversations-list-update",
                                 L"intercom-gui-action"};

void ReadAndWrite(Network::JsonMsg& message, const JSON::Value& value) {
    try {
        ErrInfo read = message.Deserialize(value);
        const bool ok = read.IsOk();
        read.SetChecked();
        // A message is written back only after a successful read, so Serialize does not run on
        // fields that a failed read left half set.
        if (ok) {
            JSON::Value written;
            message.Serialize(written).SetChecked();
        }
    } catch (const JSON::Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    JSON::Value value;
    if (!JSON::ParseUtf8Text(std::string_view(reinterpret_cast<const char*>(data), size), &value))
        return 0;
    auto& factory = Network::Brevant::JsonMsgFactory::Instance();
    try {
        if (auto message = Network::JsonMsg::FromValue(value, &factory, nullptr)) {
            JSON::Value written;
            message->Serialize(written).SetChecked();
        }
    } catch (const JSON::Exception&) {
    }
    for (const wchar_t* name : kNames) {
        auto message = factory.Create(name);
        ReadAndWrite(*message, value);
    }
    return 0;
}
