// The score screen's texts and the high-score lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client/arena/game_input.h"
#include "client/arena/local_player.h"
#include "client/core/game_values.h"
#include "client/core/numeric.h"
#include "client/driver/arena_loop.h"
#include "client/net/client_tables.h"
#include "client/screens/character_rules.h"
#include "client/screens/character_state.h"
#include "client/screens/score_screen.h"
#include "common/text.h"
#include "client/screens/fonts.h"
#include "client/core/pcx_image.h"
#include "tests/client/screens/screen_fixture.h"
#include "tools/writers/art_canvas.h"
#include "tools/writers/driver_art.h"
#include "tools/writers/menu_scene.h"

namespace {

// Sets up a networked match (link state 2) in arena 2 with six players and a 1800 second length.
// The local player is a zeroed fixture member named "Thorn", and the saved table starts empty.
class ScoreFixture : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        StartScreen();
        ResetGameValues();
        ResetArenaList();
        std::memset(SavedPlayerTable, 0, sizeof SavedPlayerTable);
        std::memset(&player, 0, sizeof player);
        g_localPlayer = &player;
        std::memset(g_currentCharacter.name, 0, sizeof g_currentCharacter.name);
        CopyText(g_currentCharacter.name, "Thorn");
        // The name is stored with SwapOddNibbles applied; the expected texts read "Thorn", so the
        // screen undoes it.
        SwapOddNibbles(g_currentCharacter.name);
        ArenaTable[2].id = 2;
        CurrentArena = 2;
        match().player_count = 6;
        match().match_length = 1800;
        g_linkState = 2;
        SetGameValue(4, 2);
        SetGameValue(0, 5);
        SetGameValue(114, 2);
        // 600 of 1800 seconds gives "10 minutes played ... (out of 30 minutes)".
        g_arenaMemory.secondsPlayed = 600;
    }
    void TearDown() override {
        // The pointer refers to the fixture's own player, so it must be cleared before that player
        // goes away.
        g_localPlayer = nullptr;
        g_linkState = 1;
        CurrentArena = -1;
        ScreenFixture::TearDown();
    }
    static ArenaMatch& match() { return ArenaTable[2].match; }
    // Fills saved entry i; the table counts as filled once entry 0 has an id.
    void Saved(int i, int id, const char* name, int team, int kills, int deaths, int raises, int biases) {
        // When a later entry is filled first, entry 0 is marked free, so the table still counts as
        // filled.
        if (SavedPlayerTable[0].id == 0 && i != 0)
            SavedPlayerTable[0].id = kFreeId;
        PlayerTableEntry& p = SavedPlayerTable[i];
        p.id = static_cast<uint16_t>(id);
        CopyText(p.name, name);
        p.team = static_cast<uint16_t>(team);
        p.kills = static_cast<uint16_t>(kills);
        p.deaths = static_cast<uint16_t>(deaths);
        p.raises = static_cast<uint16_t>(raises);
        p.biases = static_cast<uint16_t>(biases);
    }
    // Entries never filled get kFreeId, so they are not taken for real players.
    void FreeTheRest() {
        for (PlayerTableEntry& p : SavedPlayerTable)
            if (p.id == 0)
                p.id = kFreeId;
    }
    static std::vector<std::string> Texts() {
        std::vector<std::string> out;
        for (const ScreenText& t : ScoreScreenTexts())
            out.push_back(t.text);
        return out;
    }
    static bool Has(const std::string& text) {
        const std::vector<std::string> all = Texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    static const ScreenText* Find(const std::string& text) {
        // Static, so the pointer returned stays valid after the call. Each call refills the
        // vector, though, so earlier pointers become stale.
        static std::vector<ScreenText> all;
        all = ScoreScreenTexts();
        for (const ScreenText& t : all)
            if (t.text == text)
                return &t;
        return nullptr;
    }
    LocalPlayer player{};
};

