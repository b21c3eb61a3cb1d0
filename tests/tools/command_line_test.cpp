// The options of the hand-run programs: what is taken, what ends the program and with which code.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/command_line.h"

namespace {

// number starts at 7 so that a parse which leaves it alone can be told apart from one that sets
// it.
struct Parsed {
    int end = 0;
    std::string text, operand;
    int number = 7;
    bool flag = false;
    std::vector<std::string> pairs;
};

// Sets up one option of each kind plus an operand and parses "prog" followed by args. args is
// taken by value because its strings back argv until the parse ends.
Parsed Parse(std::vector<std::string> args) {
    Parsed p;
    CommandLine line("prog", "[options]", "");
    line.Text("--text", "T", &p.text, "");
    line.Number("--number", "N", &p.number, "", 0, 100);
    line.Flag("--flag", &p.flag, "");
    // Takes two values through v and joins them into one string; the comma operator makes the
    // lambda return true.
    line.Option("--pair", "A B", 2, [&p](char** v) { return p.pairs.push_back(std::string(v[0]) + v[1]), true; }, "");
    line.Operand("dir", &p.operand, "");
    std::vector<char*> argv{const_cast<char*>("prog")};
    for (std::string& a : args)
        argv.push_back(a.data());
    // Keeps usage and error messages out of the test output; the captured text is dropped.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    p.end = line.Parse(static_cast<int>(argv.size()), argv.data());
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return p;
}

TEST(CommandLine, TakesWhatItKnowsAndEndsOnAnythingElse) {
    struct Case {
        std::vector<std::string> args;
        int end;
    };
    // In these cases, -1 means parsing went on. 0 means help was asked, even after another option
    // or before an unknown one. 2 means a usage error.
    const Case cases[] = {
        {{}, -1},
        {{"--text", "a b", "--number", "100", "--flag", "--pair", "x", "y", "here"}, -1},
        {{"--help"}, 0},
        {{"-h", "--bogus"}, 0},
        {{"--flag", "--help"}, 0},
        {{"--bogus"}, 2},
        {{"-x"}, 2},
        {{"--text"}, 2},            // its value missing
        {{"--pair", "x"}, 2},       // one of two
        {{"--number", "101"}, 2},   // above its range
        {{"--number", "-1"}, 2},    // below it
        {{"--number", "12x"}, 2},
        {{"--number", ""}, 2},
        {{"--number", "99999999999"}, 2},
        {{"one", "two"}, 2},        // one operand only
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args)
            shown += "'" + a + "' ";
        EXPECT_EQ(Parse(c.args).end, c.end) << shown;
    }
    // Both --pair options are kept, in order.
    const Parsed p = Parse({"--text", "a b", "--number", "100", "--flag", "--pair", "x", "y", "here", "--pair", "1", "2"});
    EXPECT_EQ(p.text, "a b");
    EXPECT_EQ(p.number, 100);
    EXPECT_TRUE(p.flag);
    EXPECT_EQ(p.operand, "here");
    EXPECT_EQ(p.pairs, (std::vector<std::string>{"xy", "12"}));
    // A value that looks like an option is still the value asked for; "-" alone is an operand.
    EXPECT_EQ(Parse({"--text", "--flag"}).text, "--flag");
    EXPECT_EQ(Parse({"-"}).operand, "-");
}

TEST(CommandLine, TheUsageNamesEveryOption) {
    std::string text;
    CommandLine line("prog", "[--text T] dir", "What it does.");
    line.Text("--text", "T", &text, "a text");
    line.Operand("dir", &text, "a directory");
    const std::string usage = line.Usage();
    // rfind at position 0 checks that usage begins with this text.
    EXPECT_EQ(usage.rfind("usage: prog [--text T] dir\n\nWhat it does.\n", 0), 0u) << usage;
    for (const char* part : {"--text T", "a text", "dir", "a directory", "--help"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
}

}  // namespace
