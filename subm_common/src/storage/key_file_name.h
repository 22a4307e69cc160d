#pragma once

#include <string>

namespace Storage {

// Writes each of the thirteen characters " % ' * , / : ; ? \ ^ ` ~ as "." and a letter and keeps every
// other character.
std::wstring EscapeFileNamePart(const std::wstring& part);

// True when the text holds NUL or another control character (U+0000-U+001F, U+007F-U+009F).
bool HasControlCharacter(const std::wstring& text);

// The text with every control character written as "\u" and four hexadecimal digits, for log lines.
std::wstring EscapeControlCharacters(const std::wstring& text);

// The key file of a key: the directory (ending with a separator), the escaped type id, "-", the
// escaped key and ".json".
std::wstring KeyFilePath(const std::wstring& directory, const std::wstring& typeId, const std::wstring& key);

// The companions of a key file.
inline constexpr wchar_t kNewSuffix[] = L".new";
inline constexpr wchar_t kBackupSuffix[] = L".backup";

} // namespace Storage
