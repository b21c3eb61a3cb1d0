/*
 * Runs a loopback test server that speaks the game's framed protocol over TCP and UDP, driven
 * either by explicit Poll calls, by a platform message source, or by its own thread. Each poll
 * accepts connections, drains every stream and both datagram sockets, and cuts the bytes into
 * frames that are recorded, captured as hex lines and then replayed, passed to a script handler,
 * or answered by AnswerLocked and relayed to the other sessions in the same place. Sessions are
 * addressed by their index in sessions_, which only grows. All state is shared under one recursive
 * mutex, so handlers called with it held can use the public calls.
 */
#include "tests/support/game_service.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/win/platform.h"

namespace {

// Two of these bytes may come before a frame; a frame read with them is flagged as lead in Frame.
constexpr uint8_t kLead = 0x1B;
// A length field above this means the reader has lost the frame boundaries.
constexpr size_t kMaxBody = 2048;

// The service's own reading of the frame checksum, kept apart from the client's so that a
// mistake in one cannot hide in the other.
uint16_t FrameChecksum(const uint8_t* p, size_t n) {
    // Two running byte sums. The high byte of the result makes a+b plus itself a multiple of 256,
    // and the low byte is b. Worked example: for the single byte 0x01, a=0x7F and b=0xFD;
    // (a+b)&0xFF is 0x7C, so the result is 0x84FD. For no bytes the result is 0x047E.
    uint8_t a = 0x7E, b = 0x7E;
    for (size_t i = 0; i < n; ++i) {
        a = static_cast<uint8_t>(a + p[i]);
        b = static_cast<uint8_t>(b + a);
    }
    return static_cast<uint16_t>((static_cast<uint8_t>(256 - ((a + b) & 0xFF)) << 8) | b);
}

// Big-endian readers; the caller must make sure 2 or 4 bytes are there.
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
// Writes only the low 16 bits, big-endian; Put32 writes the high half first.
void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x >> 8));
    v.push_back(static_cast<uint8_t>(x));
}
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x >> 16);
    Put16(v, x);
}
// A text in a field of width bytes, zero padded, cut to width - 1.
void PutText(std::vector<uint8_t>& v, const std::string& s, size_t width) {
    // For example, with width 12, "Player3" gives 7 bytes and 5 zeros, while a 15-character text
    // keeps 11 bytes and 1 zero, so the field always ends in a zero.
    size_t n = std::min(s.size(), width - 1);
    v.insert(v.end(), s.begin(), s.begin() + static_cast<long>(n));
    v.insert(v.end(), width - n, 0);
}
// Reads until the first zero byte, the width, or the end of the body, whichever comes first, so a
// short body gives a short or empty text instead of an error.
std::string Text(const std::vector<uint8_t>& body, size_t off, size_t width) {
    std::string s;
    for (size_t i = off; i < body.size() && i < off + width && body[i]; ++i)
        s += static_cast<char>(body[i]);
    return s;
}
// Account keys are stored and looked up in this form, so logins are case-insensitive.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
void NonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// A non-blocking datagram socket on loopback at the port (0: the system's choice); -1 on failure.
int LoopbackDatagramSocket(uint16_t port, uint16_t* bound) {
    // Binding to the loopback address keeps the socket unreachable from other hosts; getsockname
    // then reports the port actually bound when 0 was asked for.
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    socklen_t l = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l) != 0) {
        // close can overwrite errno, so it is saved before the close and restored after it.
        const int why = errno;  // for the caller's message
        if (fd >= 0)
            ::close(fd);
        errno = why;
        return -1;
    }
    *bound = ntohs(a.sin_port);
    NonBlocking(fd);
    return fd;
}

}  // namespace

GameService::GameService(int streamPort, int datagramPort) {
    // Starting point for NowMs, which gives the time stamps in the capture lines.
    startNanos_ = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    a.sin_port = htons(static_cast<uint16_t>(streamPort));
    // On failure ok_ stays false and no UDP socket is opened, so PollLocked does nothing for the
    // service's lifetime.
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listenFd_, 16) != 0) {
        failure_ = "TCP port " + std::to_string(streamPort) + ": " + std::strerror(errno);
        return;
    }
    socklen_t l = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &l);
    // Asked from the socket because streamPort 0 leaves the choice to the system.
    streamPort_ = ntohs(a.sin_port);
    NonBlocking(listenFd_);
    udpFd_ = LoopbackDatagramSocket(static_cast<uint16_t>(datagramPort), &datagramPort_);
    if (udpFd_ < 0)
        failure_ = "UDP port " + std::to_string(datagramPort) + ": " + std::strerror(errno);
    // ok_ needs both sockets; the arena socket is optional and opened later.
    ok_ = udpFd_ >= 0;
}

