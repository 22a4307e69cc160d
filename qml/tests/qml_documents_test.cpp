#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTranslator>
#include <QtGui/QImage>
#include <gtest/gtest.h>

namespace {

const QString kDocumentFolder = QStringLiteral(":/qml");
const QString kImageFolder = QStringLiteral(":/qml/resources/images/");

// Images whose name does not give their size.
const QSet<QString> kUnsizedNames = {QStringLiteral("Logo"), QStringLiteral("Home36x36Hover"),
                                     QStringLiteral("Home36x36RedHover"),
                                     QStringLiteral("Home36x36Disabled")};

struct Document {
    QString name; // the file name without ".qml": the translation context of its texts
    QString text;
};

std::vector<Document> ReadDocuments() {
    std::vector<Document> documents;
    const QDir folder(kDocumentFolder);
    for (const QString& file : folder.entryList({QStringLiteral("*.qml")}, QDir::Files)) {
        QFile source(folder.filePath(file));
        if (source.open(QIODevice::ReadOnly))
            documents.push_back({file.chopped(4), QString::fromUtf8(source.readAll())});
    }
    return documents;
}

// Every string literal of the documents that names a whole image: a size in its name, or the logo. A
// bare size ("48x48.png") ends a name put together at run time; the image table covers those.
QSet<QString> NamedImages(const std::vector<Document>& documents) {
    static const QRegularExpression pattern(QStringLiteral(
        "\"((?:[A-Za-z]+\\d+x\\d+[A-Za-z0-9]*)|(?:\\d+x\\d+[A-Za-z][A-Za-z0-9]*)|Logo)(?:\\.png)?\""));
    QSet<QString> names;
    for (const Document& document : documents) {
        for (auto match = pattern.globalMatch(document.text); match.hasNext();)
            names.insert(match.next().captured(1));
    }
    return names;
}

// Buttons add "Hover" to their picture's name while the mouse is on them.
bool HasHoverVariant(const QString& name) {
    return name.startsWith(QStringLiteral("56x56")) || name == QStringLiteral("Home36x36") ||
           name == QStringLiteral("Home36x36Red");
}

void ExpectImageAtItsSize(const QString& name) {
    const QImage image(kImageFolder + name + QStringLiteral(".png"));
    ASSERT_FALSE(image.isNull()) << name.toStdString() << " is missing";
    if (kUnsizedNames.contains(name))
        return;
    static const QRegularExpression size(QStringLiteral("(\\d+)x(\\d+)"));
    const auto match = size.match(name);
    EXPECT_EQ(image.width(), match.captured(1).toInt()) << name.toStdString();
    EXPECT_EQ(image.height(), match.captured(2).toInt()) << name.toStdString();
}

TEST(QmlDocuments, EveryImageTheyNameExistsAtItsSize) {
    const QSet<QString> names = NamedImages(ReadDocuments());
    ASSERT_TRUE(names.contains(QStringLiteral("56x56TalkONRed")));
    for (const QString& name : names) {
        ExpectImageAtItsSize(name);
        if (HasHoverVariant(name))
            ExpectImageAtItsSize(name + QStringLiteral("Hover"));
    }
}

TEST(QmlDocuments, EveryTranslatedTextResolvesInRussian) {
    QTranslator russian;
    ASSERT_TRUE(russian.load(QStringLiteral(":/ru_RU")));
    static const QRegularExpression call(QStringLiteral("qsTr\\(\"((?:[^\"\\\\]|\\\\.)*)\""));
    int texts = 0;
    for (const Document& document : ReadDocuments()) {
        const QByteArray context = document.name.toUtf8();
        for (auto match = call.globalMatch(document.text); match.hasNext(); ++texts) {
            const QByteArray source = match.next().captured(1).toUtf8();
            EXPECT_FALSE(russian.translate(context.constData(), source.constData()).isNull())
                << context.constData() << " / " << source.constData();
        }
    }
    EXPECT_GT(texts, 0);
}

} // namespace
