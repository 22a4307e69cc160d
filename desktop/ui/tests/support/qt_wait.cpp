/*
 * Hands WaitUntil a condition that runs the thread's pending Qt events before each check of done.
 */
#include "support/qt_wait.h"

#include <QCoreApplication>

namespace test {

bool WaitProcessingEvents(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    return WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            return done();
        },
        deadline);
}

} // namespace test