GameService::~GameService() {
    // The thread and the message source both call into this object, so both are stopped before any
    // socket is closed.
    StopThread();
    RemoveMessageSource();
    for (Session& s : sessions_)
        if (s.fd >= 0)
            ::close(s.fd);
    if (listenFd_ >= 0)
        ::close(listenFd_);
    if (udpFd_ >= 0)
        ::close(udpFd_);
    if (arenaUdpFd_ >= 0)
        ::close(arenaUdpFd_);
}

uint16_t GameService::OpenArenaDatagramPort() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Opened once; later calls return the same port. After a failure the descriptor stays -1, so
    // the next call tries again.
    if (arenaUdpFd_ < 0)
        arenaUdpFd_ = LoopbackDatagramSocket(0, &arenaDatagramPort_);
    return arenaUdpFd_ >= 0 ? arenaDatagramPort_ : 0;
}

uint32_t GameService::NowMs() const {
    uint64_t now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    // Milliseconds since construction; stored in 32 bits, it wraps after about 49.7 days.
    return static_cast<uint32_t>((now - startNanos_) / 1000000);
}

// ---- Running ---------------------------------------------------------------------------------

void GameService::Poll() {
    // Public entry: takes the lock that every ...Locked method expects to be held.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    PollLocked();
}

void GameService::PollLocked() {
    if (!ok_)
        return;
    // Accepting first lets data that a new connection has already sent be read in this same pass.
    AcceptLocked();
    // Walks by index because sessions_ can grow while frames are handled, and a push_back would
    // leave references or iterators dangling.
    for (size_t i = 0; i < sessions_.size(); ++i)
        if (sessions_[i].fd >= 0)
            ReadStreamLocked(static_cast<int>(i));
    ReadDatagramsLocked(udpFd_);
    if (arenaUdpFd_ >= 0)
        ReadDatagramsLocked(arenaUdpFd_);
}

void GameService::InstallAsMessageSource(uint32_t stepMs) {
    // Only one registration is kept; the lambda captures this, so the destructor removes it.
    RemoveMessageSource();
    sourceHandle_ = platform::AddMessageSource([this, stepMs] {
        Poll();
        if (stepMs)
            platform::AdvanceVirtualClock(stepMs);
    });
}

void GameService::RemoveMessageSource() {
    if (sourceHandle_)
        platform::RemoveMessageSource(sourceHandle_);
    sourceHandle_ = 0;
}

void GameService::StartThread() {
    stop_ = false;
    // The lock is held only while polling, so script calls from the test thread can run between
    // passes.
    thread_ = std::thread([this] {
        while (true) {
            {
                std::lock_guard<std::recursive_mutex> lock(mutex_);
                if (stop_)
                    return;
                PollLocked();
            }
            // Waits up to 2 ms for a new connection or datagram. Stream sockets are not in this
            // set, so their data is picked up on the next pass at the latest. A -1 arena
            // descriptor is ignored by poll.
            pollfd fds[3] = {{listenFd_, POLLIN, 0}, {udpFd_, POLLIN, 0}, {arenaUdpFd_, POLLIN, 0}};
            ::poll(fds, 3, 2);
        }
    });
}

void GameService::StopThread() {
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // The flag is written under the lock that the thread reads it under.
        stop_ = true;
    }
    // Joined outside the lock, since the thread needs the lock to see stop_; holding it here would
    // deadlock.
    if (thread_.joinable())
        thread_.join();
}

void GameService::AcceptLocked() {
    for (;;) {
        // Loops until accept fails, which on the non-blocking listener also means no more
        // connections are pending; each new session starts with no id and place -1.
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        Session s;
        s.fd = fd;
        sessions_.push_back(s);
    }
}

void GameService::ReadStreamLocked(int client) {
    Session& s = sessions_[static_cast<size_t>(client)];
    uint8_t buf[4096];
    for (;;) {
        // Drains the socket until it would block. A return of 0 (peer closed) or any other error
        // closes it and marks fd -1, but bytes already buffered are still parsed below.
        ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
        if (n > 0) {
            s.in.insert(s.in.end(), buf, buf + n);
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            ::close(s.fd);
            s.fd = -1;
        }
        break;
    }
    TakeStreamFramesLocked(client);
}

