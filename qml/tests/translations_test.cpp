/*
 * Checks the Russian and English translation catalogues by loading them into a QTranslator and
 * looking messages up by context and source text. One table of messages serves twice: the Russian
 * test expects the listed translation for each entry, and the English test expects the same
 * entries to find nothing. A second table holds texts that must have no Russian entry. A missing
 * message shows as a null QString, which a translator without a catalogue would return as well, so
 * the tests that look messages up assert a successful Load first.
 */
#include "ui_resources.h"

#include <QtCore/QString>
#include <QtCore/QTranslator>
#include <gtest/gtest.h>

namespace {

// A lookup needs both context and source: "Settings" under AbonentCell and "Settings" under
// SettingsWindowArea are two separate entries, even though their translations agree.
struct Message {
    const char* context;
    const char* source;
    // UTF-8 text; left empty in kUntranslated, whose test reads only the other two fields.
    const char* translation;
};

// Every message of the Russian catalogue.
const Message kRussian[] = {
    {"AbonentCell", "Delete", "Удалить"},
    {"AbonentCell", "In favorites", "В избранное"},
    {"AbonentCell", "Restore defaults", "Восстановление настроек по умолчанию"},
    {"AbonentCell", "Settings", "Настройки"},
    {"ModalDialog", "Cancel", "Отмена"},
    {"ModalDialog", "No", "Нет"},
    {"ModalDialog", "Yes", "Да"},
    {"SettingsWindowArea", " <hide>", " <скрыть>"},
    {"SettingsWindowArea", " <show>", " <показать>"},
    {"SettingsWindowArea", "Abonent name", "Имя абонента"},
    {"SettingsWindowArea", "Active server", "Активный сервер"},
    {"SettingsWindowArea", "Apply", "Применить"},
    {"SettingsWindowArea", "Apply unsaved changes?", "Применить несохраненные изменения?"},
    {"SettingsWindowArea", "Audio", "Аудио"},
    {"SettingsWindowArea", "Audio devices state", "Состояние аудиоустройств"},
    {"SettingsWindowArea", "Audio input", "Входное аудиоустройство"},
    {"SettingsWindowArea", "Audio output", "Выходное аудиоустройство"},
    {"SettingsWindowArea", "Back", "Назад"},
    {"SettingsWindowArea", "Build date", "Дата сборки"},
    {"SettingsWindowArea", "Build full info", "Сведения о сборке"},
    {"SettingsWindowArea", "Build release", "Версия"},
    {"SettingsWindowArea", "Client name", "Имя клиента"},
    {"SettingsWindowArea", "Close", "Закрыть"},
    {"SettingsWindowArea", "Connection state", "Состояние подключения"},
    {"SettingsWindowArea", "Desktop IP (Network 1)", "IP клиента (сеть 1)"},
    {"SettingsWindowArea", "Desktop IP (Network 2)", "IP клиента (сеть 2)"},
    {"SettingsWindowArea", "Desktop RTP port", "RTP порт клиента"},
    {"SettingsWindowArea", "Download source", "Загрузить исходный код"},
    {"SettingsWindowArea", "Enable echo canceller", "Включить эхоподавление"},
    {"SettingsWindowArea", "Interface Language", "Язык интерфейса"},
    {"SettingsWindowArea", "License: ", "Лицензия: "},
    {"SettingsWindowArea", "Network", "Сеть"},
    {"SettingsWindowArea", "Playback queue size (ms)", "Размер очереди воспроизведения (мс)"},
    {"SettingsWindowArea", "RTP stream state", "Состояние RTP потока"},
    {"SettingsWindowArea", "Record queue size (ms)", "Размер очереди записи (мс)"},
    {"SettingsWindowArea", "Server A IP (Network 1)", "IP сервера A (сеть 1)"},
    {"SettingsWindowArea", "Server A IP (Network 2)", "IP сервера A (сеть 2)"},
    {"SettingsWindowArea", "Server A JSON port", "JSON порт сервера A"},
    {"SettingsWindowArea", "Server B IP (Network 1)", "IP сервера B (сеть 1)"},
    {"SettingsWindowArea", "Server B IP (Network 2)", "IP сервера B (сеть 2)"},
    {"SettingsWindowArea", "Server B JSON port", "JSON порт сервера B"},
    {"SettingsWindowArea", "Settings", "Настройки"},
    {"SettingsWindowArea", "Status", "Статус"},
    {"SettingsWindowArea", "Third-party licenses", "Лицензии стороннего ПО"},
    {"SettingsWindowArea", "Unique abonent ID", "Уникальный ИД абонента"},
    {"SettingsWindowArea", "Unique client ID", "Уникальный ИД клиента"},
    {"SettingsWindowArea", "Warning", "Предупреждение"},
    {"BrvDesktop::QmlBridge", "Connected, active", "Подключено, активно"},
    {"BrvDesktop::QmlBridge", "Connected, inactive", "Подключено, неактивно"},
    {"BrvDesktop::QmlBridge", "Disconnected", "Отключено"},
    {"BrvDesktop::QmlBridge", "Inactive", "Неактивен"},
    {"BrvDesktop::QmlBridge", "Input: ", "Вход: "},
    {"BrvDesktop::QmlBridge", "Output: ", "Выход: "},
    {"BrvDesktop::QmlBridge", "compiled against: %1, run-time: %2", "версия при сборке: %1, выполняется: %2"},
    {"BrvDesktop::QmlBridge", "error", "ошибка"},
};
// 4 entries for AbonentCell, 3 for ModalDialog, 40 for SettingsWindowArea and 8 for
// BrvDesktop::QmlBridge. A new message needs a new row and a higher number here.
constexpr size_t kRussianMessageCount = 55;
// Stops the build when a row is lost or added without the count being changed, since the loops
// below would pass just as well over a shorter table.
static_assert(std::size(kRussian) == kRussianMessageCount);

// Texts the window shows untranslated in every language.
const Message kUntranslated[] = {
    {"SettingsWindowArea", "OK", ""},     {"BrvDesktop::QmlBridge", "OK", ""},
    {"SettingsWindowArea", "LGPLv3", ""}, {"ModalDialog", "Title", ""},
    {"ModalDialog", "Message", ""},
};

// The catalogue of one language as the GUI loads it: ":/" and the language name.
class CatalogueTest : public ::testing::Test {
protected:
    // QTranslator::load tries the name as given and then with ".qm" appended, so "ru_RU" is found
    // as ":/ru_RU.qm". The catalogues must already be registered as Qt resources by then.
    bool Load(const char* language) { return _translator.load(QString(":/") + language); }
    QString Translate(const Message& message) const {
        return _translator.translate(message.context, message.source);
    }