TEST_F(ScoreFixture, TheTitleSaysHowTheMatchEnded) {
    const struct {
        int link, finished, winner;
        const char* title;
        int colour;
    } cases[] = {
        {2, 1, 3, "DRAGON HAS TRIUMPHED!", 1}, {2, 1, 5, "GRYPHON HAS TRIUMPHED!", 2},
        {2, 1, 4, "PHOENIX HAS TRIUMPHED!", 3}, {2, 1, 1, "The Match was a Draw!", 4},
        {2, 0, 3, "MATCH IN PROGRESS", 4},     {1, 1, 3, "SINGLE-PLAYER ARENA", 4},
    };
    for (const auto& c : cases) {
        g_linkState = c.link;
        // The winner is ignored unless the match is finished and networked; link state 1 always
        // gives the single-player title.
        match().finished = static_cast<uint8_t>(c.finished);
        match().winner = static_cast<uint8_t>(c.winner);
        const std::vector<ScreenText> texts = ScoreScreenTexts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts[0].text, c.title);
        EXPECT_EQ(texts[0].colour, c.colour) << c.title;
        EXPECT_EQ(texts[0].font, 5);
    }
}

TEST_F(ScoreFixture, ExperienceNeedsFourPlayersAndShowsTheNextLevel) {
    player.kills = 3;
    player.biases = 250;
    SetGameValue(132, 40);
    SetGameValue(106, 2);
    SetGameValue(133, -5);
    const int entry = ExperienceForLevel(5);
    // One point short of 100 times the level-5 entry, the screen shows 1 still needed for level 6.
    SetGameValue(1, 100 * entry - 1);
    EXPECT_TRUE(Has("Thorn the 5th level Mystic of Gryphon"));
    EXPECT_TRUE(Has("3 Kills"));
    // 250 biases show as 2, whole hundreds only.
    EXPECT_TRUE(Has("2 Biases"));
    EXPECT_TRUE(Has("Match Exp:"));
    EXPECT_TRUE(Has("42"));
    EXPECT_TRUE(Find("Bonus Exp:") != nullptr);
    EXPECT_FALSE(Has("-5")) << "a negative bonus shows as 0";
    EXPECT_TRUE(Has("Exp to level 6:"));
    EXPECT_TRUE(Has("1"));
    EXPECT_TRUE(Has("10 minutes played on Gryphon (out of 30 minutes)"));

    // Exactly at the threshold, the remaining-experience line is replaced by the level-up lines.
    SetGameValue(1, 100 * entry);
    EXPECT_TRUE(Has("You can make 6th level!"));
    EXPECT_EQ(Find("Go to the Character Manager to raise your level.")->colour, 4);
    EXPECT_FALSE(Has("Exp to level 6:"));

    SetGameValue(133, 7);
    EXPECT_TRUE(Has("7"));
    // 42 match experience plus the bonus of 7.
    EXPECT_TRUE(Has("49")) << "match and bonus experience";
    match().player_count = 4;
    EXPECT_TRUE(Has("Match Exp:")) << "four players earn experience";
    // Three players are below the four needed, so the match experience line gives way to the
    // too-few-players notice.
    match().player_count = 3;
    EXPECT_TRUE(Has("No Exp - Too Few Players in Arena"));
    EXPECT_FALSE(Has("Match Exp:"));
    EXPECT_TRUE(Has("Exp to Date:"));
}

TEST_F(ScoreFixture, TheTenBestAreRankedByScoreInTableOrderOnTies) {
    // Score = kills + raises / 2 + biases / 4 - deaths.
    const char* names[12] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
    const int kills[12] = {1, 9, 5, 5, 0, 7, 2, 3, 4, 6, 8, 5};
    // With deaths 1, raises 2 and biases 4 every score is kills + 1, so the ranking follows kills;
    // b's 9 kills make 10.
    for (int i = 0; i < 12; ++i)
        Saved(i, 40 + i, names[i], 1 + i % 3, kills[i], 1, 2, 4);
    FreeTheRest();
    int ranked[10];
    ASSERT_EQ(RankSavedPlayers(ranked, 10), 10);
    std::string order;
    for (int r : ranked)
        order += SavedPlayerTable[r].name;
    // The sort keeps table order on ties: c, d and l (5 kills each) stay in order. a (score 2) and
    // e (score 1) fall outside the ten.
    EXPECT_EQ(order, "bkfjcdlihg") << "c, d and l tie at 6 and keep their order";
    EXPECT_EQ(MatchScore(kills[1], 1, 2, 4), 10);
    const ScreenText* first = Find("b");
    ASSERT_NE(first, nullptr);
    // Team 1 + 1 % 3 = 2, and team 2's colour is 2.
    EXPECT_EQ(first->colour, 2) << "b is Gryphon's";
    EXPECT_TRUE(Has("10"));
    EXPECT_FALSE(Has("a")) << "the eleventh is not listed";
    EXPECT_FALSE(Has("e"));
}

