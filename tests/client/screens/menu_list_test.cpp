/*
 * Tests the menu lists: the table each section builds, how a loaded list takes each item's current
 * option from user.dat and then menu.dat, how keys, clicks and debug keys change it, and how it is
 * drawn, applied to g_menuSettings and saved back. Before each test the fixture starts the screen,
 * resets g_menuSettings and sets g_playMode to 1. Load builds a section's table and loads it in
 * font 6, and Current reads an item's shown text. A test writes menu.dat or user.dat through dir
 * before calling Load, because the current options are read during the load.
 */
#include "client/screens/menu_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "client/arena/local_player.h"
#include "client/core/config_file.h"
#include "client/level/level_textures.h"
#include "client/screens/fonts.h"
#include "client/screens/input.h"
#include "tests/client/screens/screen_fixture.h"

namespace {

// Delivers one key as two events: the plain code, then the same code with bit 0x8000 set. The
// tests count on one Key call giving exactly one input to MenuListInput.
void Key(int scanCode) {
    OnKeyEvent(static_cast<uint32_t>(scanCode), 0);
    OnKeyEvent(static_cast<uint32_t>(scanCode) | 0x8000, 0);
}

class MenuListTest : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        StartScreen();
        g_menuSettings = MenuSettings{};
        g_playMode = 1;
    }
    // The 6 is the font the list is measured in; the measuring test checks widths and heights
    // against TextWidth(..., 6) and FontTable[6].
    MenuList Load(const char* section) {
        GetConfigString(nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
        return LoadMenuItems(MenuItemTable(section, false), kMenuFile, section, 6, 0);
    }
    // Reads the text of the item's current option without a bounds check, so item must be a valid
    // index and its current index must lie inside its options.
    std::string Current(const MenuList& l, int item) { return l.items[item].options[l.items[item].current].text; }
};

