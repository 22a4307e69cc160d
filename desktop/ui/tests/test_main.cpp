#include <QCoreApplication>
#include <gtest/gtest.h>

// The Qt objects under test need an application object on the test's (GUI) thread.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
