/*
 * Converts the log settings from JSON text and back. ReadLogSettings and LogSettingsText share key
 * names and the shape of the stream table, so a change to one must be made in the other.
 */
#include "log/log_settings.h"

#include "json/parsing_builder.h"
#include "json/value.h"

namespace {

// Expects an object with exactly one member: {"net": true} gives the id "net", enabled. Anything
// else becomes a disabled placeholder entry.
IDebugLog::LogStatesData ReadStateEntry(const JSON::Value& element) {
    if (element.GetType() != JSON::ValueType::Object || element.ItemCount() != 1)
        return {kNoStreamId, false};
    IDebugLog::LogStatesData entry;
    element.ForEachItem([&](const std::wstring& key, const JSON::Value& value) {
        entry.id = key;
        // The type is checked before AsBool, so a text such as "true" leaves the stream disabled.
        const auto type = value.GetType();
        entry.enabled =
            (type == JSON::ValueType::Literal || type == JSON::ValueType::Integer) && value.AsBool();
    });
    return entry;
}

} // namespace

bool ReadLogSettings(std::string_view utf8, LogSettings& settings) {
    JSON::Value root;
    if (!JSON::ParseUtf8Text(utf8, &root) || root.GetType() != JSON::ValueType::Object)
        return false;
    // Missing keys fall back to the built-in defaults of a fresh LogSettings; only the folder,
    // which has none, falls back to the caller's value.
    LogSettings s;
    s.logFolderPath = root.GetString(L"LogFolderPath", settings.logFolderPath);
    s.logSegmentSize = root.GetInt64(L"LogSegmentSize", s.logSegmentSize);
    s.totalBytesLimit = root.GetInt64(L"TotalBytesLimit", s.totalBytesLimit);
    s.maxDaysKeepAlive = root.GetUInt(L"MaxDaysKeepAlive", s.maxDaysKeepAlive);
    s.loggingLevel = root.GetInt(L"LoggingLevel", s.loggingLevel);
    s.timeLogging = root.GetBool(L"TimeLogging", s.timeLogging);
    s.threadIdLogging = root.GetBool(L"ThreadIdLogging", s.threadIdLogging);
    s.useFilesFilter = root.GetBool(L"UseFilesFilter", s.useFilesFilter);
    s.entriesPerMinute = root.GetUInt(L"EntriesPerMinute", s.entriesPerMinute);
    s.writeToDisk = root.GetBool(L"WriteToDisk", s.writeToDisk);
    // A missing table, or one that is not an array, leaves the list empty and is no failure.
    if (const JSON::Value* states = root.FindItem(L"LogStates");
        states && states->GetType() == JSON::ValueType::Array) {
        for (size_t i = 0; i < states->Size(); ++i) {
            IDebugLog::LogStatesData entry = ReadStateEntry(states->ConstItem(i));
            // Drops an entry whose key is empty, such as {"": true}; the placeholder's id is not
            // empty, so it stays in the list.
            if (!entry.id.empty())
                s.logStates.push_back(std::move(entry));
        }
    }
    settings = std::move(s);
    return true;
}

std::string LogSettingsText(const LogSettings& s) {
    JSON::Value root;
    root.Item(L"LogFolderPath").SetString(s.logFolderPath);
    root.Item(L"LogSegmentSize").SetInt64(s.logSegmentSize);
    root.Item(L"TotalBytesLimit").SetInt64(s.totalBytesLimit);
    root.Item(L"MaxDaysKeepAlive").SetUInt(s.maxDaysKeepAlive);
    root.Item(L"LoggingLevel").SetInt(s.loggingLevel);
    root.Item(L"TimeLogging").SetBool(s.timeLogging);
    root.Item(L"ThreadIdLogging").SetBool(s.threadIdLogging);
    root.Item(L"UseFilesFilter").SetBool(s.useFilesFilter);
    root.Item(L"EntriesPerMinute").SetUInt(s.entriesPerMinute);
    root.Item(L"WriteToDisk").SetBool(s.writeToDisk);
    JSON::Value& states = root.Item(L"LogStates");
    states.SetArray();
    size_t i = 0;
    // Writes one object per stream, as in [{"net": true}, {"disk": false}], which keeps the order
    // and any repeated ids.
    for (const auto& entry : s.logStates)
        states.Item(i++).Item(entry.id).SetBool(entry.enabled);
    // Reads back as one disabled entry with the placeholder id, not as an empty list.
    if (s.logStates.empty())
        states.Item(0).Item(kNoStreamId).SetBool(false);
    std::string text;
    return root.ToUtf8Text(text);
}