void GameService::TakeStreamFramesLocked(int client) {
    std::vector<uint8_t>& in = sessions_[static_cast<size_t>(client)].in;
    while (in.size() >= 2) {
        // Stream frame: optional two lead bytes, 2-byte body length, sequence, client id,
        // destination, an unread byte, the code at offset 9, the body, then a 2-byte checksum over
        // everything before it. That is 12 bytes plus the body.
        size_t at = (in[0] == kLead && in[1] == kLead) ? 2 : 0;
        if (in.size() < at + 12)
            return;
        size_t length = Be16(&in[at]);
        // Clearing drops the whole buffer, because no later boundary can be found.
        if (length > kMaxBody) {
            in.clear();  // out of step: nothing after it can be read
            return;
        }
        // Example: with lead bytes and length 5, the frame is taken once 2+5+12 = 19 bytes are
        // buffered; otherwise the loop waits for more.
        if (in.size() < at + length + 12)
            return;
        // raw keeps the lead bytes for the capture; the parsed fields start after them.
        std::vector<uint8_t> raw(in.begin(), in.begin() + static_cast<long>(at + length + 12));
        in.erase(in.begin(), in.begin() + static_cast<long>(at + length + 12));
        const uint8_t* f = raw.data() + at;
        // The checksum result is recorded, not enforced: bad frames are still handled, and tests
        // read checksumOk.
        Frame fr{TCP, client, at == 2, Be16(f + 10 + length) == FrameChecksum(f, length + 10),
                 static_cast<uint16_t>(length), Be16(f + 2), Be16(f + 4), Be16(f + 6), f[9],
                 std::vector<uint8_t>(f + 10, f + 10 + length)};
        HandleLocked(fr, raw);
        // Stops when the client's index no longer lies in sessions_.
        if (sessions_.size() <= static_cast<size_t>(client))
            return;
    }
}

// Finds the session a datagram belongs to, in three steps. First, a session already bound to this
// address and port. Next, a datagram without lead bytes whose client-id field (frame bytes 4-5)
// equals the id of a session not yet bound, which ties the datagram address to that stream client.
// Otherwise, a new datagram-only session. Example: a client given id 3 over TCP sends its first
// datagram with bytes 4-5 = 0x0003, and that session gains a datagram address.
int GameService::SessionForUdpLocked(uint32_t address, uint16_t port, const std::vector<uint8_t>& frame, bool lead) {
    for (size_t i = 0; i < sessions_.size(); ++i)
        if (sessions_[i].hasUdp && sessions_[i].udpAddress == address && sessions_[i].udpPort == port)
            return static_cast<int>(i);
    // An id of 0 never matches, because ids come from nextId_, which starts at 1.
    uint16_t clientId = frame.size() >= 6 ? Be16(&frame[4]) : 0;
    if (!lead && clientId) {
        for (size_t i = 0; i < sessions_.size(); ++i) {
            if (sessions_[i].id == clientId && !sessions_[i].hasUdp) {
                sessions_[i].hasUdp = true;
                sessions_[i].udpAddress = address;
                sessions_[i].udpPort = port;
                return static_cast<int>(i);
            }
        }
    }
    Session s;
    s.hasUdp = true;
    s.udpAddress = address;
    s.udpPort = port;
    s.datagramOnly = true;
    sessions_.push_back(s);
    return static_cast<int>(sessions_.size() - 1);
}

