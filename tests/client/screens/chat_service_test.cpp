// Chat lines and operator commands as the scripted service receives them over the stream, and a
// player's chat from the service through the ignore list to the console.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/screens/chat_commands.h"
#include "client/screens/chat_input.h"
#include "client/screens/input.h"
#include "common/text.h"
#include "tests/client/net/net_messages_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using netmsg::Bytes;

class ChatServiceTest : public netmsg::NetWaitTest {
protected:
    void SetUp() override {
        NetWaitTest::SetUp();
        ASSERT_TRUE(Open(CONNECTION_STREAM));
        SetGameValue(118, 7);
        std::memset(IgnoreList, 0, sizeof IgnoreList);
        DefaultChatTarget = kChatTargetAll;
        PrivateChatMode = 0;
        player = LocalPlayer{};
        AddPlayer(7, "Thorn", 2);  // this client, at the same table as Annabel
        AddPlayer(21, "Annabel", 2);
        AddPlayer(30, "Zed", 1);
    }
    // Type fills in the text, its length and the complete flag before calling DoChatInput, so the
    // line is handled as entered; the console tests show DoChatInput clears length and complete
    // again afterwards.
    void Type(const std::string& line) {
        CopyText(g_typedLine.text, line);
        g_typedLine.length = static_cast<int>(line.size());
        g_typedLine.complete = 1;
        DoChatInput(&player);
    }
    // The frames of a code the service has taken, after pumping until count of them came.
    std::vector<GameService::Frame> Received(uint8_t code, size_t count) {
        // Earlier sends may still be in flight, so this pumps until count frames of the code have
        // arrived. The caller still checks the size, because the vector comes back shorter if they
        // never come.
        PumpUntil([&] { return service.FramesOf(code).size() >= count; });
        return service.FramesOf(code);
    }
    LocalPlayer player{};
};

// Screen state 2 is the Tavern and 1 the arena, as the console tests label them.
TEST_F(ChatServiceTest, TheServiceReceivesEachLineWithItsChannelAndReceiver) {
    g_screenState = 2;
    Type("/ann hello");
    Type("hello all");
    g_screenState = 1;
    SetGameValue(4, 3);
    Type("/tx hi");
    player.mode = 6;
    Type("from beyond");
    player.mode = 0;
    // The frames come in typing order. The first two body bytes are 0, 7: the id SetUp stores as
    // game value 118. Only the private line to Annabel has a receiver (21 in destination and bytes
    // 2-3). The team line and the line typed with mode 6 carry team 3 there instead. The fifth
    // byte differs per line: 3 private, 0 all, 2 team, 1 with mode 6.
    const std::vector<GameService::Frame> frames = Received(F_CHAT_TEXT, 4);
    ASSERT_EQ(frames.size(), 4u);
    const struct {
        uint16_t destination;
        Bytes body;
    } expected[] = {
        {21, {0, 7, 0, 21, 3, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0}},
        {0, {0, 7, 0, 0, 0, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', ' ', 'a', 'l', 'l', 0}},
        {0, {0, 7, 0, 3, 2, 0, 0, 0, 'h', 'i', 0}},
        {0, {0, 7, 0, 3, 1, 0, 0, 0, 'f', 'r', 'o', 'm', ' ', 'b', 'e', 'y', 'o', 'n', 'd', 0}},
    };
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(frames[k].checksumOk);
        EXPECT_EQ(frames[k].destination, expected[k].destination);
        EXPECT_EQ(frames[k].body, expected[k].body);
    }
}

TEST_F(ChatServiceTest, OperatorRequestsArriveAsTheServiceDecodesThem) {
    // Game value 3 is the operator level the commands check; at 3 boot, ban and unban all go out.
    SetGameValue(3, 3);
    g_screenState = 2;
    Type("*boot zed");
    Type("*ban #21");
    Type("*unban someone");
    SetGameValue(3, 0);
    Type("*ban zed");  // without the level: nothing
    // Ban is awaited for one frame, and the size check shows the level-0 "*ban zed" added none.
    const std::vector<GameService::Frame> boot = Received(F_BOOT_PLAYER, 1);
    ASSERT_EQ(boot.size(), 1u);
    // Boot and ban carry the target's id and its table name, not the typed words: "zed" arrives as
    // "Zed" and "#21" as "Annabel". Unban has no table lookup, so its body is 0 followed by the
    // account name as typed.
    EXPECT_EQ(boot[0].body, (Bytes{0, 30, 'Z', 'e', 'd'}));
    const std::vector<GameService::Frame> ban = Received(F_BAN_PLAYER, 1);
    ASSERT_EQ(ban.size(), 1u);
    EXPECT_EQ(ban[0].body, (Bytes{0, 21, 'A', 'n', 'n', 'a', 'b', 'e', 'l'}));
    const std::vector<GameService::Frame> unban = Received(F_UNBAN_PLAYER, 1);
    ASSERT_EQ(unban.size(), 1u);
    EXPECT_EQ(unban[0].body, (Bytes{0, 's', 'o', 'm', 'e', 'o', 'n', 'e'}));
}

TEST_F(ChatServiceTest, ChatFromAnIgnoredPlayerNeverReachesTheConsole) {
    // Toggling the ignore list writes user.dat, so the test enters a scratch directory first.
    TempDir dir;  // the ignore list is saved in user.dat
    dir.Enter();
    g_screenState = 2;
    // Players as the service announces them: id, place, team, a 12-character name.
    auto joined = [&](uint16_t id, const char* name) {
        Bytes j = {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 51, 1};
        // The name is copied without its terminator into a zeroed 20-byte field, so the zeros end
        // it.
        Bytes text(12 + 8, 0);
        std::memcpy(text.data(), name, std::strlen(name));
        j.insert(j.end(), text.begin(), text.end());
        service.Send(0, 3, j);
    };
    auto chat = [&](uint16_t id, const std::string& line) {
        // A chat body as the client sends one: the sender id, six zero bytes, then the text and
        // its terminator. It goes out as code 7 with the sender's id as the last argument.
        Bytes c = {static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id), 0, 0, 0, 0, 0, 0};
        c.reserve(c.size() + line.size() + 1);
        c.insert(c.end(), line.begin(), line.end());
        c.push_back(0);
        service.Send(0, 7, c, id);
    };
    joined(44, "Grumbleweeds");
    joined(45, "Quiet");
    // BlockRead handles what has arrived. Waiting for 45, announced last, is expected to cover 44
    // as well, which the next line checks.
    PumpUntil([] {
        BlockRead();
        return FindPlayerIndex(45) > 0;
    });
    ASSERT_GT(FindPlayerIndex(44), 0);
    // The name is typed in upper case; the ignore list keeps names in lower case, so the match
    // does not depend on case.
    Type("*i GRUMBLEWEEDS");
    chat(44, "noise");
    chat(45, "hello");
    // "hello" is sent after "noise", so once "hello" shows, "noise" has had its chance to reach
    // the console, and its absence means it was dropped.
    PumpUntil([] {
        BlockRead();
        return netmsg::ConsoleHas("hello");
    });
    EXPECT_TRUE(netmsg::ConsoleHas("hello"));
    EXPECT_FALSE(netmsg::ConsoleHas("noise"));
}

}  // namespace
