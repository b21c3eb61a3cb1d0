// mkinstall over an installation that was played: the player's files (user.dat, char.bin) are
// kept, every other file is written again, and what is missing is written. Tests start from the
// files as written whatever was played: their copies take the player's files from fresh/.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/sample_install.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;  // relative path -> bytes

std::string ReadBytes(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

Files ReadTree(const std::string& root) {
    Files files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            files[fs::relative(e.path(), root).string()] = ReadBytes(e.path());
    return files;
}

int RunCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunMkinstall(const std::string& dir) {
    return RunCommand("'" MKINSTALL_PROGRAM "' '" + dir + "' >/dev/null");
}

// The installation as written once for the suite; each test plays copies of it.
class Mkinstall : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sample = new TempDir;
        ASSERT_EQ(RunMkinstall(sample->Path()), 0);
        written = new Files(ReadTree(sample->Path()));
    }
    static void TearDownTestSuite() {
        delete written;
        delete sample;
    }
    // A copy of the installation as written, played: user.dat and char.bin changed as the game
    // changes them.
    std::string Played(const std::string& name) const {
        fs::copy(sample->Path(), root.File(name), fs::copy_options::recursive);
        root.Write(name + "/user.dat", kPlayedUser);
        root.Write(name + "/char.bin", kPlayedCharacters);
        return root.File(name);
    }
    static constexpr const char* kPlayedUser = "[main]\naccount=thorn\nlast_slot=2\n[keyboard]\nforward=17\n";
    static constexpr const char* kPlayedCharacters = "\x08\x01\x02played characters";
    static inline TempDir* sample = nullptr;
    static inline Files* written = nullptr;
    TempDir root;
};

TEST_F(Mkinstall, WritesThePlayersFilesWhereTheInstallationHasNone) {
    Files& w = *written;
    ASSERT_TRUE(w.count("user.dat") && w.count("char.bin"));
    EXPECT_NE(w["user.dat"].find("[main]"), std::string::npos);
    EXPECT_GT(w["char.bin"].size(), 100u);
    EXPECT_EQ(w["fresh/user.dat"], w["user.dat"]);
    EXPECT_EQ(w["fresh/char.bin"], w["char.bin"]);
}

// Written again over a played installation with some of its files changed or gone: the player's
// files are what the player left, where there are any; every other file is as written before.
// A test's copy of it, made by the test support or by the CMake script the demo runs use, starts
// from the player's files as written.
TEST_F(Mkinstall, KeepsThePlayersFilesAndWritesEveryOtherAgain) {
    struct Case {
        const char* name;
        const char* removed;  // a player's file the installation no longer has
        const char* kept;     // the other, with the player's bytes
        const char* keptBytes;
    };
    const Case cases[] = {
        {"characters gone", "char.bin", "user.dat", kPlayedUser},
        {"settings gone", "user.dat", "char.bin", kPlayedCharacters},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = Played(c.name);
        fs::remove(fs::path(dir) / c.removed);
        // Files of the installation's own, changed or lost, come back as written.
        root.Write(std::string(c.name) + "/main.dat", "[main]\nname=changed\n");
        root.Write(std::string(c.name) + "/fresh/user.dat", "changed");
        root.Write(std::string(c.name) + "/sgfs/sample.sgf", "changed");
        fs::remove(fs::path(dir) / "keyboard.dat");
        fs::remove_all(fs::path(dir) / "fonts");

        ASSERT_EQ(RunMkinstall(dir), 0);
        Files expected = *written;
        expected[c.kept] = c.keptBytes;
        const Files now = ReadTree(dir);
        EXPECT_EQ(now.size(), expected.size());
        for (const auto& [name, bytes] : expected) {
            const auto it = now.find(name);
            ASSERT_NE(it, now.end()) << name;
            EXPECT_TRUE(it->second == bytes) << name << " is not as expected";
        }

        const std::string copy = root.File(std::string(c.name) + " copy"), work = root.File(std::string(c.name) + " work");
        CopySampleInstallation(dir, copy);
        ASSERT_EQ(RunCommand("'" CMAKE_PROGRAM "' -DINSTALL='" + dir + "' -DWORK='" + work + "' -P '" COPY_INSTALL_SCRIPT
                             "' >/dev/null"),
                  0);
        for (const std::string& made : {copy, work})
            for (const char* name : {"user.dat", "char.bin"})
                EXPECT_TRUE(ReadBytes(fs::path(made) / name) == written->at(name)) << made << ": " << name << " is not as written";
    }
}

}  // namespace
