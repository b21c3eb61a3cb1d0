// What the datagram socket holds and takes: lists the service sends one datagram per entry, all at
// once; bursts as large as the socket's asked-for buffer; junk queued ahead of the service's
// datagrams; and the ports the service's datagrams may come from after an arena.

#include <arpa/inet.h>
#include <linux/sock_diag.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "client/arena/world_object.h"
#include "tests/client/net/net_messages_fixture.h"
#include "tests/support/lobby_script.h"
#include "tests/support/receive_buffer.h"

namespace {

using namespace netmsg;

constexpr int kCrowd = 300;

int ListedPlayers() {
    int n = 0;
    for (const PlayerTableEntry& p : PlayerTable)
        n += p.id != kFreeId;
    return n;
}

int ServiceObjects() {
    int n = 0;
    for (int s = 1; s < kWorldObjectSlots; ++s)
        n += WorldObjectTable[s].active == 1 && WorldObjectTable[s].type == OBJ_SERVICE;
    return n;
}

// Bytes the kernel charges the socket for what waits in it.
uint32_t QueuedBytes(int fd) {
    uint32_t info[SK_MEMINFO_VARS] = {};
    socklen_t len = sizeof info;
    ::getsockopt(fd, SOL_SOCKET, SO_MEMINFO, info, &len);
    return info[SK_MEMINFO_RMEM_ALLOC];
}

// Sends and returns once the datagram waits in the socket (loopback may hand it over a little
// later than the send returns); false when it never came.
template <typename Send>
bool SendQueued(int fd, Send send) {
    const uint32_t before = QueuedBytes(fd);
    send();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (QueuedBytes(fd) <= before) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class BufferTest : public NetWaitTest {
protected:
    void SetUp() override {
        NetWaitTest::SetUp();
        ClearWorldObjects();
        // An entry whose answers are never taken would wait for ever: it ends, and fails, here.
        AnswerEveryWaitAt(GetTickCount() + 30000);
    }
    void TearDown() override {
        ClearWorldObjects();
        NetWaitTest::TearDown();
    }

    // The datagram bursts below fill the 394,240 kernel bytes the client's socket asks for; a
    // machine whose net.core.rmem_max holds it to less drops them before the client can read.
    static bool MachineDropsTheBurst(int type) {
        return type == CONNECTION_DATAGRAM && !MachineAllowsReceiveBuffer(385 * 1024);
    }

    void Login(int type) {
        ASSERT_TRUE(Open(type));
        SendConnect();
        ASSERT_EQ(WaitForServiceReply(), 1);
    }

    int ClientFd() const { return static_cast<int>(DatagramLink.socket); }
};

// ---- Lists of one datagram per entry, over either link ----------------------------------------

class CrowdTest : public BufferTest, public ::testing::WithParamInterface<int> {};

// The all-datagram link's service sends the Tavern's players one datagram each, all at once: every
// one is listed, as over the stream.
TEST_P(CrowdTest, ATavernOf300IsListedWhole) {
    if (MachineDropsTheBurst(GetParam()))
        GTEST_SKIP() << "net.core.rmem_max is below 197,120 here";
    std::vector<LobbyFrame> players;
    for (int i = 0; i < kCrowd; ++i) {
        const std::string name = std::string("P").append(std::to_string(i));
        players.push_back({3, PlayerJoinedBody(100 + i, name, 255, 1 + i % 3, i % 4, 1 + i % 50, 0)});
    }
    service.SetLobby(players);
    Login(GetParam());
    g_screenState = 2;
    ASSERT_EQ(EnterTavern(nullptr), 1);
    EXPECT_TRUE(ReadUntil([] { return ListedPlayers() == kCrowd; })) << ListedPlayers() << " listed";
    PumpAWhile();
    EXPECT_EQ(ListedPlayers(), kCrowd);
    EXPECT_EQ(FindPlayerIndex(100 + kCrowd - 1) > 0, true) << "the last one too";
}

// An arena's world of 300 objects, one datagram each in the all-datagram link, sent at once after
// the world request: the entry ends and every object is there.
TEST_P(CrowdTest, AWorldOf300ObjectsArrivesWhole) {
    if (MachineDropsTheBurst(GetParam()))
        GTEST_SKIP() << "net.core.rmem_max is below 197,120 here";
    std::vector<std::pair<uint8_t, Bytes>> world;
    for (int i = 0; i < kCrowd; ++i) {
        Bytes object(20);  // F_CREATE_OBJECT: x, y, z at 4, 6, 8; id at 10; kind at 14; type at 17
        Put16(object, 4, 64 + 16 * i);
        Put16(object, 6, 640);
        Put16(object, 10, 1000 + i);
        Put16(object, 14, 1);
        object[17] = OBJ_SERVICE;
        object[18] = 1;
        world.push_back({2, object});
    }
    service.SetWorld(world);
    Login(GetParam());
    g_screenState = 1;
    ASSERT_EQ(EnterArenaGame(nullptr, 4), 1) << ServiceObjects() << " objects";
    EXPECT_TRUE(ReadUntil([] { return ServiceObjects() == kCrowd; })) << ServiceObjects() << " objects";
    EXPECT_EQ(FindWorldObjectSlot(1000 + kCrowd - 1) > 0, true) << "the last one too";
}

INSTANTIATE_TEST_SUITE_P(Links, CrowdTest, ::testing::Values(CONNECTION_DATAGRAM, CONNECTION_STREAM),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return std::string(p.param == CONNECTION_DATAGRAM ? "Datagrams" : "Stream");
                         });

// ---- What the socket holds ------------------------------------------------------------------------

// The socket asked for 32768 bytes: as many datagrams as that holds of their payload arrive before
// the client reads, and every one is taken.
TEST_F(BufferTest, ABurstAsLargeAsTheAskedBufferIsTakenWhole) {
    if (MachineDropsTheBurst(CONNECTION_DATAGRAM))
        GTEST_SKIP() << "net.core.rmem_max is below 197,120 here";
    Login(CONNECTION_DATAGRAM);
    for (int size : {85, 205, 1000}) {
        const int count = kSocketBufferSize / size;
        for (int i = 0; i < count; ++i) {
            service.SendRawDatagram(0, Bytes(static_cast<size_t>(size), static_cast<uint8_t>(i)));
        }
        uint8_t buffer[kDatagramBufferSize];
        int taken = 0;
        EXPECT_TRUE(PumpUntil([&] {
            while (RecvDatagram(&DatagramLink, buffer, sizeof buffer) == size)
                ++taken;
            return taken >= count;
        })) << taken << " of " << count << " datagrams of " << size << " bytes";
        EXPECT_EQ(taken, count) << size;
    }
}

// Datagrams that are dropped (empty, a stranger's, one too long for the buffer) come ahead of the
// service's: the one read of a frame reads past them all, in both readers of the datagram link.
TEST_F(BufferTest, OneReadTakesTheServicesDatagramBehindJunk) {
    Login(CONNECTION_DATAGRAM);
    struct Reader {
        const char* name;
        Bytes good;  // what the service sends after the junk
        std::function<bool()> readOnce;
    };
    const Bytes datagramFrame = {0, 2, 0, 1, 0, 5, 0, 0, 0, 0xEE, 0xAB, 0xCD};
    const Bytes streamFrame = {0, 2, 0xFF, 0xFF, 0xEE, 0xAB, 0xCD};
    const std::vector<Reader> readers = {
        {"a datagram frame", datagramFrame,
         [] {
             uint8_t body[kMaxFrameBody];
             int code = 0, length = 0, source = 0, destination = 0;
             return TakeDatagramPacket(body, &code, &length, &source, &destination) == 1 && code == 0xEE &&
                    length == 2 && body[1] == 0xCD;
         }},
        {"stream frames for the ring", streamFrame,
         [&] {
             ResetReceiveRing();
             return ReceiveDatagrams(&DatagramLink) == static_cast<int>(streamFrame.size());
         }},
    };
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.name);
        const int fd = ClientFd();
        ASSERT_TRUE(SendQueued(fd, [&] { service.SendRawDatagram(0, {}); }));
        ASSERT_TRUE(SendQueued(fd, [&] { SendFromStranger(r.good); }));
        ASSERT_TRUE(SendQueued(fd, [&] { service.SendRawDatagram(0, Bytes(3000, 0)); }));
        ASSERT_TRUE(SendQueued(fd, [&] { service.SendRawDatagram(0, r.good); }));
        EXPECT_TRUE(r.readOnce());
        pollfd p{fd, POLLIN, 0};
        EXPECT_EQ(::poll(&p, 1, 0), 0) << "the junk was read with it";
    }
}

