// The program's own window on the desktop brain with the real server client, against servers A and B
// on both networks: what the operator presses reaches the servers.
#include "brain/desktop_brain.h"
#include "bridge/qml_bridge.h"
#include "gui/gui_controller.h"
#include "intercom/intercom_enums.h"
#include "messages/json_msg_lists.h"
#include "records/desktop_config.h"
#include "storage/typed_values.h"
#include "support/headless_qt.h"
#include "support/hub_config.h"
#include "support/intercom_server_pair.h"
#include "support/qt_wait.h"
#include "support/temp_dir.h"

#include <QGuiApplication>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace BrvDesktop;
using brvtest::FakeIntercomServer;

[[maybe_unused]] testing::Environment* const kHeadlessQt =
    testing::AddGlobalTestEnvironment(new test::HeadlessQt);

constexpr size_t kNetworks = 2;

BrevantCommon::ConversationInfo Cell(const std::wstring& id, const std::wstring& name) {
    BrevantCommon::ConversationInfo cell;
    cell.PartnerInfo.Ref.Id = id;
    cell.PartnerInfo.Name = name;
    cell.PartnerStatus = static_cast<int32_t>(BrevantCommon::PartnerStatus::NetConnected);
    return cell;
}

QQuickWindow* Window() {
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(window))
            return quick;
    return nullptr;
}

QQuickItem* FindItem(QQuickItem* item, const std::function<bool(QQuickItem*)>& found) {
    if (found(item))
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* match = FindItem(child, found))
            return match;
    return nullptr;
}

// The talk button of the shown cell whose name text is name; nullptr while there is none.
QQuickItem* TalkButtonOf(const QString& name) {
    QQuickWindow* window = Window();
    if (!window)
        return nullptr;
    QQuickItem* text = FindItem(window->contentItem(), [&](QQuickItem* item) {
        return item->objectName() == "nameText" && item->isVisible() &&
               item->property("text").toString() == name;
    });
    for (QQuickItem* up = text; up; up = up->parentItem())
        if (auto* button = up->findChild<QQuickItem*>("talkButton"))
            return button->isVisible() ? button : nullptr;
    return nullptr;
}

// A left click on the centre of the item, delivered to its window as the operator's mouse would.
void Click(QQuickItem* item) {
    const QPointF centre(item->width() / 2, item->height() / 2);
    QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, item->mapToScene(centre).toPoint());
}

// The "intercom-gui-action" frames one network of the server got for the partner.
std::vector<JSON::Value> ActionsFor(FakeIntercomServer& server, size_t network, const std::wstring& partner) {
    std::vector<JSON::Value> found;
    for (const JSON::Value& action : desktoptest::Received(server, L"intercom-gui-action", network)) {
        const JSON::Value* to = action.FindItem(L"Partner");
        if (to && to->GetString(L"Id", L"") == partner)
            found.push_back(action);
    }
    return found;
}

