/*
 * Tests a Windows Sockets 1.1 layer that is loaded by name through LoadLibraryA and
 * GetProcAddress, using plain POSIX sockets on loopback as its peers. Each SockTest resets the
 * socket controls, registers a window whose procedure records the asynchronous notifications in
 * g_events, and fills the ws table with one pointer per exported name. Events are driven by
 * pumping messages until a count of recorded notifications is reached. The controls inject send
 * and connect failures, hide names, withdraw the library and cap receive buffers, and both SetUp
 * and TearDown reset them so that no test leaks into the next.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/sock/sock_control.h"
#include "platform/sock/sock_internal.h"
#include "platform/sock/winsock.h"
#include "tests/support/headless.h"
#include "tests/support/receive_buffer.h"

namespace {

// Stream sockets notify with WM_USER + 2 and the datagram test selects WM_USER + 1, so a recorded
// event can be told apart by its message.
constexpr UINT kStreamMessage = WM_USER + 2;

// One notification as posted, with lParam split into its event bit and error code by the
// WSAGETSELECT macros.
struct Event {
    UINT message;
    WPARAM socket;
    int event;
    int error;
};
// This is global because a window procedure has no per-test context; SetUp clears it.
std::vector<Event> g_events;

// Records the two socket messages and hands every message, recorded or not, on to DefWindowProc.
LRESULT SocketProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 1 || message == WM_USER + 2)
        g_events.push_back({message, wParam, WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam)});
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class SockTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        platform::ResetSocketControls();
        g_events.clear();
        WNDCLASS wc{};
        wc.lpfnWndProc = SocketProc;
        wc.lpszClassName = "SockTest";
        RegisterClass(&wc);
        hwnd = CreateWindowEx(0, "SockTest", "t", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
        lib = LoadLibraryA("wsock32");
        ASSERT_NE(lib, nullptr);
        // Fills the i-th slot of ws from the i-th exported name; the assertion stops SetUp at the
        // first name the library does not give.
        for (int i = 0; i < kWinsockFunctionCount; ++i) {
            *WinsockSlot(&ws, i) = GetProcAddress(lib, kWinsockFunctionNames[i]);
            ASSERT_NE(*WinsockSlot(&ws, i), nullptr) << kWinsockFunctionNames[i];
        }
    }

    void TearDown() override {
        // Only POSIX descriptors are closed here; a test that closes one itself pops it so that it
        // is not closed twice.
        for (int fd : posixFds)
            ::close(fd);
        FreeLibrary(lib);
        platform::ResetSocketControls();
        HeadlessTest::TearDown();
    }

    // Counts recorded notifications of one event bit, over every socket and both messages.
    int Count(int event) const {
        int n = 0;
        for (const Event& e : g_events)
            n += e.event == event;
        return n;
    }

    // Binding to port 0 lets the kernel choose a free port, which getsockname reads back and which
    // is returned in host order.
    int Listener(uint16_t* port) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd, 4), 0);
        socklen_t l = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
        *port = ntohs(a.sin_port);
        posixFds.push_back(fd);
        return fd;
    }

    SOCKADDR_IN Loopback(uint16_t port) {
        SOCKADDR_IN a{};
        a.sin_family = WS_AF_INET;
        // The parentheses keep a function-like htons macro from expanding, so the call goes
        // through the layer's pointer.
        a.sin_port = (ws.htons)(port);
        a.sin_addr.S_un.S_addr = ws.inet_addr("127.0.0.1");
        return a;
    }

    // A connected stream pair: our socket (selected for every event) and the accepted POSIX end.
    SOCKET ConnectedStream(int* peer) {
        uint16_t port;
        int listener = Listener(&port);
        SOCKET s = ws.socket(WS_AF_INET, WS_SOCK_STREAM, 0);
        EXPECT_NE(s, INVALID_SOCKET);
        EXPECT_EQ(ws.WSAAsyncSelect(s, hwnd, kStreamMessage, FD_CONNECT), 0);
        SOCKADDR_IN a = Loopback(port);
        int r = ws.connect(s, reinterpret_cast<SOCKADDR*>(&a), sizeof a);
        // The socket is non-blocking once selected, so connect may report WSAEWOULDBLOCK; an
        // immediate 0 is accepted too.
        if (r != 0) {
            EXPECT_EQ(ws.WSAGetLastError(), WSAEWOULDBLOCK);
        }
        EXPECT_TRUE(PumpUntil([&] { return Count(FD_CONNECT) == 1; }));
        *peer = ::accept(listener, nullptr, nullptr);
        posixFds.push_back(*peer);
        EXPECT_EQ(ws.WSAAsyncSelect(s, hwnd, kStreamMessage, FD_READ | FD_CLOSE), 0);
        return s;
    }

    // Our non-blocking datagram socket on loopback, and where a POSIX sender reaches it.
    SOCKET BoundDatagram(sockaddr_in* dest) {
        // FIONBIO makes the socket non-blocking, so a read with nothing queued returns
        // WSAEWOULDBLOCK instead of waiting.
        SOCKET d = ws.socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
        EXPECT_NE(d, INVALID_SOCKET);
        uint32_t on = 1;
        EXPECT_EQ(ws.ioctlsocket(d, WS_FIONBIO, &on), 0);
        SOCKADDR_IN me = Loopback(0);
        // Port 0 takes a free port; getsockname reads it back in network order, and it is copied
        // unchanged into the POSIX destination.
        EXPECT_EQ(ws.bind(d, reinterpret_cast<SOCKADDR*>(&me), sizeof me), 0);
        int mlen = sizeof me;
        EXPECT_EQ(ws.getsockname(d, reinterpret_cast<SOCKADDR*>(&me), &mlen), 0);
        EXPECT_EQ(me.sin_family, WS_AF_INET);
        EXPECT_NE(me.sin_port, 0);
        *dest = sockaddr_in{};
        dest->sin_family = AF_INET;
        dest->sin_port = me.sin_port;
        dest->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return d;
    }
    int PosixDatagram() {
        posixFds.push_back(::socket(AF_INET, SOCK_DGRAM, 0));
        return posixFds.back();
    }

    int BufferSize(SOCKET s, int option) {
        int got = 0, len = sizeof got;
        EXPECT_EQ(ws.getsockopt(s, WS_SOL_SOCKET, option, reinterpret_cast<char*>(&got), &len), 0);
        return got;
    }
    // Returns setsockopt's result so that callers can assert that it succeeded.
    int SetBufferSize(SOCKET s, int option, int size) {
        return ws.setsockopt(s, WS_SOL_SOCKET, option, reinterpret_cast<char*>(&size), sizeof size);
    }

    HWND hwnd = nullptr;
    HMODULE lib = nullptr;
    WinsockFunctions ws{};
    std::vector<int> posixFds;
};

TEST_F(SockTest, LibraryIsFoundByNameAndTestsCanWithdrawItOrHideOneName) {
    // Loading by the upper-case name with its extension also succeeds; FreeLibrary balances the
    // extra load.
    EXPECT_NE(LoadLibraryA("WSOCK32.DLL"), nullptr);
    FreeLibrary(LoadLibraryA("WSOCK32.DLL"));
    EXPECT_EQ(GetProcAddress(lib, "WSAAsyncSelectX"), nullptr);

    platform::HideSocketFunction("inet_ntoa");
    EXPECT_EQ(GetProcAddress(lib, "inet_ntoa"), nullptr);
    EXPECT_NE(GetProcAddress(lib, "recv"), nullptr);

    // Withdrawing the library fails new loads but leaves lib working; once the library is back, a
    // load returns the same handle.
    platform::SetSocketLibraryPresent(false);
    EXPECT_EQ(LoadLibraryA("wsock32"), nullptr);
    EXPECT_NE(GetProcAddress(lib, "recv"), nullptr) << "a handle held stays usable";
    platform::SetSocketLibraryPresent(true);
    HMODULE again = LoadLibraryA("wsock32");
    EXPECT_EQ(again, lib);
    FreeLibrary(again);
}

TEST_F(SockTest, StartupGrantsOneOneAndByteOrderAndAddressTextsAreWindowsShaped) {
    WSADATA data;
    EXPECT_EQ(ws.WSAStartup(0x0101, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0101);
    EXPECT_EQ(ws.WSAStartup(0x0001, &data), WSAVERNOTSUPPORTED);

    // Reading the first byte checks network byte order whatever the host's order is.
    uint16_t s = (ws.htons)(0x1234);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&s)[0], 0x12);
    EXPECT_EQ((ws.ntohs)(s), 0x1234);
    uint32_t l = (ws.htonl)(0x01020304);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&l)[0], 0x01);
    EXPECT_EQ((ws.ntohl)(l), 0x01020304u);

    // The result of inet_addr is in network order, so its first byte is the first number in the
    // text.
    uint32_t a = ws.inet_addr("10.1.2.250");
    const uint8_t* b = reinterpret_cast<uint8_t*>(&a);
    EXPECT_EQ(b[0], 10);
    EXPECT_EQ(b[3], 250);
    EXPECT_EQ(ws.inet_addr("no.such.address"), WS_INADDR_NONE);
    IN_ADDR in;
    in.S_un.S_addr = a;
    EXPECT_STREQ(ws.inet_ntoa(in), "10.1.2.250");
    // These offsets match the Windows layout: a 2-byte family, the port at byte 2 and the address
    // at byte 4.
    static_assert(offsetof(SOCKADDR_IN, sin_port) == 2 && offsetof(SOCKADDR_IN, sin_addr) == 4);
}

TEST_F(SockTest, OwnHostListsReachableAddressesBeforeLoopback) {
    char name[64];
    ASSERT_EQ(ws.gethostname(name, sizeof name), 0);
    HOSTENT* h = ws.gethostbyname(name);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->h_addrtype, WS_AF_INET);
    EXPECT_EQ(h->h_length, 4);
    bool seenLoopback = false;
    // Once an address starting with 127 has been seen, any later address must also start with 127.
    for (char** p = h->h_addr_list; *p; ++p) {
        bool loop = static_cast<uint8_t>((*p)[0]) == 127;
        EXPECT_FALSE(seenLoopback && !loop) << "a reachable address after a loopback one";
        seenLoopback |= loop;
    }
    HOSTENT* local = ws.gethostbyname("127.0.0.1");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(static_cast<uint8_t>(local->h_addr_list[0][0]), 127);
    EXPECT_EQ(ws.gethostbyname("host.that.does.not.resolve.invalid"), nullptr);
    // A one-byte buffer is too small for the name and must fail.
    char tiny[1];
    EXPECT_EQ(ws.gethostname(tiny, 1), SOCKET_ERROR);
}

// Whatever the host running the tests resolves its own name to: reachable addresses first, each
// address once.
TEST(OwnHost, ReachableAddressesComeBeforeLoopbackOnesEachOnce) {
    // Host inet_addr results compare as network-order integers.
    const auto a = [](const char* dotted) { return static_cast<uint32_t>(inet_addr(dotted)); };
    struct Row {
        const char* what;
        std::vector<uint32_t> found, listed;
    } rows[] = {
        {"loopback first", {a("127.0.1.1"), a("10.0.0.5")}, {a("10.0.0.5"), a("127.0.1.1")}},
        {"mixed with repeats",
         {a("127.0.0.1"), a("192.168.1.2"), a("127.0.1.1"), a("192.168.1.2"), a("10.0.0.5"), a("127.0.0.1")},
         {a("192.168.1.2"), a("10.0.0.5"), a("127.0.0.1"), a("127.0.1.1")}},
        {"loopback only", {a("127.0.0.1")}, {a("127.0.0.1")}},
        {"just below and above 127", {a("126.255.255.255"), a("127.255.255.255"), a("128.0.0.0")},
         {a("126.255.255.255"), a("128.0.0.0"), a("127.255.255.255")}},
        {"nothing", {}, {}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(platform::ReachableFirst(r.found), r.listed) << r.what;
}

TEST_F(SockTest, ConnectPostsFdConnectOnceAndReadIsRearmedOnlyByRecv) {
    int peer;
    SOCKET s = ConnectedStream(&peer);
    // Only FD_CONNECT was selected before the accept, so there is exactly one event.
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].message, kStreamMessage);
    EXPECT_EQ(g_events[0].socket, s);
    EXPECT_EQ(g_events[0].error, 0);

    char buf[16];
    EXPECT_EQ(ws.recv(s, buf, sizeof buf, 0), SOCKET_ERROR) << "nothing waits yet";
    EXPECT_EQ(ws.WSAGetLastError(), WSAEWOULDBLOCK);
    g_events.clear();

    ASSERT_EQ(::send(peer, "0123456789", 10, 0), 10);
    EXPECT_TRUE(PumpUntil([&] { return Count(FD_READ) == 1; }));
    PumpAWhile();
    // After a recv-free pause, FD_READ stays at one: reading rearms it, pending data does not.
    EXPECT_EQ(Count(FD_READ), 1) << "no second FD_READ before a recv";

    // Reading 4 of the 10 bytes leaves 6 queued, so the recv posts a second FD_READ.
    EXPECT_EQ(ws.recv(s, buf, 4, 0), 4);
    EXPECT_TRUE(PumpUntil([&] { return Count(FD_READ) == 2; })) << "data still waits after the recv";
    EXPECT_EQ(ws.recv(s, buf, sizeof buf, 0), 6);
    EXPECT_EQ(std::memcmp(buf, "456789", 6), 0);
    PumpAWhile();
    EXPECT_EQ(Count(FD_READ), 2) << "nothing waits any more";
    EXPECT_EQ(Count(FD_CLOSE), 0);

    ::shutdown(peer, SHUT_WR);
    EXPECT_TRUE(PumpUntil([&] { return Count(FD_CLOSE) == 1; }));
    PumpAWhile();
    EXPECT_EQ(Count(FD_CLOSE), 1) << "a close is posted once";
    EXPECT_EQ(g_events.back().error, 0);
    // After the peer's orderly shutdown, recv returns 0 bytes, not an error.
    EXPECT_EQ(ws.recv(s, buf, sizeof buf, 0), 0);
    EXPECT_EQ(ws.closesocket(s), 0);
    EXPECT_EQ(platform::OpenSocketCount(), 0);
}

TEST_F(SockTest, DataBeforeThePeerClosesIsReadBeforeTheClose) {
    int peer;
    SOCKET s = ConnectedStream(&peer);
    g_events.clear();
    ::send(peer, "abc", 3, 0);
    ::close(peer);
    // The peer was closed here, so it is popped to keep TearDown from closing it again.
    posixFds.pop_back();
    EXPECT_TRUE(PumpUntil([&] { return Count(FD_READ) == 1; }));
    // Queued data comes first: FD_CLOSE waits until recv has drained the three bytes.
    EXPECT_EQ(Count(FD_CLOSE), 0);
    char buf[8];
    EXPECT_EQ(ws.recv(s, buf, sizeof buf, 0), 3);
    EXPECT_TRUE(PumpUntil([&] { return Count(FD_CLOSE) == 1; }));
}

TEST_F(SockTest, APeerResetPostsOneCloseCarryingTheResetError) {
    int peer;
    SOCKET s = ConnectedStream(&peer);
    (void)s;
    g_events.clear();
    // Lingering on with a zero timeout makes close reset the connection instead of ending it in
    // order.
    linger lg{1, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    ::close(peer);
    posixFds.pop_back();
    EXPECT_TRUE(PumpUntil([&] { return Count(FD_CLOSE) == 1; }));
    PumpAWhile();
    EXPECT_EQ(Count(FD_CLOSE), 1);
    EXPECT_EQ(g_events.back().error, WSAECONNRESET);
}

TEST_F(SockTest, ARefusedConnectEndsWithFdConnectCarrying10061AndNoClose) {
    uint16_t port;
    int l = Listener(&port);
    ::close(l);
    posixFds.pop_back();
    SOCKET s = ws.socket(WS_AF_INET, WS_SOCK_STREAM, 0);
    uint32_t on = 1;
    ASSERT_EQ(ws.ioctlsocket(s, WS_FIONBIO, &on), 0);
    ASSERT_EQ(ws.WSAAsyncSelect(s, hwnd, kStreamMessage, FD_CONNECT | FD_READ | FD_CLOSE), 0);
    SOCKADDR_IN a = Loopback(port);
    int r = ws.connect(s, reinterpret_cast<SOCKADDR*>(&a), sizeof a);
    // A refusal may come back from connect at once or arrive later in FD_CONNECT's error.
    if (r == SOCKET_ERROR && ws.WSAGetLastError() != WSAEWOULDBLOCK) {
        EXPECT_EQ(ws.WSAGetLastError(), WSAECONNREFUSED);
    } else {
        EXPECT_TRUE(PumpUntil([&] { return Count(FD_CONNECT) == 1; }));
        EXPECT_EQ(g_events[0].error, WSAECONNREFUSED);
    }
    PumpAWhile();
    EXPECT_EQ(Count(FD_CLOSE), 0);
    // FD_CONNECT is expected only when the refusal came through the event.
    EXPECT_EQ(Count(FD_CONNECT), r == SOCKET_ERROR && ws.WSAGetLastError() == WSAECONNREFUSED ? 0 : 1);
}

TEST_F(SockTest, ControlsMakeTheNextSendWouldBlockAndTheNextConnectFail) {
    int peer;
    SOCKET s = ConnectedStream(&peer);
    platform::FailNextSend();
    // FailNextSend affects one send only: this one fails and sends nothing, and the next goes
    // through.
    EXPECT_EQ(ws.send(s, "xy", 2, 0), SOCKET_ERROR);
    EXPECT_EQ(ws.WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(ws.send(s, "zw", 2, 0), 2);
    char buf[8];
    ASSERT_EQ(::recv(peer, buf, sizeof buf, 0), 2);
    EXPECT_EQ(std::memcmp(buf, "zw", 2), 0) << "the failed send sent nothing";

    SOCKET d = ws.socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
    SOCKADDR_IN to = Loopback(9);
    platform::FailNextSend();
    // The injected failure also covers sendto on a datagram socket; nothing reaches the port.
    EXPECT_EQ(ws.sendto(d, "q", 1, 0, reinterpret_cast<SOCKADDR*>(&to), sizeof to), SOCKET_ERROR);
    EXPECT_EQ(ws.WSAGetLastError(), WSAEWOULDBLOCK);

    SOCKET c = ws.socket(WS_AF_INET, WS_SOCK_STREAM, 0);
    platform::FailNextConnect(WSAECONNREFUSED);
    EXPECT_EQ(ws.connect(c, reinterpret_cast<SOCKADDR*>(&to), sizeof to), SOCKET_ERROR);
    EXPECT_EQ(ws.WSAGetLastError(), WSAECONNREFUSED);
    // Three sockets are still open: the stream s, the datagram d and the stream c.
    EXPECT_EQ(platform::OpenSocketCount(), 3);
}

TEST_F(SockTest, ADatagramNamesItsSender) {
    sockaddr_in dest;
    SOCKET d = BoundDatagram(&dest);

    char buf[64];
    SOCKADDR_IN from{};
    int flen = sizeof from;
    // Nothing has been sent yet, and the socket is non-blocking.
    EXPECT_EQ(ws.recvfrom(d, buf, sizeof buf, 0, reinterpret_cast<SOCKADDR*>(&from), &flen), SOCKET_ERROR);
    EXPECT_EQ(ws.WSAGetLastError(), WSAEWOULDBLOCK);

    const int sender = PosixDatagram();
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(sender, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    socklen_t sl = sizeof sa;
    ::getsockname(sender, reinterpret_cast<sockaddr*>(&sa), &sl);
    ASSERT_EQ(::sendto(sender, "hello", 5, 0, reinterpret_cast<sockaddr*>(&dest), sizeof dest), 5);

    int n = 0;
    // The predicate retries recvfrom until the datagram has crossed loopback.
    ASSERT_TRUE(PumpUntil([&] {
        flen = sizeof from;
        n = ws.recvfrom(d, buf, sizeof buf, 0, reinterpret_cast<SOCKADDR*>(&from), &flen);
        return n > 0;
    }));
    EXPECT_EQ(n, 5);
    EXPECT_EQ(from.sin_family, WS_AF_INET);
    // Both ports are in network order, so they compare directly.
    EXPECT_EQ(from.sin_port, sa.sin_port);
    EXPECT_STREQ(ws.inet_ntoa(from.sin_addr), "127.0.0.1");

    // A datagram selected for reads posts FD_READ on the datagram message as well.
    ASSERT_EQ(ws.WSAAsyncSelect(d, hwnd, WM_USER + 1, FD_READ), 0);
    ::sendto(sender, "x", 1, 0, reinterpret_cast<sockaddr*>(&dest), sizeof dest);
    EXPECT_TRUE(PumpUntil([&] { return Count(FD_READ) == 1; }));
    EXPECT_EQ(g_events.back().message, static_cast<UINT>(WM_USER + 1));
}

// Windows Sockets count a datagram socket's receive buffer in payload bytes; the kernel charges each
// queued datagram its whole buffer. Asked for n bytes, the socket gets 1024 kernel bytes for every
// 85 of them, as much of that as the system's cap lets SO_RCVBUF ask for (twice rmem_max), and
// never less than a fresh socket has. The sizes read back are the kernel's.
TEST_F(SockTest, ADatagramSocketsReceiveBufferHoldsThePayloadAskedFor) {
    // The default receive size of a fresh datagram socket is the floor every case is checked
    // against.
    const int system = BufferSize(ws.socket(WS_AF_INET, WS_SOCK_DGRAM, 0), WS_SO_RCVBUF);
    ASSERT_GT(system, 0);
    struct Case {
        const char* what;
        int cap;  // net.core.rmem_max
        int asked;
        int obtained;
    } cases[] = {
        {"under a stock Debian cap", 212992, 32768, 385 * 1024},
        {"under a cap below that room", 150000, 32768, 300000},
        {"twice the room, under a stock cap", 212992, 65536, 2 * 212992},
        {"under a cap below the system's size", system / 4, 32768, system},
        {"a request below the system's size", 212992, 1000, system},
    };
    // Worked cases: 32768 asked makes 385 datagrams of 85 bytes, or 394240 kernel bytes, which is
    // under twice 212992 (425984). A cap of 150000 limits it to 300000, and 65536 asked (789504)
    // is held to 425984.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::LimitReceiveBuffers(c.cap);
        SOCKET d = ws.socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
        ASSERT_EQ(SetBufferSize(d, WS_SO_RCVBUF, c.asked), 0);
        // The cap a case sets stands for the system's; the kernel still holds to its own, which a
        // machine configured lower than the cases would show.
        EXPECT_EQ(BufferSize(d, WS_SO_RCVBUF), GrantedReceiveBuffer(c.obtained, system, c.cap));
    }

    // The buffer may be made smaller again, but not below the system's size.
    platform::LimitReceiveBuffers(212992);
    SOCKET d = ws.socket(WS_AF_INET, WS_SOCK_DGRAM, 0);
    ASSERT_EQ(SetBufferSize(d, WS_SO_RCVBUF, 32768), 0);
    ASSERT_EQ(SetBufferSize(d, WS_SO_RCVBUF, 1000), 0);
    // Asking for 1000 bytes (11 datagrams, 11264 kernel bytes) after 32768 shrinks the buffer only
    // to the system size.
    EXPECT_EQ(BufferSize(d, WS_SO_RCVBUF), system);

    // Other buffers are taken as Linux takes them: twice the size asked for.
    ASSERT_EQ(SetBufferSize(d, WS_SO_SNDBUF, 32768), 0);
    // A send buffer is only doubled, with no scaling per datagram.
    EXPECT_EQ(BufferSize(d, WS_SO_SNDBUF), 65536);
    SOCKET s = ws.socket(WS_AF_INET, WS_SOCK_STREAM, 0);
    ASSERT_EQ(SetBufferSize(s, WS_SO_RCVBUF, 32768), 0);
    // A stream socket's receive buffer is doubled too; the payload scaling applies to datagram
    // receive buffers alone.
    EXPECT_EQ(BufferSize(s, WS_SO_RCVBUF), 65536);
}

// Under a stock Debian cap, a socket asked for 32768 bytes holds what that much payload is in
// datagrams of 85 bytes, all sent before the first read.
TEST_F(SockTest, ADatagramSocketHoldsTheBurstItsAskedBufferWould) {
    // The 394240 bytes need rmem_max of at least half that, since SO_RCVBUF may ask for twice the
    // cap.
    if (!MachineAllowsReceiveBuffer(385 * 1024))
        GTEST_SKIP() << "net.core.rmem_max is below 197,120 here";
    platform::LimitReceiveBuffers(212992);
    sockaddr_in dest;
    SOCKET d = BoundDatagram(&dest);
    ASSERT_EQ(SetBufferSize(d, WS_SO_RCVBUF, 32768), 0);
    const int sender = PosixDatagram();
    // 32768 / 85 gives 385 datagrams, 32725 payload bytes, all queued before the first read.
    constexpr int kCount = 32768 / 85;
    const std::vector<char> datagram(85, 'd');
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(::sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&dest), sizeof dest),
                  85);

    int taken = 0;
    char buf[128];
    EXPECT_TRUE(PumpUntil([&] {
        // Each pump drains everything queued; the predicate ends once all of them are taken.
        while (ws.recvfrom(d, buf, sizeof buf, 0, nullptr, nullptr) == 85)
            ++taken;
        return taken >= kCount;
    })) << taken << " taken";
    EXPECT_EQ(taken, kCount);
}

// Windows Sockets report a datagram longer than the buffer instead of cutting it silently: the
// buffer holds its start and the sender is named; a peek leaves it queued, a plain read takes it.
TEST_F(SockTest, ADatagramLongerThanTheBufferIsReportedAndTakenOnlyByAPlainRead) {
    sockaddr_in dest;
    SOCKET d = BoundDatagram(&dest);
    const int sender = PosixDatagram();
    std::vector<char> big(3000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i);
    ASSERT_EQ(::sendto(sender, big.data(), big.size(), 0, reinterpret_cast<sockaddr*>(&dest), sizeof dest), 3000);
    // The empty and short datagrams queued behind the long one check what a read takes.
    ASSERT_EQ(::sendto(sender, "", 0, 0, reinterpret_cast<sockaddr*>(&dest), sizeof dest), 0);
    ASSERT_EQ(::sendto(sender, "ok", 2, 0, reinterpret_cast<sockaddr*>(&dest), sizeof dest), 2);

    // The value 2 is the flag Windows Sockets give MSG_PEEK.
    constexpr int kPeek = 2;
    // At 2060 bytes the buffer is shorter than the 3000-byte datagram.
    std::vector<char> buf(2060, 0);
    SOCKADDR_IN from{};
    int flen = sizeof from;
    for (int look = 0; look < 2; ++look) {
        // Both peeks fail with WSAEMSGSIZE, which shows the datagram stays queued.
        EXPECT_EQ(ws.recvfrom(d, buf.data(), 2060, kPeek, reinterpret_cast<SOCKADDR*>(&from), &flen), SOCKET_ERROR);
        EXPECT_EQ(ws.WSAGetLastError(), WSAEMSGSIZE) << "a peek leaves it queued: look " << look;
    }
    // The last byte of the buffer holds byte 2059 of the datagram, so its first 2060 bytes were
    // copied.
    EXPECT_EQ(buf[2059], static_cast<char>(2059 & 0xFF)) << "the buffer holds its start";
    EXPECT_STREQ(ws.inet_ntoa(from.sin_addr), "127.0.0.1");
    // A plain read also reports WSAEMSGSIZE, but it removes the datagram from the queue.
    EXPECT_EQ(ws.recv(d, buf.data(), 2060, 0), SOCKET_ERROR);
    EXPECT_EQ(ws.WSAGetLastError(), WSAEMSGSIZE);
    // Taken: the empty datagram is next, a read of no bytes that is no error.
    EXPECT_EQ(ws.recvfrom(d, buf.data(), 2060, kPeek, nullptr, nullptr), 0);
    EXPECT_EQ(ws.recvfrom(d, buf.data(), 2060, 0, nullptr, nullptr), 0);
    // A buffer exactly the datagram's length receives it whole, with no error.
    EXPECT_EQ(ws.recvfrom(d, buf.data(), 2, 0, nullptr, nullptr), 2) << "one that fits exactly is whole";
    // The queue is now empty, and the socket is non-blocking.
    EXPECT_EQ(ws.recvfrom(d, buf.data(), 2060, 0, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(ws.WSAGetLastError(), WSAEWOULDBLOCK);
    ws.closesocket(d);
}

}  // namespace