void GameService::ReadDatagramsLocked(int fd) {
    // Large enough for any UDP payload, so no datagram is truncated.
    uint8_t buf[65536];
    for (;;) {
        sockaddr_in from{};
        socklen_t l = sizeof from;
        ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &l);
        // A return of 0 or less, including would-block on the non-blocking socket, ends the drain.
        if (n <= 0)
            return;
        size_t at = 0;
        size_t total = static_cast<size_t>(n);
        // One datagram may hold several frames (a client's flushed ring).
        while (at + 12 <= total) {
            bool lead = buf[at] == kLead && buf[at + 1] == kLead;
            size_t f0 = at + (lead ? 2 : 0);
            // A short or oversized trailing frame discards the rest of the datagram; nothing is
            // carried over to the next one.
            if (f0 + 12 > total)
                break;
            size_t length = Be16(buf + f0);
            if (length > kMaxBody || f0 + length + 12 > total)
                break;
            std::vector<uint8_t> raw(buf + at, buf + f0 + length + 12);
            std::vector<uint8_t> frameBytes(buf + f0, buf + f0 + length + 12);
            // Resolved per frame: the first frame of a new sender creates its session, and later
            // frames in the same datagram match it by address.
            int client = SessionForUdpLocked(from.sin_addr.s_addr, from.sin_port, frameBytes, lead);
            const uint8_t* f = buf + f0;
            Frame fr{UDP, client, lead, Be16(f + 10 + length) == FrameChecksum(f, length + 10),
                     static_cast<uint16_t>(length), Be16(f + 2), Be16(f + 4), Be16(f + 6), f[9],
                     std::vector<uint8_t>(f + 10, f + 10 + length)};
            HandleLocked(fr, raw);
            // The next frame starts right after this one's checksum.
            at = f0 + length + 12;
        }
    }
}

// ---- Answers ---------------------------------------------------------------------------------

void GameService::HandleLocked(const Frame& frame, const std::vector<uint8_t>& raw) {
    // Every frame is recorded and captured before any answer, even while silent or replaying.
    frames_.push_back(frame);
    CaptureLocked('c', frame.transport, raw);
    // Replay answers the k-th client frame with the k-th group of service lines, written
    // unchanged. Those bytes are already fully framed, so captured sequence numbers are sent again
    // as they were. Frames past the last group get no answer at all, and neither handlers nor
    // default answers run while replaying.
    if (replaying_) {
        if (replayNext_ < replay_.size()) {
            for (const std::string& line : replay_[replayNext_]) {
                char t = 0;
                char hex[8192] = {};
                unsigned ms;
                char way;
                // Lines that do not have all four fields are skipped; the hex field is cut at 8191
                // characters.
                if (std::sscanf(line.c_str(), "%u %c %c %8191s", &ms, &way, &t, hex) != 4)
                    continue;
                std::vector<uint8_t> bytes;
                // Decodes pairs of hex digits; an odd final digit is dropped.
                for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
                    char pair[3] = {hex[i], hex[i + 1], 0};
                    bytes.push_back(static_cast<uint8_t>(std::strtoul(pair, nullptr, 16)));
                }
                if (t == 't')
                    WriteStreamLocked(frame.client, bytes, false);
                else
                    WriteDatagramLocked(frame.client, bytes);
            }
        }
        ++replayNext_;
        return;
    }
    if (silent_)
        return;
    auto h = handlers_.find(frame.code);
    // A handler that returns true replaces both the default answer and the relay; one that returns
    // false lets both run after it.
    if (h != handlers_.end() && h->second(*this, frame))
        return;
    AnswerLocked(frame);
    // The answer runs first, so a session whose F_PLAYER_EXIT sets place -1 is not relayed, and an
    // entry is relayed to the place it just joined.
    RelayLocked(frame);
}