// ---- The ports of the service ---------------------------------------------------------------

// A service that names a port of its arenas answers the Tavern from its own port again once the
// arena is left: the client, which still sends to the arena's port, takes both.
TEST_F(BufferTest, AfterAnArenaTheTavernIsTakenFromTheServicesOwnPort) {
    ASSERT_NE(service.OpenArenaDatagramPort(), 0);
    service.SetLobby(LobbyFrames());
    Login(CONNECTION_DATAGRAM);
    g_screenState = 2;
    ASSERT_EQ(EnterTavern(nullptr), 1);
    ASSERT_TRUE(ReadUntil([] { return ListedPlayers() == lobby::kPlayers; }));

    g_screenState = 1;
    ASSERT_EQ(EnterArenaGame(nullptr, 4), 1);
    EXPECT_EQ(ntohs(DatagramLink.remote.sin_port), service.OpenArenaDatagramPort()) << "the client sends there";
    service.PlayerJoins(40, "Nell", 4, 1);
    EXPECT_TRUE(ReadUntil([] { return IsKnownPlayer(40) == 1; })) << "in the arena from the arena's port";

    // Should the entry's answers never be taken, its unlimited waits end here instead of running on.
    const uint32_t guard = GetTickCount() + 5000;
    AnswerEveryWaitAt(guard);
    g_screenState = 2;
    ASSERT_EQ(EnterTavern(nullptr), 1);
    EXPECT_LT(GetTickCount(), guard) << "the Tavern's answers were taken";
    EXPECT_TRUE(ReadUntil([] { return ListedPlayers() == lobby::kPlayers; })) << ListedPlayers() << " listed";
}

}  // namespace
