/*
 * Checks that the resources compiled into the program can be found and hold what the window needs:
 * the QML module file and documents, the fonts and the licence texts. The tests read them through
 * Qt's ":/" paths, mostly by way of one helper that returns the whole content. Fonts are also
 * parsed and registered with Qt, so a damaged file fails here and not as a wrong typeface on
 * screen.
 */
#include "ui_resources.h"

#include <QtCore/QFile>
#include <QtCore/QResource>
#include <QtCore/QString>
#include <QtCore/QtEndian>
#include <QtGui/QFontDatabase>
#include <QtGui/QRawFont>
#include <gtest/gtest.h>

namespace {

const QString kQmlFolder = QStringLiteral(":/qml/");
const QString kFontFolder = QStringLiteral(":/qml/resources/fonts/");
const QString kLicenceFile = QStringLiteral(":/qml/resources/third-party-licenses/LGPL-3.0.txt");

// Gives an empty array both for a resource that cannot be opened and for one without content, so
// callers that must tell these apart check existence separately.
QByteArray ReadResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

TEST(UiResourcesTest, RegisteringAgainKeepsBothCollections) {
    BrvDesktop::RegisterUiResources();
    BrvDesktop::RegisterUiResources();
    EXPECT_TRUE(QFile::exists(kQmlFolder + "qmldir"));
    EXPECT_TRUE(QFile::exists(":/en_US.qm"));
    EXPECT_TRUE(QFile::exists(":/ru_RU.qm"));
}

TEST(UiResourcesTest, ModuleFileDeclaresTheTwoSingletons) {
    const QString qmldir = QString::fromUtf8(ReadResource(kQmlFolder + "qmldir"));
    // The line break is part of the match, so the file name must end the line; a file saved with
    // "\r\n" line ends would fail.
    EXPECT_TRUE(qmldir.contains("singleton Style 1.0 Style.qml\n"));
    EXPECT_TRUE(qmldir.contains("singleton Fonts 1.0 Fonts.qml\n"));
    EXPECT_TRUE(QFile::exists(kQmlFolder + "Style.qml"));
    EXPECT_TRUE(QFile::exists(kQmlFolder + "Fonts.qml"));
}

struct Font {
    const char* file;
    int weightClass;
};

const QString kFontFamily = QStringLiteral("Open Sans");
const Font kFonts[] = {
    {"OpenSans-Light.ttf", 300},
    {"OpenSans-Regular.ttf", 400},
};

// The weight class of the font's OS/2 table (100 thin ... 400 regular ... 900 black).
int WeightClass(const QRawFont& font) {
    // In the OS/2 table two 16-bit fields, the version and the average character width, come
    // before the weight class.
    constexpr int kWeightClassOffset = 4;
    const QByteArray os2 = font.fontTable("OS/2");
    // A missing table comes back empty; the result 0 then equals none of the expected weights, and
    // the comparison fails without reading past the end.
    if (os2.size() < kWeightClassOffset + 2) {
        return 0;
    }
    // Font tables are big-endian: the bytes 0x01 0x2C give 300 on any host.
    return qFromBigEndian<quint16>(os2.constData() + kWeightClassOffset);
}

TEST(UiResourcesTest, FontsLoadWithTheirWeights) {
    // A raw font needs some size, but the family name and weight class do not depend on it.
    constexpr qreal kPixelSize = 16;
    for (const Font& expected : kFonts) {
        const QByteArray data = ReadResource(kFontFolder + expected.file);
        const QRawFont raw(data, kPixelSize);
        ASSERT_TRUE(raw.isValid()) << expected.file;
        EXPECT_EQ(raw.familyName(), kFontFamily) << expected.file;
        EXPECT_EQ(WeightClass(raw), expected.weightClass) << expected.file;

        const int id = QFontDatabase::addApplicationFontFromData(data);
        ASSERT_NE(id, -1) << expected.file;
        // Both files must report the one family name, so that a face is chosen by its weight.
        EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList{kFontFamily}) << expected.file;
        // Takes the font out again so that the next one is registered without it.
        EXPECT_TRUE(QFontDatabase::removeApplicationFont(id));
    }
}

struct WindowDocument {
    const char* name;
    bool compressed;
};

// The flags record how each file is stored. The resource compiler keeps the compressed form only
// when it saves enough, so a document that grows or shrinks much may need its flag changed.
const WindowDocument kWindowDocuments[] = {
    {"DesktopApplication.qml", false}, {"ApplicationWindowArea.qml", true},
    {"SortFilterModel.qml", false},    {"AbonentCell.qml", true},
    {"AbonentSettingsMenu.qml", true}, {"ModalDialog.qml", true},
    {"CommonButton.qml", false},       {"Circle.qml", false},
};

TEST(UiResourcesTest, WindowDocumentsLieInTheQmlFolderTheLargerCompressed) {
    for (const WindowDocument& document : kWindowDocuments) {
        const QResource resource(kQmlFolder + document.name);
        ASSERT_TRUE(resource.isValid()) << document.name;
        EXPECT_EQ(resource.compressionAlgorithm() != QResource::NoCompression, document.compressed)
            << document.name;
        // QFile unpacks compressed resources, so this also covers reading the compressed ones.
        EXPECT_FALSE(ReadResource(kQmlFolder + document.name).isEmpty()) << document.name;
    }
}

TEST(UiResourcesTest, FontLicenceLiesBesideTheFonts) {
    EXPECT_TRUE(ReadResource(kFontFolder + "LICENSE-Apache-2.0.txt").contains("Apache License"));
}

TEST(UiResourcesTest, LicenceIsHtml) {
    const QString text = QString::fromUtf8(ReadResource(kLicenceFile));
    // Stops here for a missing file, as the checks below would all fail for the same reason.
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.startsWith("<html>"));
    EXPECT_TRUE(text.contains("<h2>GNU LESSER GENERAL PUBLIC LICENSE</h2>"));
    EXPECT_TRUE(text.contains("<p>"));
    EXPECT_TRUE(text.contains("<li>"));
    EXPECT_TRUE(text.contains("Version 3, 29 June 2007"));
    // Trimming allows a line break after the closing tag, whereas nothing may stand before the
    // opening one.
    EXPECT_TRUE(text.trimmed().endsWith("</html>"));
}

} // namespace