void GameService::AnswerLocked(const Frame& f) {
    Session& s = sessions_[static_cast<size_t>(f.client)];
    const std::vector<uint8_t>& b = f.body;
    std::vector<uint8_t> out;
    switch (f.code) {
    case 15: {  // F_CONNECT
        // Account name at body offset 75 (20 bytes) and password at offset 5 (50 bytes).
        std::string account = Lower(Text(b, 75, 20));
        std::string password = Text(b, 5, 50);
        int refusal = 0;
        auto it = accounts_.find(account);
        // In accept-any mode every login is accepted. Otherwise refusal is 2 for an unknown
        // account, the account's own refusal value if set, or 1 for a wrong password.
        if (!anyAccount_) {
            if (it == accounts_.end())
                refusal = 2;
            else if (it->second.refusal)
                refusal = it->second.refusal;
            else if (it->second.password != password)
                refusal = 1;
        }
        if (refusal) {
            out.push_back(static_cast<uint8_t>(refusal));
            // Both answers carry the refusal (0 on success) followed by the 4 version bytes.
            out.insert(out.end(), version_, version_ + 4);
            SendLocked(f.client, 132, out, 0xFFFF, TCP);
            return;
        }
        s.accepted = true;
        s.account = account;
        out.push_back(0);
        out.insert(out.end(), version_, version_ + 4);
        out.insert(out.end(), account.begin(), account.end());
        out.push_back(0);
        SendLocked(f.client, 130, out, 0xFFFF, TCP);
        return;
    }
    case 184: {  // F_PLAYER_ENTER
        // An id is given once per session and kept on later entries; place comes from body byte 2,
        // or 0 when the body is shorter.
        if (!s.id)
            s.id = nextId_++;
        s.place = b.size() > 2 ? b[2] : 0;
        s.arenaLink = false;
        // Unlike the big-endian fields elsewhere, the id goes low byte first.
        out = {static_cast<uint8_t>(s.id), static_cast<uint8_t>(s.id >> 8)};
        SendLocked(f.client, 128, out, 0xFFFF, TCP);
        // Tells the newcomer about scripted players already in its place. The layout matches
        // PlayerJoins, but with team 0 and the name "Player<id>".
        for (auto& [id, place] : scriptedPlaces_) {
            if (place != s.place)
                continue;
            std::vector<uint8_t> j;
            Put16(j, id);
            j.push_back(static_cast<uint8_t>(place));
            j.push_back(0);
            PutText(j, "Player" + std::to_string(id), 12);
            j.insert(j.end(), 8, 0);
            SendLocked(f.client, 3, j, 0xFFFF, TCP);
        }
        return;
    }
    case 4:  // F_PLAYER_EXIT
        // Place -1 removes the session from relays and from the scripted players' sends; datagrams
        // go out from the first port again.
        s.place = -1;
        s.arenaLink = false;
        return;
    case 23:  // F_OPEN_GAME
        SendLocked(f.client, 133, {}, 0xFFFF, TCP);
        // Lobby frames follow code 133 only for the Tavern place 255.
        if (s.place == 255)
            for (auto& [code, body] : lobby_)
                SendLocked(f.client, code, body, 0xFFFF, TCP);
        return;
    case 8:
    case 64:  // world requests
        // World frames are sent in the order set, followed by code 131.
        for (auto& [code, body] : world_)
            SendLocked(f.client, code, body, 0xFFFF, TCP);
        SendLocked(f.client, 131, {}, 0xFFFF, TCP);
        return;
    case 188: {  // F_ESTABLISH_DATAGRAM
        PutText(out, "127.0.0.1", 20);
        // Names the arena port once it is open. arenaLink is set after the answer is sent, so this
        // answer itself never goes out from the arena port.
        Put32(out, arenaUdpFd_ >= 0 ? arenaDatagramPort_ : datagramPort_);
        SendLocked(f.client, 135, out, 0xFFFF, TCP);
        s.arenaLink = arenaUdpFd_ >= 0;
        return;
    }
    case 11: {  // SEND_PING
        // Echoes the first 4 body bytes (0 if the body is shorter) and adds three fixed words.
        Put32(out, b.size() >= 4 ? Be32(b.data()) : 0);
        Put32(out, 1);
        Put32(out, 2);
        Put32(out, 3);
        SendLocked(f.client, 129, out, 0xFFFF, TCP);
        return;
    }
    case 84: {  // F_REQUEST_CHARACTER
        std::string account = Lower(Text(b, 0, 20));
        // Slot comes from body byte 20, or 0 when the body is shorter.
        int slot = b.size() > 20 ? b[20] : 0;
        auto it = accounts_.find(account);
        PutText(out, account, 20);
        out.push_back(static_cast<uint8_t>(slot));
        if (it != accounts_.end() && it->second.characters.count(slot)) {
            // Found: account, slot, 3 zero bytes and the stored record padded or cut to 250 bytes,
            // sent as code 85. Otherwise code 86 goes out with 1,0,0 and a 32-byte message.
            out.insert(out.end(), 3, 0);
            std::vector<uint8_t> rec = it->second.characters[slot];
            rec.resize(250);
            out.insert(out.end(), rec.begin(), rec.end());
            SendLocked(f.client, 85, out, 0xFFFF, TCP);
        } else {
            out.insert(out.end(), {1, 0, 0});
            PutText(out, "No character", 32);
            SendLocked(f.client, 86, out, 0xFFFF, TCP);
        }
        return;
    }
    case 87: {  // F_SEND_CHARACTER
        std::string account = Lower(Text(b, 0, 20));
        int slot = b.size() > 20 ? b[20] : 0;
        // Bytes 24 to 273 are the 250-byte record; a shorter body stores nothing, yet code 88
        // still confirms.
        if (b.size() >= 274)
            accounts_[account].characters[slot] = std::vector<uint8_t>(b.begin() + 24, b.begin() + 274);
        PutText(out, account, 20);
        out.push_back(static_cast<uint8_t>(slot));
        SendLocked(f.client, 88, out, 0xFFFF, TCP);
        return;
    }
    case 99:
    case 106: {  // a query answers "taken", a check answers "acceptable"
        // The name is compared exactly as sent, with no case folding. The second text is read from
        // 24 bytes but echoed in a 20-byte field, so at most 19 characters survive.
        std::string name = Text(b, 0, 30);
        PutText(out, name, 30);
        PutText(out, Text(b, 30, 24), 20);
        if (f.code == 99)
            out.push_back(names_.count(name) && names_[name] ? 1 : 0);
        else
            out.push_back(illegalNames_.count(name) ? 0 : 1);
        SendLocked(f.client, f.code == 99 ? 100 : 107, out, 0xFFFF, TCP);
        return;
    }
    case 101:
        // Names reserved by a client count as taken for later queries.
        names_[Text(b, 0, 30)] = true;
        return;
    case 104:
        names_.erase(Text(b, 0, 30));
        return;
    default:
        return;
    }
}

