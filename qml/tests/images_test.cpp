/*
 * Loads each listed picture from the compiled-in Qt resources and checks its pixel size and its
 * transparent corner. Both tests walk the same table, so a new row is covered by both. The
 * resources must be registered before the tests run, or every image loads as null.
 */
#include <QtCore/QString>
#include <QtGui/QImage>
#include <gtest/gtest.h>

namespace {

// The leading colon makes Qt look in the resources rather than on disk.
const QString kImageFolder = QStringLiteral(":/qml/resources/images/");

struct Image {
    const char* name;
    int width;
    int height;
};

// The numbers in a name do not settle the size: Home36x36Hover is 56 by 56.
const Image kImages[] = {
    {"Logo", 256, 20},
    {"56x56ListenON", 56, 56},
    {"56x56ListenONHover", 56, 56},
    {"56x56ListenOFF", 56, 56},
    {"56x56ListenOFFHover", 56, 56},
    {"56x56TalkON", 56, 56},
    {"56x56TalkONHover", 56, 56},
    {"56x56TalkONRed", 56, 56},
    {"56x56TalkONRedHover", 56, 56},
    {"56x56TalkOFF", 56, 56},
    {"56x56TalkOFFHover", 56, 56},
    {"56x56DisableSpeaker", 56, 56},
    {"56x56DisableSpeakerHover", 56, 56},
    {"56x56Mute", 56, 56},
    {"56x56MuteHover", 56, 56},
    {"56x56Settings", 56, 56},
    {"56x56SettingsHover", 56, 56},
    {"Home36x36", 36, 36},
    {"Home36x36Hover", 56, 56},
    {"Home36x36Red", 36, 36},
    {"Home36x36RedHover", 56, 56},
    {"Home36x36Disabled", 56, 56},
    {"36x36Desktop", 36, 36},
    {"36x36Group", 36, 36},
    {"36x36PG440", 36, 36},
    {"36x36NoConnection", 36, 36},
    {"36x36PreDefined", 36, 36},
    {"36x36Enforced", 36, 36},
    {"36x36FavoriteON", 36, 36},
    {"36x36FavoriteONHover", 36, 36},
    {"36x36FavoriteHover", 36, 36},
    {"36x36FavoriteOFF", 36, 36},
    {"SettingsGrey48x48", 48, 48},
    {"Status64x64On", 64, 64},
    {"Status64x64Off", 64, 64},
    {"Network64x64On", 64, 64},
    {"Network64x64Off", 64, 64},
    {"Audio64x64On", 64, 64},
    {"Audio64x64Off", 64, 64},
    {"Status32x32On", 32, 32},
    {"Status32x32Off", 32, 32},
    {"Network32x32On", 32, 32},
    {"Network32x32Off", 32, 32},
    {"Audio32x32On", 32, 32},
    {"Audio32x32Off", 32, 32},
    {"Back48x48", 48, 48},
    {"Apply48x48", 48, 48},
    {"Back32x32", 32, 32},
    {"Apply32x32", 32, 32},
};
// Kept apart from the table so that adding or dropping a row without changing this number stops
// the build.
constexpr size_t kImageCount = 49;
static_assert(std::size(kImages) == kImageCount);

TEST(ImagesTest, EveryImageHasItsSize) {
    for (const Image& expected : kImages) {
        const QImage image(kImageFolder + expected.name + ".png");
        // A missing image ends the test here, as its size would mean nothing; a wrong size is only
        // recorded and the loop goes on.
        ASSERT_FALSE(image.isNull()) << expected.name;
        EXPECT_EQ(image.width(), expected.width) << expected.name;
        EXPECT_EQ(image.height(), expected.height) << expected.name;
    }
}

TEST(ImagesTest, ImagesAreDrawnOnTransparency) {
    for (const Image& expected : kImages) {
        const QImage image(kImageFolder + expected.name + ".png");
        // Checked before the pixel, because a format without alpha reads as fully opaque.
        ASSERT_TRUE(image.hasAlphaChannel()) << expected.name;
        // Only the top left pixel is sampled; alpha 0 means fully transparent, so artwork must not
        // reach that corner.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << expected.name;
    }
}

} // namespace