    // GoogleTest builds a new fixture for each test, so a catalogue loaded in one test cannot
    // answer lookups in another.
    QTranslator _translator;
};

TEST_F(CatalogueTest, RussianTranslatesEveryMessage) {
    ASSERT_TRUE(Load("ru_RU"));
    for (const Message& message : kRussian) {
        // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run names all the
        // wrong messages by context and source.
        EXPECT_EQ(Translate(message), QString::fromUtf8(message.translation))
            << message.context << " / " << message.source;
    }
}

TEST_F(CatalogueTest, RussianLeavesUntranslatedTextsAlone) {
    ASSERT_TRUE(Load("ru_RU"));
    for (const Message& message : kUntranslated) {
        // isNull is stricter than isEmpty: an entry present in the catalogue with an empty text
        // could otherwise pass for a missing one.
        EXPECT_TRUE(Translate(message).isNull()) << message.context << " / " << message.source;
    }
}

TEST_F(CatalogueTest, RussianMessageNeedsItsContext) {
    ASSERT_TRUE(Load("ru_RU"));
    // "Delete" is listed under AbonentCell only, so asking for it under ModalDialog must not fall
    // back to the other context.
    EXPECT_TRUE(_translator.translate("ModalDialog", "Delete").isNull());
}

TEST_F(CatalogueTest, EnglishIsEmpty) {
    ASSERT_TRUE(Load("en_US"));
    // Load returned true, so the catalogue exists and is well formed, yet it holds no messages;
    // the source texts are already the English ones.
    EXPECT_TRUE(_translator.isEmpty());
    for (const Message& message : kRussian) {
        EXPECT_TRUE(Translate(message).isNull()) << message.context << " / " << message.source;
    }
}

TEST_F(CatalogueTest, LanguageWithoutNameLoadsNothing) {
    // The path is then just ":/", the root folder of the resources and not a catalogue, so load
    // must report failure.
    EXPECT_FALSE(Load(""));
}

} // namespace