void GameService::RelayLocked(const Frame& f) {
    const Session& from = sessions_[static_cast<size_t>(f.client)];
    // Only sessions that have entered with an id and hold a place are relayed. Destinations 0 and
    // 0xFFFE go to no one, 0xFFFF goes to every other session in the place that has an id, and any
    // other value goes only to the session with that id.
    if (!from.id || from.place < 0 || f.destination == 0 || f.destination == 0xFFFE)
        return;
    for (size_t i = 0; i < sessions_.size(); ++i) {
        const Session& to = sessions_[i];
        if (static_cast<int>(i) == f.client || to.place != from.place || !to.id)
            continue;
        if (f.destination != 0xFFFF && f.destination != to.id)
            continue;
        // The sender's id becomes the source, and the frame keeps its transport.
        SendLocked(static_cast<int>(i), f.code, f.body, from.id, f.transport);
    }
}

// ---- Sending ---------------------------------------------------------------------------------

void GameService::SendLocked(int client, uint8_t code, const std::vector<uint8_t>& body, uint16_t source, Transport t) {
    if (client < 0 || static_cast<size_t>(client) >= sessions_.size())
        return;
    Session& s = sessions_[static_cast<size_t>(client)];
    std::vector<uint8_t> out;
    // The 5-byte stream layout (length, source, code, body, no checksum) is used for datagram-only
    // sessions, for TCP to an open stream, and for sessions without a datagram address. A UDP send
    // to a stream-only client therefore goes over the stream, and a send to a session with neither
    // link is lost.
    if (s.datagramOnly || (t == TCP && s.fd >= 0) || !s.hasUdp) {
        Put16(out, static_cast<uint32_t>(body.size()));
        Put16(out, source);
        out.push_back(code);
        out.insert(out.end(), body.begin(), body.end());
        if (s.datagramOnly)
            WriteDatagramLocked(client, out);
        else
            WriteStreamLocked(client, out, false);
        return;
    }
    // Datagram layout: length, sequence, source, the session's id, a zero byte, code, body and a
    // checksum over all the bytes before it, so a 12-byte body makes a 24-byte datagram. A TCP
    // send to a session whose stream is closed but has a datagram address also lands here.
    Put16(out, static_cast<uint32_t>(body.size()));
    Put16(out, s.outSequence++);
    Put16(out, source);
    Put16(out, s.id);
    out.push_back(0);
    out.push_back(code);
    out.insert(out.end(), body.begin(), body.end());
    Put16(out, FrameChecksum(out.data(), out.size()));
    WriteDatagramLocked(client, out);
}

void GameService::WriteStreamLocked(int client, const std::vector<uint8_t>& bytes, bool bytePerWrite) {
    Session& s = sessions_[static_cast<size_t>(client)];
    if (s.fd < 0)
        return;
    // Captured before writing, so a write abandoned midway still appears in the capture.
    CaptureLocked('s', TCP, bytes);
    // One byte per send, with 200 µs pauses, makes the client see the frame arrive in fragments.
    size_t step = bytePerWrite ? 1 : bytes.size();
    for (size_t at = 0; at < bytes.size(); at += step) {
        size_t n = std::min(step, bytes.size() - at);
        size_t sent = 0;
        while (sent < n) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
            ssize_t r = ::send(s.fd, bytes.data() + at + sent, n - sent, MSG_NOSIGNAL);
            // When the send buffer is full, it waits up to 50 ms for room and retries; any other
            // error or a zero return abandons the rest without closing the socket.
            if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{s.fd, POLLOUT, 0};
                ::poll(&p, 1, 50);
                continue;
            }
            if (r <= 0)
                return;
            sent += static_cast<size_t>(r);
        }
        if (bytePerWrite)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

