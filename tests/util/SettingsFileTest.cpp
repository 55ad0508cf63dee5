// The settings file: outside input when read, replaced whole when written.
#include "util/SettingsFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace korvel {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder named by the process id. Put writes the settings file byte for
// byte, always under the same name, so a later Put replaces an earlier one; Slurp reads a file
// back whole.
class SettingsFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("korvel-settings-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Put(const std::string& text) {
        const std::string path = (dir_ / "settings").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path dir_;
};

// Each text is read by a fresh TSettingsFile, so nothing carries over from the case before. A
// volume of 101 must give no value at all, not the nearest allowed 100.
TEST_F(SettingsFileTest, ReadsWhatIsASettingAndIgnoresTheRest) {
    const struct {
        const char* name;
        std::string text;
        std::optional<int> volume;
    } cases[] = {
        {"one line", "volume=80\n", 80},
        {"CR LF, unended, among others", "zoom=200\r\nvolume=35", 35},
        {"the last of two", "volume=10\nvolume=20\n", 20},
        {"out of range", "volume=101\n", std::nullopt},
        {"not a number", "volume=loud\n", std::nullopt},
        {"a number and more", "volume=50%\n", std::nullopt},
        {"no such key", "volumes=50\n", std::nullopt},
        {"junk before",
         "\x7F"
         "ELF\x02\x01\n=5\nvolume\nvolume=60\n",
         60},
        {"a control character in the value", "volume=6\x01\n", std::nullopt},
        {"past the bytes read", std::string(kMaxSettingsBytes, '#') + "\nvolume=70\n",
         std::nullopt},
        {"empty", "", std::nullopt},
    };
    // In the case past the bytes read, kMaxSettingsBytes of '#' stand before volume=70, so the
    // setting lies beyond what Read takes in.
    for (const auto& c : cases) {
        TSettingsFile settings(Put(c.text));
        settings.Read();
        EXPECT_EQ(settings.Number("volume", 0, 100), c.volume) << c.name;
    }
}

TEST_F(SettingsFileTest, WhatIsNoFileGivesNoSettings) {
    const std::string folder = (dir_ / "folder").string();
    fs::create_directory(folder);
    const std::string fifo = (dir_ / "fifo").string();
    // A plain open of a FIFO for reading waits for a writer, and none comes here, so a Read that
    // did so would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {(dir_ / "missing").string(), folder, fifo}) {
        TSettingsFile settings(path);
        settings.Read();
        EXPECT_EQ(settings.Value("volume"), std::nullopt) << path;
    }
}

TEST_F(SettingsFileTest, WriteKeepsTheOtherSettings) {
    // The line without '=' is dropped by the first write, volume changes in its own place, and
    // speed, a new key, goes to the end.
    const std::string path = Put("zoom=200\njunk\nvolume=10\n");
    TSettingsFile settings(path);
    EXPECT_EQ(settings.Write("volume", "90"), "");
    EXPECT_EQ(Slurp(path), "zoom=200\nvolume=90\n");
    EXPECT_EQ(settings.Write("speed", "1"), "");
    EXPECT_EQ(Slurp(path), "zoom=200\nvolume=90\nspeed=1\n");
    // Write returns an empty string when it succeeds. A line break in a key or value would make
    // two lines of one setting, so both are refused.
    EXPECT_NE(settings.Write("two\nlines", "1"), "");
    EXPECT_NE(settings.Write("volume", "a\nb"), "");
    EXPECT_EQ(Slurp(path), "zoom=200\nvolume=90\nspeed=1\n") << "a refused setting writes nothing";

    // The folder is made on the first write.
    TSettingsFile fresh((dir_ / "new" / "settings").string());
    EXPECT_EQ(fresh.Write("volume", "40"), "");
    fresh.Read();
    EXPECT_EQ(fresh.Number("volume", 0, 100), 40);
}

} // namespace
} // namespace korvel