TEST_F(ScoreFixture, NoTextRunsUnderTheFigurePreview) {
    // The preview draws where the menu scene's camera puts it, over whatever the screen drew.
    EXPECT_EQ(kFigureStage.left, kMenuStageLeft);
    EXPECT_EQ(kFigureStage.top, kMenuStageTop);
    EXPECT_EQ(kFigureStage.right, kMenuStageLeft + kMenuStageWidth);
    EXPECT_EQ(kFigureStage.bottom, kMenuStageTop + kMenuStageHeight);
    // The fullest screen: ten rows of long names, every experience line, the level-up lines and
    // large totals.
    for (int i = 0; i < 12; ++i)
        Saved(i, 40 + i, "Wwwwwwwwwwwwwwwwwwwwwwwwwwwwww", 1 + i % 3, 999, 999, 999, 999);
    FreeTheRest();
    player.kills = player.deaths = player.raises = 99999;
    // Shown as 99999 biases at whole hundreds.
    player.biases = 9999900;
    for (int k = 0; k < 3; ++k)
        match().team_points[k] = 999999;
    SetGameValue(132, 99999);
    SetGameValue(133, 99999);
    SetGameValue(1, 100 * ExperienceForLevel(5));
    const std::vector<ScreenText> texts = ScoreScreenTexts();
    ASSERT_TRUE(std::any_of(texts.begin(), texts.end(), [](const ScreenText& t) { return t.text == "PHOENIX"; }));
    for (const ScreenText& t : texts) {
        const int right = t.x + TextWidth(t.text.c_str(), t.font), bottom = t.y + FontTable[t.font].height;
        EXPECT_FALSE(Overlaps(ScreenBox{t.x, t.y, right, bottom}, kFigureStage)) << t.text << " at " << t.x << "," << t.y;
        // Every text must also lie inside the 800 by 600 screen.
        EXPECT_TRUE(t.x >= 0 && right <= 800 && t.y >= 0 && bottom <= 600) << t.text << " off the screen";
    }
}

TEST_F(ScoreFixture, ASavedTableNeverFilledListsNobody) {
    int ranked[10];
    // Without any Saved call, entry 0 keeps id 0 from the memset, so the table counts as never
    // filled and nobody is ranked.
    EXPECT_EQ(RankSavedPlayers(ranked, 10), 0);
    EXPECT_TRUE(Has("Rank"));
    EXPECT_FALSE(Has("1")) << "no rank column";
    // The team totals are still listed, all zero.
    EXPECT_TRUE(Has("Kills: 0"));
}

TEST_F(ScoreFixture, TeamTotalsAddTheOwnStatistics) {
    match().team_points[0] = 11;
    match().team_points[1] = 22;
    match().team_points[2] = 33;
    Saved(0, 50, "x", 2, 4, 1, 2, 3);
    Saved(1, 51, "y", 2, 1, 2, 0, 5);
    Saved(2, 52, "z", 1, 7, 0, 0, 0);
    FreeTheRest();
    player.kills = 10;
    player.deaths = 1;
    player.raises = 1;
    player.biases = 300;
    const std::vector<std::string> t = Texts();
    // Returns the five texts after a heading; at least five must follow it, or the range runs past
    // the end.
    auto after = [&](const char* head) {
        const auto it = std::find(t.begin(), t.end(), head);
        return it == t.end() ? std::vector<std::string>{} : std::vector<std::string>(it + 1, it + 6);
    };
    // Gryphon adds x, y and the local player: kills 4 + 1 + 10 = 15, raises 2 + 0 + 1 = 3, deaths
    // 1 + 2 + 1 = 4, biases 3 + 5 + 300 / 100 = 11.
    EXPECT_EQ(after("GRYPHON"), (std::vector<std::string>{"Points: 22", "Kills: 15", "Raises: 3", "Deaths: 4", "Biases: 11"}));
    // Dragon holds only z, whose 7 kills are its total.
    EXPECT_EQ(after("DRAGON"), (std::vector<std::string>{"Points: 11", "Kills: 7", "Raises: 0", "Deaths: 0", "Biases: 0"}));
    EXPECT_EQ(after("PHOENIX"), (std::vector<std::string>{"Points: 33", "Kills: 0", "Raises: 0", "Deaths: 0", "Biases: 0"}));
    EXPECT_TRUE(Has("Press Escape to Continue"));
    EXPECT_TRUE(Has("x")) << "the first saved entry is ranked too";
}