void GameService::WriteDatagramLocked(int client, const std::vector<uint8_t>& bytes) {
    Session& s = sessions_[static_cast<size_t>(client)];
    if (!s.hasUdp)
        return;
    // The drop counter is checked before the capture, so dropped datagrams leave no capture line;
    // raw datagrams count against it too.
    if (dropDatagrams_ > 0) {
        --dropDatagrams_;
        return;
    }
    CaptureLocked('s', UDP, bytes);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = s.udpAddress;
    to.sin_port = s.udpPort;
    ::sendto(s.arenaLink ? arenaUdpFd_ : udpFd_, bytes.data(), bytes.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

void GameService::CaptureLocked(char way, Transport t, const std::vector<uint8_t>& bytes) {
    // Example: the service writes the stream bytes 00 05 at 12 ms, giving "12 s t 0005". The
    // transport letter is the enum's character value.
    std::string line = std::to_string(NowMs()) + " " + way + " " + static_cast<char>(t) + " ";
    static const char* hex = "0123456789abcdef";
    for (uint8_t b : bytes) {
        line += hex[b >> 4];
        line += hex[b & 15];
    }
    capture_.push_back(line);
}

// ---- Public script calls ---------------------------------------------------------------------

void GameService::AddAccount(const std::string& name, const std::string& password, int refusal) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The key is lowercased to match the F_CONNECT lookup; the account's existing characters are
    // kept.
    Account& a = accounts_[Lower(name)];
    a.password = password;
    a.refusal = refusal;
}

void GameService::AcceptAnyAccount(bool any) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    anyAccount_ = any;
}

void GameService::SetVersion(uint8_t kind, uint8_t major, uint8_t minor, uint8_t patch) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // These four bytes follow the status byte in both login answers.
    version_[0] = kind;
    version_[1] = major;
    version_[2] = minor;
    version_[3] = patch;
}

void GameService::OnCode(int code, Handler handler) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Replaces any earlier handler for the code. Handlers run with the lock held, and because the
    // mutex is recursive they may call Send and the other public calls.
    handlers_[code] = std::move(handler);
}

void GameService::SetSilent(bool silent) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    silent_ = silent;
}

void GameService::DropNextDatagrams(int n) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Sets the count instead of adding to it.
    dropDatagrams_ = n;
}

void GameService::SetWorld(std::vector<std::pair<uint8_t, std::vector<uint8_t>>> frames) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    world_ = std::move(frames);
}

void GameService::SetLobby(std::vector<std::pair<uint8_t, std::vector<uint8_t>>> frames) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    lobby_ = std::move(frames);
}

void GameService::SetNameTaken(const std::string& compareForm, bool taken) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The key must match the 30-byte name text exactly, since name queries do no case folding.
    names_[compareForm] = taken;
}

void GameService::SetNameIllegal(const std::string& compareForm) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    illegalNames_.insert(compareForm);
}

void GameService::StoreCharacter(const std::string& account, int slot, std::vector<uint8_t> record) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Padded with zeros or cut to the 250 bytes that F_REQUEST_CHARACTER answers carry.
    record.resize(250);
    accounts_[account].characters[slot] = std::move(record);
}

void GameService::Send(int client, uint8_t code, const std::vector<uint8_t>& body, uint16_t source, Transport t) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Client indexes out of range are ignored by SendLocked.
    SendLocked(client, code, body, source, t);
}

void GameService::SendRaw(int client, const std::vector<uint8_t>& bytes, bool bytePerWrite) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (client >= 0 && static_cast<size_t>(client) < sessions_.size())
        WriteStreamLocked(client, bytes, bytePerWrite);
}

void GameService::SendRawDatagram(int client, const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (client >= 0 && static_cast<size_t>(client) < sessions_.size())
        WriteDatagramLocked(client, bytes);
}

void GameService::CloseClient(int client) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (client < 0 || static_cast<size_t>(client) >= sessions_.size())
        return;
    Session& s = sessions_[static_cast<size_t>(client)];
    if (s.fd >= 0)
        ::close(s.fd);
    // The session stays in sessions_ so indexes stay valid. Later TCP sends go as datagrams when
    // it has a datagram address, and are lost otherwise.
    s.fd = -1;
}

void GameService::PlayerJoins(uint16_t id, const std::string& name, uint8_t place, uint8_t team) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The recorded place is what PlayerState, PlayerChat and PlayerLeaves use to find their
    // recipients.
    scriptedPlaces_[id] = place;
    // A 24-byte body: id, place, team, a 12-byte name and 8 zero bytes. It reaches every session
    // in the place, with or without an id.
    std::vector<uint8_t> j;
    Put16(j, id);
    j.push_back(place);
    j.push_back(team);
    PutText(j, name, 12);
    j.insert(j.end(), 8, 0);
    for (size_t i = 0; i < sessions_.size(); ++i)
        if (sessions_[i].place == place)
            SendLocked(static_cast<int>(i), 3, j, 0xFFFF, TCP);
}

// The body goes through unchanged with the player's id as source. Ids never passed to PlayerJoins
// are ignored.
void GameService::PlayerState(uint16_t id, const std::vector<uint8_t>& body12) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = scriptedPlaces_.find(id);
    if (it == scriptedPlaces_.end())
        return;
    for (size_t i = 0; i < sessions_.size(); ++i)
        if (sessions_[i].place == it->second)
            SendLocked(static_cast<int>(i), 1, body12, id, UDP);
}

void GameService::PlayerChat(uint16_t id, const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = scriptedPlaces_.find(id);
    if (it == scriptedPlaces_.end())
        return;
    // Id, a zero word, 4 zero bytes, then the text and a closing zero; "hi" makes an 11-byte body.
    std::vector<uint8_t> c;
    Put16(c, id);
    Put16(c, 0);
    c.insert(c.end(), 4, 0);
    c.insert(c.end(), text.begin(), text.end());
    c.push_back(0);
    for (size_t i = 0; i < sessions_.size(); ++i)
        if (sessions_[i].place == it->second)
            SendLocked(static_cast<int>(i), 7, c, id, TCP);
}

void GameService::PlayerLeaves(uint16_t id) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = scriptedPlaces_.find(id);
    if (it == scriptedPlaces_.end())
        return;
    std::vector<uint8_t> e;
    Put16(e, id);
    e.insert(e.end(), 2, 0);
    for (size_t i = 0; i < sessions_.size(); ++i)
        if (sessions_[i].place == it->second)
            SendLocked(static_cast<int>(i), 4, e, id, TCP);
    // Forgotten only after the sends, since they need its place; later calls for this id do
    // nothing.
    scriptedPlaces_.erase(it);
}

std::vector<GameService::Frame> GameService::Frames() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Returns a copy made under the lock, so the test can inspect it while the thread keeps
    // polling.
    return frames_;
}

std::vector<GameService::Frame> GameService::FramesOf(uint8_t code) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<Frame> v;
    for (const Frame& f : frames_)
        if (f.code == code)
            v.push_back(f);
    return v;
}

std::vector<std::string> GameService::Capture() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return capture_;
}

void GameService::Replay(const std::vector<std::string>& capture) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    replay_.clear();
    // Each client line opens a new group and each service line joins the latest group; service
    // lines before the first client line are dropped. Example: c,s,s,c,s gives groups of 2 and 1
    // lines.
    for (const std::string& line : capture) {
        unsigned ms;
        char way;
        if (std::sscanf(line.c_str(), "%u %c", &ms, &way) != 2)
            continue;
        if (way == 'c')
            replay_.emplace_back();
        else if (way == 's' && !replay_.empty())
            replay_.back().push_back(line);
    }
    replayNext_ = 0;
    // From here on handlers and default answers are bypassed for every frame.
    replaying_ = true;
}

int GameService::ClientCount() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return static_cast<int>(sessions_.size());
}

uint16_t GameService::ClientId(int client) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // An index out of range gives 0, the same value as a session that has not yet entered.
    return client >= 0 && static_cast<size_t>(client) < sessions_.size() ? sessions_[static_cast<size_t>(client)].id : 0;
}

bool GameService::ClientConnected(int client) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return client >= 0 && static_cast<size_t>(client) < sessions_.size() && sessions_[static_cast<size_t>(client)].fd >= 0;
}
