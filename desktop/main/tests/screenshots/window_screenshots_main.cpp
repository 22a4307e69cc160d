// The client as brevant-desktop runs it, taking pictures of its own window: once the main window shows
// its cells with the server connected and voice coming in, it saves the window to $BREVANT_SHOT_MAIN,
// clicks the settings button, saves the settings page to $BREVANT_SHOT_SETTINGS and closes the window.
// Meant for a real screen or a virtual one with OpenGL (xvfb-run), against the demo servers.
#include "desktop_application.h"
#include "directory_locker.h"
#include "fs/module_path.h"
#include "fs/path.h"
#include "platform/termination_signals.h"

#include <QCoreApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>
#include <cstdio>
#include <functional>

namespace {

// Runs ahead of ordinary static constructors, so threads they start inherit the blocked signals.
[[gnu::constructor(101)]] void TakeTerminationSignals() {
    os::TerminationSignals::Install();
}

constexpr int kPollMs = 100;
constexpr qint64 kSettleMs = 1500;    // a condition must hold this long: the grid's moves have ended
constexpr qint64 kDeadlineMs = 60000; // for each step
constexpr int kCellsShown = 6;
constexpr int kFailed = 3;

// Gives the first Qt Quick window that is exposed, or null before the window appears and after it
// has closed; callers must handle null.
QQuickWindow* Window() {
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(window); quick && quick->isExposed())
            return quick;
    return nullptr;
}

void ForEachItem(QQuickItem* item, const std::function<void(QQuickItem*)>& f) {
    f(item);
    for (QQuickItem* child : item->childItems())
        ForEachItem(child, f);
}

int CellsShown(QQuickWindow* window) {
    int cells = 0;
    ForEachItem(window->contentItem(), [&](QQuickItem* item) {
        // QML adds a generated suffix to the class name of a component, so only the beginning is
        // compared. isVisible is also false when a parent item is hidden.
        if (item->isVisible() && QByteArray(item->metaObject()->className()).startsWith("AbonentCell"))
            ++cells;
    });
    return cells;
}

QObject* Bridge(QQuickWindow* window) {
    QQmlEngine* engine = qmlEngine(window);
    // A missing context property gives an invalid variant, which converts to null, so callers see
    // one kind of "not there".
    return engine ? engine->rootContext()->contextProperty("QmlBridge").value<QObject*>() : nullptr;
}

bool ConnectedWithVoice(QQuickWindow* window) {
    QObject* bridge = Bridge(window);
    return bridge && bridge->property("connectedToServer").toBool() &&
           bridge->property("rtpInputStreamActive").toBool();
}

QQuickItem* SettingsButton(QQuickWindow* window) {
    auto* button = window->findChild<QQuickItem*>("settingsButton");
    return button && button->isVisible() ? button : nullptr;
}

bool SettingsShown(QQuickWindow* window) {
    auto* stack = window->findChild<QQuickItem*>("stackView");
    // Depth 2 means one page pushed over the first; busy stays true during the transition, when a
    // picture would show both pages.
    return stack && stack->property("depth").toInt() == 2 && !stack->property("busy").toBool();
}

// Steps through the pictures on the GUI thread, polling the window.
class Shooter : public QObject {
public:
    explicit Shooter(QObject* parent) : QObject(parent) {
        // The timer fires only once the event loop runs, so the constructor can start it before
        // any window exists.
        connect(&_timer, &QTimer::timeout, this, [this] { _Poll(); });
        _timer.start(kPollMs);
        _stepTime.start();
    }

private:
    struct Step {
        const char* what;
        std::function<bool(QQuickWindow*)> ready;
        std::function<void(QQuickWindow*)> then;
    };

    // Each tick tests the current step. Its condition must hold on every tick for kSettleMs, about
    // 15 ticks of 100 ms, before the action runs; one failed tick starts the count again.
    void _Poll() {
        QQuickWindow* window = Window();
        if (_step == std::size(_steps))
            return;
        const Step& step = _steps[_step];
        if (window && !_pointerAway) {
            // Done once, in the corner of the screen, since a pointer resting on the window could
            // bring hover effects into the pictures.
            QCursor::setPos(window->screen()->geometry().bottomRight());
            _pointerAway = true;
        }
        if (!window || !step.ready(window)) {
            _heldSince.invalidate();
            // _stepTime is not reset when the condition comes and goes, so one that never settles
            // also runs into the deadline.
            if (_stepTime.elapsed() > kDeadlineMs)
                _Fail(step.what);
            return;
        }
        if (!_heldSince.isValid())
            _heldSince.start();
        if (_heldSince.elapsed() < kSettleMs)
            return;
        step.then(window);
        ++_step;
        _heldSince.invalidate();
        _stepTime.restart();
    }

    static void _Save(QQuickWindow* window, const char* variable) {
        // An unset variable skips the picture, but the step still counts as done.
        const QString path = qEnvironmentVariable(variable);
        if (path.isEmpty())
            return;
        const QImage image = window->grabWindow();
        const bool saved = image.save(path, "PNG");
        // A failed save is only printed; the steps go on and the exit code is not touched.
        std::printf("%s %s (%dx%d)\n", saved ? "saved" : "could not save", qPrintable(path), image.width(),
                    image.height());
        std::fflush(stdout);
    }

    static void _Click(QQuickWindow* window) {
        // Not null here: the first step's condition found the button in the same tick.
        QQuickItem* button = SettingsButton(window);
        // The centre is in the button's own coordinates and is mapped to the window's: a 40x40
        // button at (10,20) is clicked at (30,40).
        const QPointF centre(button->width() / 2, button->height() / 2);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, button->mapToScene(centre).toPoint());
    }

    void _Fail(const char* what) {
        std::fprintf(stderr, "window_screenshots: gave up waiting for %s\n", what);
        // Stopped so that later ticks cannot report the same failure again while the loop winds
        // down.
        _timer.stop();
        QCoreApplication::exit(kFailed);
    }

    // Order matters, since the first action's click opens the page the second step waits for. The
    // last condition is always true, yet the settle time still applies, so the window closes about
    // 1.5 s after the settings picture.
    const Step _steps[3] = {
        {"the main window with cells, connected and with voice",
         [](QQuickWindow* w) {
             return CellsShown(w) >= kCellsShown && ConnectedWithVoice(w) && SettingsButton(w);
         },
         [](QQuickWindow* w) {
             _Save(w, "BREVANT_SHOT_MAIN");
             _Click(w);
         }},
        {"the settings page", SettingsShown, [](QQuickWindow* w) { _Save(w, "BREVANT_SHOT_SETTINGS"); }},
        {"nothing", [](QQuickWindow*) { return true; }, [](QQuickWindow* w) { w->close(); }},
    };
    QTimer _timer;
    QElapsedTimer _stepTime;
    QElapsedTimer _heldSince;
    size_t _step = 0;
    bool _pointerAway = false;
};

void StartShooter() {
    new Shooter(QCoreApplication::instance());
}

} // namespace

// Qt calls StartShooter when the application object is constructed. That happens inside the
// client's own GUI code, so this is how the shooter gets in without changing the client.
Q_COREAPP_STARTUP_FUNCTION(StartShooter)

int main(int argc, char** argv) {
    BrvDesktop::DirectoryLocker locker(fs::ParentPath(fs::GetModulePath(true, false)));
    if (!locker.TryLock().IsOk())
        return 1;
    BrvDesktop::DesktopApplication application(argc, argv);
    return application.Run();
}