class WindowTalkE2eTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(servers.Start()); }
    void TearDown() override {
        if (!brain)
            return;
        brain->Stop();
        brain->Deinit();
        brain.reset();
    }

    // The brain with the window's controller, started, its four links logged in.
    void StartBrain() {
        DesktopBrainParts parts;
        desktoptest::UseFastServerClient(parts);
        parts.createGuiController = [this](DesktopBrain* owner, int32_t id) {
            gui = new GuiController(owner, id);
            return gui;
        };
        brain = std::make_unique<DesktopBrain>(test::HubConfigIn(dir.WPath()), std::move(parts));
        servers.ConfigureBrain(*brain);
        ASSERT_TRUE(brain->Init().IsOk());
        ASSERT_TRUE(brain->Start().IsOk());
        ASSERT_TRUE(servers.WaitAllLoggedIn(*brain->GetServerClient()));
    }
    // Runs the program's window; onWindow runs on the GUI thread once the event loop runs, and the
    // window is closed after it, also when it fails.
    int RunWindow(std::function<void()> onWindow) {
        QMetaObject::invokeMethod(
            gui->BridgeForTest(),
            [onWindow = std::move(onWindow)] {
                onWindow();
                for (QWindow* window : QGuiApplication::topLevelWindows())
                    window->close();
            },
            Qt::QueuedConnection);
        return gui->Run(&argc, argv);
    }
    std::wstring AbonentUniq() {
        return Storage::GetValue<DesktopConfigValue>(*brain->_keyStorageProxy, DesktopConfigKey())
            ->AbonentUniq;
    }
    // Every link of both servers got an action for the partner.
    bool EveryLinkGotActionFor(const std::wstring& partner) {
        for (FakeIntercomServer* server : servers.Both())
            for (size_t network = 0; network < kNetworks; ++network)
                if (ActionsFor(*server, network, partner).empty())
                    return false;
        return true;
    }

    test::TempDir dir;
    desktoptest::IntercomServerPair servers;
    std::unique_ptr<DesktopBrain> brain;
    GuiController* gui = nullptr;
    char name[16] = "gui_e2e_test";
    char* argv[2] = {name, nullptr};
    int argc = 1;
};

TEST_F(WindowTalkE2eTest, TalkPressReachesEveryLinkOnce) {
    ASSERT_NO_FATAL_FAILURE(StartBrain());
    const std::wstring pressed = L"desk-2";
    const std::wstring after = L"desk-3";
    const int result = RunWindow([&] {
        ASSERT_NE(servers.a.Send(desktoptest::ConnectMessage(0)), 0u);
        ASSERT_TRUE(test::WaitProcessingEvents([&] { return gui->BridgeForTest()->connectedToServer(); }));
        Network::Brevant::JsonMsgConversationsList list;
        list.Abonent.Id = AbonentUniq();
        list.Conversations =
            std::make_shared<Network::Brevant::ConversationList>(Network::Brevant::ConversationList{
                Cell(L"desk-1", L"Desk one"), Cell(pressed, L"Desk two"), Cell(after, L"Desk three")});
        ASSERT_NE(servers.a.Send(list), 0u);
        ASSERT_TRUE(test::WaitProcessingEvents(
            [] { return TalkButtonOf("Desk two") && TalkButtonOf("Desk three"); }));

        Click(TalkButtonOf("Desk two"));
        // A press on another cell after it: once its action is everywhere, a second action for the first
        // partner would have come before it on the same link.
        Click(TalkButtonOf("Desk three"));
        EXPECT_TRUE(test::WaitProcessingEvents([&] { return EveryLinkGotActionFor(after); }));

        const std::wstring dialog =
            BrevantCommon::VoiceStateToString(static_cast<int32_t>(BrevantCommon::VoiceState::Dialog));
        std::vector<uint32_t> ids;
        for (FakeIntercomServer* server : servers.Both())
            for (size_t network = 0; network < kNetworks; ++network) {
                const auto actions = ActionsFor(*server, network, pressed);
                ASSERT_EQ(actions.size(), 1u) << desktoptest::Dump(*server);
                const JSON::Value* abonent = actions[0].FindItem(L"Abonent");
                ASSERT_NE(abonent, nullptr);
                EXPECT_EQ(abonent->GetString(L"Id", L""), AbonentUniq());
                EXPECT_EQ(actions[0].FindItem(L"Partner")->GetString(L"Type", L""), L"Abonent");
                EXPECT_EQ(actions[0].GetString(L"SelfState", L""), dialog);
                ids.push_back(actions[0].GetUInt(L"msg_id", 0));
            }
        ASSERT_EQ(ids.size(), servers.Both().size() * kNetworks);
        EXPECT_NE(ids[0], 0u);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), ids[0]), static_cast<std::ptrdiff_t>(ids.size()));
    });
    EXPECT_EQ(result, 0);
}

} // namespace