// Each row gives a section's item count, the first option text of every item, and the values of
// its last item's options.
TEST_F(MenuListTest, EachListHasItsItemsAndSettings) {
    struct Row {
        const char* section;
        bool online;
        int items;
        std::vector<std::string> firstTexts;
        std::vector<int> lastItemValues;
    } rows[] = {
        {"configure", false, 4, {"Return", "Config Settings", "Config Keyboard", "Config Arena"}, {9}},
        {"configure", true, 3, {"Return", "Config Settings", "Config Keyboard"}, {11}},
        {"game", false, 7, {"Back to Config Menu", "Mouse ON", "Mouselook On", "Mouse Sens.: High", "Music ON",
                            "Sound Effects ON", "Mipmap ON"}, {1, 0}},
        {"arena", false, 3, {"Back to Config Menu", "Grid00                  ", "Team: None"}, {0, 1, 2, 3}},
        {"account", false, 3, {"Back to Config Menu", "Acct: " + std::string(20, ' '), "Pass: " + std::string(20, ' ')}, {19}},
        {"character", false, 3, {"Return", "Name: ", "Class: Magician"}, {0, 2, 3}},
        {"sgeneral", false, 5, {"Connect Online", "Play Single User", "Choose Character", "Configure Game", "Quit Game"}, {-1}},
        {"mgeneral", false, 6, {"Enter Chat Parlor", "Play Free-For-All", "Disconnect Online", "Choose Character",
                                "Configure Game", "Quit Game"}, {-1}},
        {"multi-user", false, 3, {"Back to Config Menu", "Port 1", "Server 1"}, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const Row& r : rows) {
        const std::vector<MenuItem> t = MenuItemTable(r.section, r.online);
        ASSERT_EQ(static_cast<int>(t.size()), r.items) << r.section;
        // firstTexts must have at least as many entries as the table; the ASSERT above stops the
        // row before this loop can read past it.
        for (size_t i = 0; i < t.size(); ++i)
            EXPECT_EQ(t[i].options[0].text, r.firstTexts[i]) << r.section << " " << i;
        std::vector<int> values;
        for (const MenuOption& o : t.back().options)
            values.push_back(o.value);
        EXPECT_EQ(values, r.lastItemValues) << r.section;
    }
    // The values the game list writes, option by option.
    const std::vector<MenuItem> game = MenuItemTable("game", false);
    EXPECT_EQ(game[0].options[0].value, 6);
    EXPECT_EQ(game[2].options[1].value, 2);  // Mouselook Reverse
    EXPECT_EQ(game[3].options[2].value, 2);  // Low
    EXPECT_EQ(game[4].options[1].value, 1);  // Music OFF
    EXPECT_EQ(game[4].setting, &g_menuSettings.music);
    // The level labels are padded to 24 characters: "Grid09" plus 18 spaces.
    EXPECT_EQ(MenuItemTable("arena", false)[1].options[9].text, "Grid09                  ");
    // An unknown section yields an empty table, not an error.
    EXPECT_TRUE(MenuItemTable("nothing", false).empty());
}

// Setup's arena list names its ten level choices after the arena list: as many as that holds, the
// tenth among them; choices without an arena keep their own labels.
TEST_F(MenuListTest, SetupNamesTheLevelChoicesAfterTheArenaList) {
    // Sets the arena count and gives every one of the kMaxArenas entries a name ("Hall A", "Hall
    // B", ...), then returns the ten texts of setup's level item.
    const auto names = [](int count) {
        g_arenaCount = count;
        for (int n = 0; n < kMaxArenas; ++n) {
            g_arenaList[n] = ArenaListEntry{};
            std::snprintf(g_arenaList[n].name, sizeof g_arenaList[n].name, "Hall %c", 'A' + n);
        }
        const std::vector<MenuItem> items = ShownArenaItems(false);
        std::vector<std::string> shown;
        for (const MenuOption& o : items[1].options)
            shown.push_back(o.text);
        return shown;
    };
    // Pads a text to 24 characters; the text must not be longer than 24, or the size subtraction
    // wraps around.
    const auto label = [](const std::string& text) { return text + std::string(24 - text.size(), ' '); };
    struct Case {
        int count;
        std::vector<int> named;  // the choices that show an arena's name
    } cases[] = {{0, {}}, {3, {0, 1, 2}}, {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, {12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const std::vector<std::string> shown = names(c.count);
        ASSERT_EQ(shown.size(), 10u);
        for (int n = 0; n < 10; ++n) {
            const bool named = std::find(c.named.begin(), c.named.end(), n) != c.named.end();
            char grid[8];
            std::snprintf(grid, sizeof grid, "Grid%02d", n);
            EXPECT_EQ(shown[n], label(named ? std::string("Hall ") + static_cast<char>('A' + n) : grid)) << n;
        }
    }
    // Resets the global arena count so later tests see no arenas.
    g_arenaCount = 0;
}

// Every option's text and value, and the setting each item writes, as the lists are laid down.
TEST_F(MenuListTest, EveryOptionCarriesItsValueAndEachItemItsSetting) {
    // Writes each item as its options' "text=value" joined by " / " and closed by "; ". The last
    // option is found by address, so two options with the same text cannot be confused.
    const auto describe = [](const std::vector<MenuItem>& items) {
        std::string out;
        for (const MenuItem& item : items) {
            for (const MenuOption& o : item.options)
                out += o.text + "=" + std::to_string(o.value) + (&o == &item.options.back() ? "" : " / ");
            out += "; ";
        }
        return out;
    };
    MenuSettings& m = g_menuSettings;
    std::string arenaLevels;
    for (int n = 0; n < 10; ++n)
        arenaLevels += "Grid0" + std::to_string(n) + std::string(18, ' ') + "=" + std::to_string(n) + (n < 9 ? " / " : "");
    const std::string blanks(20, ' ');
    struct Row {
        const char* section;
        bool online;
        std::string options;
        std::vector<int32_t*> settings;
    } rows[] = {
        {"configure", false, "Return=1; Config Settings=3; Config Keyboard=11; Config Arena=9; ", {}},
        {"configure", true, "Return=1; Config Settings=3; Config Keyboard=11; ", {}},
        {"game", false,
         "Back to Config Menu=6; Mouse ON=1 / Mouse Off=0; Mouselook On=1 / Mouselook Reverse=2 / Mouselook Off=0; "
         "Mouse Sens.: High=0 / Mouse Sens.: Med=1 / Mouse Sens.: Low=2; Music ON=2 / Music OFF=1; "
         "Sound Effects ON=2 / Sound Effects OFF=1; Mipmap ON=1 / Mipmap OFF=0; ",
         {nullptr, &m.mouseOn, &m.mouselookMode, &m.mouseSensitivity, &m.music, &m.soundEffects, &m.mipmap}},
        {"arena", false,
         "Back to Config Menu=6; " + arenaLevels + "; Team: None=0 / Team: Dragon=1 / Team: Gryphon=2 / Team: Phoenix=3; ",
         {nullptr, &m.arenaIndex, &m.team}},
        {"account", false, "Back to Config Menu=6; Acct: " + blanks + "=18; Pass: " + blanks + "=19; ", {}},
        {"character", false, "Return=1; Name: =4; Class: Magician=0 / Class: Mentalist=2 / Class: Cleric=3; ",
         {nullptr, nullptr, &m.characterClass}},
        {"sgeneral", false,
         "Connect Online=7; Play Single User=1; Choose Character=10; Configure Game=6; Quit Game=-1; ", {}},
        {"mgeneral", false,
         "Enter Chat Parlor=5; Play Free-For-All=1; Disconnect Online=8; Choose Character=10; Configure Game=6; "
         "Quit Game=-1; ",
         {}},
        {"multi-user", false,
         "Back to Config Menu=6; Port 1=6 / Port 2=7 / Port 3=8; Server 1=0 / Server 2=1 / Server 3=2 / Server 4=3 / "
         "Server 5=4 / Server 6=5 / Server 7=6; ",
         {nullptr, &m.port, &m.serviceAddress}},
    };
    for (const Row& r : rows) {
        const std::vector<MenuItem> items = MenuItemTable(r.section, r.online);
        EXPECT_EQ(describe(items), r.options) << r.section;
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].setting, i < r.settings.size() ? r.settings[i] : nullptr) << r.section << " " << i;
    }
}

TEST_F(MenuListTest, CurrentOptionsComeFromUserDatThenMenuDat) {
    // Only items 2, 3 and 4 are in menu.dat, and items 3, 5 and 6 in user.dat, so item 3 shows
    // which file wins.
    dir->Write("menu.dat", "[game]\nitem2=2\nitem3=1\nitem4=7\n");
    dir->Write("user.dat", "[game]\nitem3=2\nitem5=-1\nitem6=2\n");
    MenuList l = Load("game");
    EXPECT_EQ(Current(l, 1), "Mouse ON") << "neither file has the key";
    EXPECT_EQ(Current(l, 2), "Mouselook Off") << "menu.dat";
    // item3 is 2 in user.dat and 1 in menu.dat; the 2 wins and selects the third option, Low.
    EXPECT_EQ(Current(l, 3), "Mouse Sens.: Low") << "user.dat first";
    EXPECT_EQ(Current(l, 4), "Music ON") << "an index beyond the options is the first";
    EXPECT_EQ(Current(l, 5), "Sound Effects ON") << "a negative index is the first";
    // item6=2 equals Mipmap's two options, so the bound is exclusive and the index falls back to
    // 0.
    EXPECT_EQ(l.items[6].current, 0) << "an index equal to the option count is the first";
    // The stray 5 shows that ApplyMenuItems overwrites the setting with the value of the current
    // option: Mipmap ON, which is 1.
    g_menuSettings.mipmap = 5;
    ApplyMenuItems(l);
    EXPECT_EQ(g_menuSettings.mipmap, 1);
    EXPECT_EQ(g_menuSettings.mouseOn, 1);
    EXPECT_EQ(g_menuSettings.mouselookMode, 0);
    EXPECT_EQ(g_menuSettings.mouseSensitivity, 2);
    // Music's current option is its first, Music ON, whose value is 2.
    EXPECT_EQ(g_menuSettings.music, 2);
    // Measured in the font: the widest item and the sum of the heights.
    int widest = 0;
    for (const MenuItem& item : l.items)
        for (const MenuOption& o : item.options)
            widest = std::max(widest, TextWidth(o.text.c_str(), 6));
    EXPECT_EQ(l.widest, widest);
    // Seven items, each one line of font 6.
    EXPECT_EQ(l.sumHeights, 7 * FontTable[6].height);
}

TEST_F(MenuListTest, KeysMoveChooseAndWrap) {
    dir->Write("user.dat", "[game]\nitem3=2\n");
    MenuList l = Load("game");
    int value = 99;
    // A return of 1 means no input was waiting. Further down, -1 means the input was handled and
    // nothing was chosen, and 0 means a choice was made.
    EXPECT_EQ(MenuListInput(l, &value), 1) << "nothing waiting";
    Key(72);  // Up from the first wraps to the last
    EXPECT_EQ(MenuListInput(l, &value), -1);
    EXPECT_EQ(l.selected, 6);
    // From item 6 two Down keys would reach item 1 if both counted; landing on 0 shows that only
    // one step is taken.
    Key(80);
    Key(80);
    EXPECT_EQ(MenuListInput(l, &value), -1);
    EXPECT_EQ(l.selected, 0) << "one key is taken at a time: the last";
    // Item 3 starts on Low, index 2, from user.dat, so Right wraps it to index 0.
    l.selected = 3;
    Key(77);  // Right on "Low" wraps to "High"
    EXPECT_EQ(MenuListInput(l, &value), -1);
    EXPECT_EQ(Current(l, 3), "Mouse Sens.: High");
    Key(75);
    EXPECT_EQ(MenuListInput(l, &value), -1);
    EXPECT_EQ(Current(l, 3), "Mouse Sens.: Low");
    Key(28);  // Enter on an item of several options gives its value and steps it
    EXPECT_EQ(MenuListInput(l, &value), -1);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(Current(l, 3), "Mouse Sens.: High");
    l.selected = 0;
    // Choosing returns 0 and also applies the list: the sensitivity becomes 0, the value of the
    // High option that Enter stepped to above.
    Key(28);  // an item of one option is chosen
    EXPECT_EQ(MenuListInput(l, &value), 0);
    EXPECT_EQ(value, 6);
    EXPECT_EQ(g_menuSettings.mouseSensitivity, 0) << "the list was applied";
    // Key 1 is queued before the setting is spoiled, so MenuListInput, and not an earlier step,
    // writes the 0 back. The key returns 0 with the value -2.
    Key(1);
    g_menuSettings.mouseSensitivity = 5;
    EXPECT_EQ(MenuListInput(l, &value), 0);
    EXPECT_EQ(value, -2);
    EXPECT_EQ(g_menuSettings.mouseSensitivity, 0);
    Key(30);  // any other key
    EXPECT_EQ(MenuListInput(l, &value), -1);
}

TEST_F(MenuListTest, ClicksOnTheRegisteredRowsChooseItems) {
    MenuList l = Load("configure");
    // The box is 240 by 150 at (280, 225); the items are centred in it vertically, which is why
    // top adds half the spare height.
    DrawListBox(l, g_screen.backBuffer, 280, 225, 240, 150, 0, 1, 0, 1, 6, 0, 0);
    RegisterMenuClickRegions(l);
    const int h = l.items[0].height;
    const int top = 225 + (150 - l.sumHeights) / 2;
    // The first row's region has id 0, which is a click like any other.
    const int rows[][2] = {{2, 11}, {0, 1}, {1, 3}};
    for (const auto& [row, expected] : rows) {
        // x = 300 lies inside the box's columns, and the y is the middle of the row, so each click
        // lands on exactly one row's region.
        Click(platform::MouseButton::Left, 300, top + row * h + h / 2);
        int value = 0;
        EXPECT_EQ(MenuListInput(l, &value), 0) << row;
        EXPECT_EQ(value, expected) << row;
        EXPECT_EQ(l.selected, row);
    }
    // Removes the regions registered above so they do not catch clicks in later tests.
    ClearClickRegions(1);
}

TEST_F(MenuListTest, SavingStoresEachItemsIndex) {
    // A section that is already present must keep its place; the [game] section is added after it.
    dir->Write("user.dat", "[main]\nlast_slot=2\n");
    MenuList l = Load("game");
    l.items[3].current = 2;
    l.items[6].current = 1;
    // Items 0 to 6 are written, each new key right below the [game] line, so the file lists them
    // from item6 down to item0.
    SaveMenuItems(l);
    // Each new key goes right under its section line, so the last stored stands first.
    EXPECT_EQ(dir->Read("user.dat"),
              "[main]\nlast_slot=2\n[game]\nitem6=1\nitem5=0\nitem4=0\nitem3=2\nitem2=0\nitem1=0\nitem0=0\n");
    // Saving leaves the list's section empty.
    EXPECT_TRUE(l.section.empty());
}

// A stored index far longer than a line the reader takes is replaced whole: nothing of it stays.
TEST_F(MenuListTest, SavingReplacesAnOverlongStoredLineWhole) {
    // item4's value has 2000 digits; item5=1 is an ordinary existing key.
    dir->Write("user.dat", "[game]\nitem4=" + std::string(2000, '7') + "\nitem5=1\n");
    MenuList l = Load("game");
    EXPECT_EQ(l.items[4].current, 0) << "an index outside the options";
    SaveMenuItems(l);
    // The existing keys item4 and item5 are rewritten where they stand. The five new keys go under
    // the section line in reverse order, so item4=0 and item5=1 end up last.
    EXPECT_EQ(dir->Read("user.dat"), "[game]\nitem6=0\nitem3=0\nitem2=0\nitem1=0\nitem0=0\nitem4=0\nitem5=1\n");
}

TEST_F(MenuListTest, TheBoxIsAtLeastAsLargeAsItsItems) {
    MenuList l = Load("game");
    // The 5 by 5 request grows to the items plus one pixel on each side; the position is kept as
    // given.
    EXPECT_EQ(DrawListBox(l, g_screen.backBuffer, 10, 20, 5, 5, 0, 1, 0, 0, 6, 0, -1), 0);
    EXPECT_EQ(l.width, l.widest + 2);
    EXPECT_EQ(l.height, l.sumHeights + 2);
    EXPECT_EQ(l.left, 10);
    EXPECT_EQ(l.top, 20);
    MenuList empty;
    // Drawing an empty list returns 0 and leaves its width at 0.
    EXPECT_EQ(DrawListBox(empty, g_screen.backBuffer, 0, 0, 100, 100, 0, 1, 0, 0, 6, 0, 0), 0);
    EXPECT_EQ(empty.width, 0);
}

TEST(StoredForm, EachByteIsRaisedByOne) {
    // A writable array, because ScramblePassword changes the text in place and returns it.
    char text[] = "abc";
    EXPECT_STREQ(ScramblePassword(text), "bcd");
    EXPECT_STREQ(UnscramblePassword("bcd"), "abc");
}

TEST_F(MenuListTest, DebugOffsetsMoveTheBoxAndAreShown) {
    MenuList l = Load("game");
    l.debug = 1;
    // Each pair is a key code and the offset slot it should move. The second field only documents
    // the pair; the loop uses just the key.
    const std::pair<int, int> keys[] = {{79, 0}, {79, 0}, {81, 1}, {78, 2}, {32, 3}, {22, 3}, {57, 4}};
    int value = 0;
    for (const auto& [key, offset] : keys) {
        OnKeyEvent(static_cast<uint32_t>(key), 0);
        OnKeyEvent(static_cast<uint32_t>(key) | 0x8000, 0);
        // With debug set, these keys are taken as handled and choose nothing.
        EXPECT_EQ(MenuListInput(l, &value), -1);
    }
    EXPECT_EQ(l.offsets[0], 2);
    EXPECT_EQ(l.offsets[1], 1);
    EXPECT_EQ(l.offsets[2], 1);
    // The two keys for slot 3 cancel out, leaving 0.
    EXPECT_EQ(l.offsets[3], 0);
    EXPECT_EQ(l.offsets[4], 1);
    std::fill_n(g_screen.backBuffer, 800 * 40, 0);
    DrawListBox(l, g_screen.backBuffer, 100, 200, 300, 200, 0, 1, 0, 0, 6, 0, -1);
    // Drawn at (100, 200, 300 wide), the box moves down by offsets[0] = 2 and right by offsets[1]
    // = 1, and its width grows by offsets[2] = 1.
    EXPECT_EQ(l.top, 202);
    EXPECT_EQ(l.left, 101);
    EXPECT_EQ(l.width, 301);
    // The three debug lines stand at the top left.
    int inked = 0;
    // Counts the non-zero pixels in the first three font-6 lines of the cleared rows; any ink
    // there is the debug text.
    for (int i = 0; i < 800 * 3 * FontTable[6].height; ++i)
        inked += g_screen.backBuffer[i] != 0;
    EXPECT_GT(inked, 0);
}

}  // namespace
