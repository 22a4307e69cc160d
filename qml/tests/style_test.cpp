/*
 * Checks the QML Style and Fonts objects against values written out in C++. Before each test the
 * fixture compiles a small probe document in a fresh engine and keeps its style object; the tests
 * then read properties by name through Qt's property system and compare them with the tables.
 * Derived colors are computed from the base colors with QColor's own lighter and darker.
 */
#include <QtCore/QByteArray>
#include <QtCore/QUrl>
#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A document placed in the resource folder, so that its module file supplies Style and Fonts.
const QUrl kProbeUrl(QStringLiteral("qrc:/qml/StyleProbe.qml"));
const QByteArray kProbe = R"(import QtQuick 2.12
QtObject {
    property QtObject style: Style
    property QtObject fonts: Fonts
})";

constexpr int kPercent = 100;

QColor Rgb(int red, int green, int blue) {
    return QColor(red, green, blue);
}
// QColor takes whole percents, hence the conversion: 1.5 becomes 150 and turns a gray of 108 into
// one of 162. Rounding matters for 1.075, which gives 107.5 and so 108; truncation would give 107.
QColor Lighter(const QColor& color, double factor) {
    return color.lighter(qRound(factor * kPercent));
}
QColor Darker(const QColor& color, double factor) {
    return color.darker(qRound(factor * kPercent));
}

class StyleTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can use _probe and
    // _style without checking them again.
    void SetUp() override {
        QQmlComponent component(&_engine);
        component.setData(kProbe, kProbeUrl);
        _probe.reset(component.create());
        ASSERT_NE(_probe, nullptr) << component.errorString().toStdString();
        _style = _probe->property("style").value<QObject*>();
        ASSERT_NE(_style, nullptr);
    }

    // A name the object lacks yields an invalid QVariant. The tests check for that before
    // converting, because toInt would turn it into a plain 0.
    QVariant Value(const char* name) const { return _style->property(name); }

    // The engine is declared first so that the probe created in it is destroyed before it.
    QQmlEngine _engine;
    std::unique_ptr<QObject> _probe;
    QObject* _style = nullptr;
};

struct ColorValue {
    const char* name;
    QColor color;
};

// These must stay above kColors: objects in one file are initialized in order of definition, and
// the table computes its darker and lighter entries from them.
const QColor kCellRegular = Rgb(68, 68, 68);
const QColor kCellPreAssigned = Rgb(87, 64, 64);
const QColor kCellEnforced = Rgb(87, 80, 64);
constexpr double kDisconnectedFactor = 1.2;
constexpr double kHoverFactor = 1.075;
constexpr double kDefaultFactor = 1.5;

const ColorValue kColors[] = {
    {"backgroundColor", Rgb(51, 51, 51)},
    {"connectionOnColor", Rgb(70, 219, 0)},
    {"connectionOffColor", Rgb(255, 81, 81)},
    {"enabledOffColor", Rgb(255, 184, 0)},
    {"tooltipBackgroundColor", Rgb(108, 108, 108)},
    {"tooltipBorderColor", Lighter(Rgb(108, 108, 108), kDefaultFactor)},
    {"tooltipTextColor", Rgb(255, 255, 255)},
    {"cellRegularBackgroundColor", kCellRegular},
    {"cellPreAssignedBackgroundColor", kCellPreAssigned},
    {"cellEnforcedBackgroundColor", kCellEnforced},
    {"cellDisconnectedRegularBackgroundColor", Darker(kCellRegular, kDisconnectedFactor)},
    {"cellDisconnectedPreAssignedBackgroundColor", Darker(kCellPreAssigned, kDisconnectedFactor)},
    {"cellDisconnectedEnforcedBackgroundColor", Darker(kCellEnforced, kDisconnectedFactor)},
    {"cellHoverRegularBackgroundColor", Lighter(kCellRegular, kHoverFactor)},
    {"cellHoverPreAssignedBackgroundColor", Lighter(kCellPreAssigned, kHoverFactor)},
    {"cellHoverEnforcedBackgroundColor", Lighter(kCellEnforced, kHoverFactor)},
    {"cellHoverDisconnectedRegularBackgroundColor",
     Lighter(Darker(kCellRegular, kDisconnectedFactor), kHoverFactor)},
    {"cellHoverDisconnectedPreAssignedBackgroundColor",
     Lighter(Darker(kCellPreAssigned, kDisconnectedFactor), kHoverFactor)},
    {"cellHoverDisconnectedEnforcedBackgroundColor",
     Lighter(Darker(kCellEnforced, kDisconnectedFactor), kHoverFactor)},
    {"cellTalkingAbonentNameColor", Rgb(255, 255, 255)},
    {"cellSilentAbonentNameColor", Rgb(180, 180, 180)},
    {"cellDisconnectedAbonentNameColor", Darker(Rgb(180, 180, 180), 1.8)},
    {"settingsMenuBackgroundColor", Rgb(108, 108, 108)},
    {"labelColor", Rgb(173, 173, 173)},
    {"selectedLabelColor", Rgb(255, 81, 81)},
    {"settingTextColor", Rgb(228, 228, 228)},
};

TEST_F(StyleTest, ColorsMatchTheirValues) {
    for (const ColorValue& expected : kColors) {
        const QVariant value = Value(expected.name);
        ASSERT_TRUE(value.canConvert<QColor>()) << expected.name;
        // rgba() holds eight bits for each channel and includes alpha, so an unexpected
        // transparency fails while finer rounding does not.
        EXPECT_EQ(value.value<QColor>().rgba(), expected.color.rgba())
            << expected.name << " " << value.value<QColor>().name().toStdString();
    }
}

struct SizeValue {
    const char* name;
    int value;
};

// The sums are written out: 366 is 350 + 2 * 8 and 166 is 150 + 2 * 8, so a new spacing or cell
// size affects the grid rows as well.
const SizeValue kSizes[] = {
    {"gridCellSpacing", 8},
    {"abonentCellWidth", 350},
    {"abonentCellHeight", 150},
    {"gridCellWidth", 366},
    {"gridCellHeight", 166},
    {"settingLabelPixelSize", 16},
    {"settingTextPixelSize", 20},
    {"titleLabelPixelSize", 28},
    {"leftSetingsCategoryPixelSize", 24},
    {"topSetingsCategoryPixelSize", 20},
};

TEST_F(StyleTest, SizesMatchTheirValues) {
    for (const SizeValue& expected : kSizes) {
        const QVariant value = Value(expected.name);
        ASSERT_TRUE(value.isValid()) << expected.name;
        EXPECT_EQ(value.toInt(), expected.value) << expected.name;
    }
}

TEST_F(StyleTest, FontLoadersLoadBothWeights) {
    QObject* fonts = _probe->property("fonts").value<QObject*>();
    ASSERT_NE(fonts, nullptr);
    for (const char* loaderName : {"circleLight", "circle"}) {
        QObject* loader = fonts->property(loaderName).value<QObject*>();
        ASSERT_NE(loader, nullptr) << loaderName;
        constexpr int kReady = 1; // FontLoader.Ready: local files load at once
        EXPECT_EQ(loader->property("status").toInt(), kReady) << loaderName;
        // The name is the font family, so both weights are expected to report the same one.
        EXPECT_EQ(loader->property("name").toString(), QStringLiteral("Open Sans")) << loaderName;
    }
}

} // namespace
