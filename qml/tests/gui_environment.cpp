/*
 * Gives the tests one Qt application and the registered resources before the first test, and
 * removes the application after the last.
 */
#include "ui_resources.h"

#include <QtCore/QByteArray>
#include <QtGui/QGuiApplication>
#include <gtest/gtest.h>
#include <memory>

namespace {

// One QGuiApplication for the whole test program, on the offscreen platform unless told otherwise.
class GuiEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        // Qt reads the variable while the application is constructed, so it must be set first.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
        }
        _app = std::make_unique<QGuiApplication>(_argc, _argv);
        BrvDesktop::RegisterUiResources();
    }
    void TearDown() override { _app.reset(); }

private:
    // QGuiApplication keeps using argc and argv, so they are declared before _app and outlive it.
    char _name[16] = "brevant_qml";
    char* _argv[2] = {_name, nullptr};
    int _argc = 1;
    std::unique_ptr<QGuiApplication> _app;
};

[[maybe_unused]] ::testing::Environment* const kGuiEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace
