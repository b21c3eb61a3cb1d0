/*
 * Checks how LoadScreenFiles fills g_screenFiles from the [screens] section of main.dat. The first
 * test proves each of the six keys lands in its own field. The second shows that a missing key
 * logs its name and ends the process with code -1. Every test starts and ends with an empty
 * g_screenFiles and a cleared config cache, so no test sees another test's values.
 */
#include "client/core/screen_files.h"

#include <gtest/gtest.h>

#include <string>

#include "client/core/config_file.h"
#include "client/core/error_log.h"
#include "tests/support/headless.h"
#include "tests/support/temp_dir.h"

namespace {

class ScreenFilesTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        dir.Enter();
        g_screenFiles = ScreenFiles{};
        // The all-null call drops any cached config file, so the main.dat written in each test is
        // read fresh.
        GetConfigString(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
    }
    void TearDown() override {
        CloseErrorLog();
        GetConfigString(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
        g_screenFiles = ScreenFiles{};
        HeadlessTest::TearDown();
    }
    TempDir dir;
};

const char* const kKeys[] = {"menu", "gamebackfile", "chatbackfile", "kbdcfgbackfile", "summarybackfile",
                             "charmanbackfile"};

TEST_F(ScreenFilesTest, SixKeysAreReadInTheirPlaces) {
    // These are the values held before any load; the load below must replace both.
    EXPECT_STREQ(g_screenFiles.menu, "wyzards2.pcx");
    EXPECT_STREQ(g_screenFiles.characterBack, "screen2.pcx");
    std::string text = "[screens]\n";
    for (const char* key : kKeys)
        text += std::string(key) + "=" + key + ".pcx\n";
    // Each key's value is its own name plus ".pcx", so a field filled from the wrong key fails its
    // check.
    dir.Write("main.dat", text);
    LoadScreenFiles();
    EXPECT_STREQ(g_screenFiles.menu, "menu.pcx");
    EXPECT_STREQ(g_screenFiles.gameBack, "gamebackfile.pcx");
    EXPECT_STREQ(g_screenFiles.chatBack, "chatbackfile.pcx");
    EXPECT_STREQ(g_screenFiles.keyboardBack, "kbdcfgbackfile.pcx");
    EXPECT_STREQ(g_screenFiles.summaryBack, "summarybackfile.pcx");
    EXPECT_STREQ(g_screenFiles.characterBack, "charmanbackfile.pcx");
}

TEST_F(ScreenFilesTest, AMissingKeyIsLoggedAndEndsTheProgram) {
    for (const char* missing : kKeys) {
        std::string text = "[screens]\n";
        for (const char* key : kKeys)
            if (key != missing)
                text += std::string(key) + "=" + std::string(60, 'x') + "\n";
        dir.Write("main.dat", text);
        // main.dat is rewritten on every pass, so the cache is cleared again before the next load.
        GetConfigString(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
        ASSERT_TRUE(OpenErrorLog("error.log"));
        // Starting at 0 means a load that returns instead of exiting fails the -1 check.
        int code = 0;
        try {
            LoadScreenFiles();
        } catch (const ProcessExit& e) {
            code = e.code;
        }
        CloseErrorLog();
        EXPECT_EQ(code, -1) << missing;
        EXPECT_NE(dir.Read("error.log").find(std::string("No entry for ") + missing + " in file: main.dat\n"),
                  std::string::npos)
            << missing;
        // Names are kept to 49 characters.
        if (missing != kKeys[0]) {
            // When menu is the omitted key it gets no 60-character value, so only the other five
            // passes check its truncation.
            EXPECT_EQ(std::string(g_screenFiles.menu), std::string(49, 'x'));
        }
    }
}

}  // namespace