TEST_F(ScoreFixture, TheHighScoreListsMatchTheirGolden) {
    std::memset(HighScoreLists, 0, sizeof HighScoreLists);
    const char* names[4][3] = {{"Merlin", "Morgana", "An Extraordinarily Long Name Of A Mage"},
                               {"Zed", "", ""}, {"Ada", "Bea", ""}, {"", "", ""}};
    for (int l = 0; l < 4; ++l)
        for (int k = 0; k < 3; ++k) {
            CopyText(HighScoreLists[l][k].name, names[l][k]);
            // Levels fall by 7 per rank and by 1 per list, so no two entries share a level.
            HighScoreLists[l][k].level = 30 - k * 7 - l;
        }
    HighScoreLists[0][3].level = 99;  // a level beyond the names: no name, so "<empty>"
    std::fill_n(g_screen.backBuffer, kScreenPixels, 0);
    DrawHighScores();
    std::string message;
    EXPECT_TRUE(ddtest::MatchesGolden(goldenDir, "high_scores", BackBufferImage(), 0, 0, &message)) << message;
}

// Whether the picture shows the words in the art's glyphs anywhere: every pixel of the words in
// one colour, which no other pixel of their box has.
bool PictureCarries(const PcxImage& picture, const std::string& words) {
    // One 6-pixel cell per character plus 2, 8 rows high, with the words inked in colour 1.
    artcanvas::Canvas mask(static_cast<int>(words.size()) * 6 + 2, 8);
    mask.Text(0, 0, words, 1);
    const uint8_t* px = picture.Pixels8();
    const int w = picture.PcxWidth(), h = picture.PcxHeight();
    for (int y = 0; y + mask.h <= h; ++y)
        for (int x = 0; x + mask.w <= w; ++x) {
            // First pass: every inked mask pixel must have one and the same colour, taken from the
            // first inked pixel met.
            int colour = -1;
            bool match = true;
            for (int j = 0; j < mask.h && match; ++j)
                for (int i = 0; i < mask.w && match; ++i) {
                    const uint8_t p = px[(y + j) * w + x + i];
                    if (!mask.px[j * mask.w + i])
                        continue;
                    if (colour < 0)
                        colour = p;
                    match = p == colour;
                }
            // Second pass: no uninked pixel in the box may have that colour, so a plain area of
            // the same colour does not count as the words.
            for (int j = 0; j < mask.h && match; ++j)
                for (int i = 0; i < mask.w && match; ++i)
                    match = mask.px[j * mask.w + i] || px[(y + j) * w + x + i] != colour;
            // The first placement that passes both checks answers yes. An empty string inks
            // nothing, so it matches at the first position.
            if (match)
                return true;
        }
    return false;
}

// The summary's title says whether the match is over, still on or played alone; the sample's
// background under it names the screen only, true under every title.
TEST(SummaryPicture, ItsLabelClaimsNoOutcome) {
    std::vector<uint8_t> bytes;
    for (const ArtFile& f : DriverArtFiles())
        if (f.name == "summaryback.pcx")
            bytes = f.bytes;
    ASSERT_FALSE(bytes.empty());
    ByteReader reader(bytes.data(), bytes.size());
    PcxImage picture;
    // ReadPcx returns 0 on success.
    ASSERT_EQ(picture.ReadPcx(reader, PCX_HEAP, 1), 0);
    ASSERT_NE(picture.Pixels8(), nullptr);
    EXPECT_TRUE(PictureCarries(picture, "MATCH SUMMARY"));
    for (const char* claim : {"OVER", "PROGRESS", "TRIUMPHED", "DRAW", "WON", "LOST", "ENDED", "SINGLE"})
        EXPECT_FALSE(PictureCarries(picture, claim)) << claim;
}

}  // namespace
