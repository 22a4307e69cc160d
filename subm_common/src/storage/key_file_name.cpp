/*
 * Turns a type id and a key into the path of a key file, and finds or spells out control
 * characters.
 */
#include "storage/key_file_name.h"

#include "text/format.h"

namespace Storage {

namespace {

struct Escape {
    wchar_t character;
    wchar_t letter;
};

// Letter case matters here: "a" stands for the apostrophe and "A" for the asterisk.
constexpr Escape kEscapes[] = {
    {L'"', L'q'}, {L'%', L'P'}, {L'\'', L'a'}, {L'*', L'A'}, {L',', L'c'}, {L'/', L'S'}, {L':', L'C'},
    {L';', L's'}, {L'?', L'Q'}, {L'\\', L'B'}, {L'^', L'u'}, {L'`', L'b'}, {L'~', L'T'},
};

bool IsControl(wchar_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

std::wstring EscapeFileNamePart(const std::wstring& part) {
    std::wstring out;
    // Leaves room for eight escapes before the string has to grow, as each adds one character.
    out.reserve(part.size() + 8);
    for (const wchar_t c : part) {
        wchar_t letter = 0;
        for (const Escape& e : kEscapes) {
            if (e.character == c)
                letter = e.letter;
        }
        if (letter != 0) {
            out.push_back(L'.');
            out.push_back(letter);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

bool HasControlCharacter(const std::wstring& text) {
    for (const wchar_t c : text) {
        if (IsControl(c))
            return true;
    }
    return false;
}

std::wstring EscapeControlCharacters(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        if (IsControl(c))
            out += Format(L"\\u%04X", static_cast<uint32_t>(c));
        else
            out.push_back(c);
    }
    return out;
}

// With directory "/d/", type id "T" and key "a/b" the path is "/d/T-a.Sb.json".
std::wstring KeyFilePath(const std::wstring& directory, const std::wstring& typeId, const std::wstring& key) {
    return directory + EscapeFileNamePart(typeId) + L"-" + EscapeFileNamePart(key) + L".json";
}

} // namespace Storage
