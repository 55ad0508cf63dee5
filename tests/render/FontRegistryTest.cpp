/*
 * Checks that a FontRegistry takes the first candidate path Qt can load and reports its path, id
 * and families. The font stays in Qt's application-wide database for as long as the registry
 * lives. Lookups by family name therefore need the registry still in scope.
 */
#include "render/FontRegistry.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <gtest/gtest.h>

#include <filesystem>

namespace korvel {
namespace {

TEST(FontRegistryTest, RegistersTheFirstLoadableCandidateAndRemovesItAtTheEnd) {
    const std::string font = KORVEL_TEST_TTF;
    int id = -1;
    {
        FontRegistry registry({"/nonexistent/k1.ttf", font, "/also/not/there.ttf"});
        ASSERT_TRUE(registry.Registered());
        EXPECT_EQ(registry.Path(), font);
        // Copied out because the registry is gone when the id is looked up again, to see that its
        // font was removed.
        id = registry.Id();
        EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList{"Liberation Serif"});
        EXPECT_EQ(registry.Families(), QStringList{"Liberation Serif"});
    }
    EXPECT_TRUE(QFontDatabase::applicationFontFamilies(id).isEmpty());
}

TEST(FontRegistryTest, NoLoadableCandidateIsNotAnError) {
    FontRegistry registry({"/nonexistent/k1.ttf", __FILE__}); // a file, but no font
    EXPECT_FALSE(registry.Registered());
    EXPECT_TRUE(registry.Path().empty());
}

TEST(FontRegistryTest, MusicFontHasTheKorvelFace) {
    const std::string k1 = KORVEL_TEST_DATA "/k1.ttf";
    if (!std::filesystem::exists(k1)) GTEST_SKIP() << k1 << " is not built yet";
    FontRegistry registry({k1});
    ASSERT_TRUE(registry.Registered());
    EXPECT_TRUE(registry.Families().contains("Korvel"));
    QFont font("Korvel");
    EXPECT_EQ(QFontInfo(font).family(), "Korvel");
}

} // namespace
} // namespace korvel
