#include "ui_resources.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

// The Qt objects under test need an application object on the test's (GUI) thread, and the window's
// resources (licence text, catalogues).
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    BrvDesktop::RegisterUiResources();
    return RUN_ALL_TESTS();
}
