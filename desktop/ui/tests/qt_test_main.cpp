#include <QCoreApplication>
#include <gtest/gtest.h>

// The model tests need a Qt application object for the meta-type system; no event loop runs.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
