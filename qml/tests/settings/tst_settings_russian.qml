import QtQuick 2.12
import QtQuick.Controls 2.12
import QtTest 1.2
import "qrc:/qml"
import "page_support.js" as Support

// With the Russian catalogue loaded before the page is created, every text of the page is Russian.
TestCase {
    id: testCase

    readonly property int timeout: 5000
    readonly property int status: SettingsWindowArea.Category.Status
    readonly property int network: SettingsWindowArea.Category.Network
    readonly property int audio: SettingsWindowArea.Category.Audio

    name: "SettingsRussian"
    width: 1600
    height: 1500
    visible: true
    when: windowShown

    QtObject {
        id: stack
        function pop() {}
    }

    Component {
        id: pageComponent
        SettingsWindowArea {
            stackView: stack
        }
    }

    function initTestCase() {
        verify(TestTranslation.load(":/ru_RU.qm"))
    }

    function init() {
        QmlBridge.RestartForTest()
    }

    function createPage(category) {
        var page = createTemporaryObject(pageComponent, testCase, {"width": 1600, "height": 1500})
        verify(page !== null)
        page.currentCategory = category
        waitForRendering(page, timeout)
        return page
    }

    function test_label_data() {
        return [
            {"tag": "Settings", "category": status, "text": "Настройки"},
            {"tag": "Status", "category": status, "text": "Статус"},
            {"tag": "Network", "category": status, "text": "Сеть"},
            {"tag": "Audio", "category": status, "text": "Аудио"},
            {"tag": "Back", "category": status, "text": "Назад"},
            {"tag": "Apply", "category": status, "text": "Применить"},
            {"tag": "Connection state", "category": status, "text": "Состояние подключения"},
            {"tag": "Active server", "category": status, "text": "Активный сервер"},
            {"tag": "Audio devices state", "category": status, "text": "Состояние аудиоустройств"},
            {"tag": "RTP stream state", "category": status, "text": "Состояние RTP потока"},
            {"tag": "Unique client ID", "category": status, "text": "Уникальный ИД клиента"},
            {"tag": "Client name", "category": status, "text": "Имя клиента"},
            {"tag": "Unique abonent ID", "category": status, "text": "Уникальный ИД абонента"},
            {"tag": "Abonent name", "category": status, "text": "Имя абонента"},
            {"tag": "Build release", "category": status, "text": "Версия"},
            {"tag": "Build date", "category": status, "text": "Дата сборки"},
            {"tag": "Build full info", "category": status, "text": "Сведения о сборке"},
            {"tag": "Interface Language", "category": status, "text": "Язык интерфейса"},
            {"tag": "Third-party licenses", "category": status, "text": "Лицензии стороннего ПО"},
            {"tag": "Server A IP (Network 1)", "category": network, "text": "IP сервера A (сеть 1)"},
            {"tag": "Server A IP (Network 2)", "category": network, "text": "IP сервера A (сеть 2)"},
            {"tag": "Server A JSON port", "category": network, "text": "JSON порт сервера A"},
            {"tag": "Server B IP (Network 1)", "category": network, "text": "IP сервера B (сеть 1)"},
            {"tag": "Server B IP (Network 2)", "category": network, "text": "IP сервера B (сеть 2)"},
            {"tag": "Server B JSON port", "category": network, "text": "JSON порт сервера B"},
            {"tag": "Desktop IP (Network 1)", "category": network, "text": "IP клиента (сеть 1)"},
            {"tag": "Desktop IP (Network 2)", "category": network, "text": "IP клиента (сеть 2)"},
            {"tag": "Desktop RTP port", "category": network, "text": "RTP порт клиента"},
            {"tag": "Audio input", "category": audio, "text": "Входное аудиоустройство"},
            {"tag": "Audio output", "category": audio, "text": "Выходное аудиоустройство"},
            {"tag": "Record queue size (ms)", "category": audio, "text": "Размер очереди записи (мс)"},
            {"tag": "Playback queue size (ms)", "category": audio, "text": "Размер очереди воспроизведения (мс)"},
            {"tag": "Enable echo canceller", "category": audio, "text": "Включить эхоподавление"}
        ]
    }

    function test_label(data) {
        var page = createPage(data.category)
        verify(Support.findText(page, data.text) !== null, "missing " + data.text)
        verify(Support.findText(page, data.tag) === null, "untranslated " + data.tag)
    }

    function test_licensePopup() {
        var page = createPage(status)
        mouseClick(Support.findText(page, "Лицензии стороннего ПО"))
        var popup = findChild(page, "licensePopup")
        tryCompare(popup, "opened", true, timeout)
        waitForRendering(popup.contentItem, timeout)
        var content = popup.contentItem
        verify(Support.findText(content, "Лицензии стороннего ПО") !== null)
        verify(Support.findText(content, "Закрыть") !== null)
        var toggle = Support.findText(content, "Лицензия: LGPLv3 <показать>")
        verify(toggle !== null)
        mouseClick(toggle)
        tryCompare(toggle, "text", "Лицензия: LGPLv3 <скрыть>", timeout)
        var link = Support.items(content).filter(function(item) {
            return item.text !== undefined && String(item.text).indexOf("Загрузить исходный код</a>") >= 0
        })
        compare(link.length, 1)
    }

    function test_unsavedChangesDialog() {
        var page = createPage(status)
        QmlBridge.settings.setClientName("desk-2")
        mouseClick(Support.findText(findChild(page, "backButton"), "Назад"))
        var dialog = findChild(page, "unsavedChangesDialog")
        tryCompare(dialog, "opened", true, timeout)
        waitForRendering(dialog.contentItem, timeout)
        compare(dialog.title, "Предупреждение")
        compare(dialog.message, "Применить несохраненные изменения?")
        var buttons = ["Да", "Нет", "Отмена"]
        for (var i = 0; i < buttons.length; ++i)
            verify(Support.findText(dialog.contentItem, buttons[i]) !== null, "missing " + buttons[i])
    }
}
