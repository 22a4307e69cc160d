#pragma once

#include <QtGlobal>
#include <gtest/gtest.h>

namespace test {

// Headless, with the software renderer, whatever the calling shell sets: for a test program whose tests
// make their own Qt applications. Register it once per program with testing::AddGlobalTestEnvironment.
class HeadlessQt final : public testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
    }
};

} // namespace test
