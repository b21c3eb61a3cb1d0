// The game service as a program, started the way `./scripts/play --online` starts it: a service
// whose port another program holds says which and ends, and the game meant to play against it is
// never started (it would talk to whatever holds the port).

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    return a;
}

// A socket of another program on a loopback port of the system's choosing.
struct HeldPort {
    int fd = -1;
    int port = 0;
    explicit HeldPort(int type) : fd(::socket(AF_INET, type, 0)) {
        sockaddr_in a = Loopback(0);
        socklen_t l = sizeof a;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && (type != SOCK_STREAM || ::listen(fd, 4) == 0) &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l) == 0)
            port = ntohs(a.sin_port);
    }
    ~HeldPort() { ::close(fd); }
};

// Whether a TCP port on loopback is free to listen on.
bool FreeToListen(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in a = Loopback(port);
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0;
    ::close(fd);
    return free;
}

int Status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

TEST(GameServiceProgram, APortHeldByAnotherProgramStopsThePlayBeforeTheGame) {
    HeldPort stream(SOCK_STREAM), datagram(SOCK_DGRAM);
    ASSERT_GT(stream.port, 0);
    ASSERT_GT(datagram.port, 0);
    struct Case {
        const char* name;
        std::string ports;
        int status;
        std::string says;
    };
    const Case cases[] = {
        {"stream port held", "--stream-port " + std::to_string(stream.port) + " --datagram-port 0", 1,
         "game_service: cannot listen on 127.0.0.1 TCP port " + std::to_string(stream.port) + ": Address already in use"},
        {"datagram port held", "--stream-port 0 --datagram-port " + std::to_string(datagram.port), 1,
         "game_service: cannot listen on 127.0.0.1 UDP port " + std::to_string(datagram.port) + ": Address already in use"},
        {"both free", "--stream-port 0 --datagram-port 0", 0, "game_service: listening on 127.0.0.1, stream port "},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.File("out.txt"), marker = dir.File("game started");
        ::unlink(marker.c_str());
        const std::string play = "timeout 60 '" WITH_GAME_SERVICE "' '" GAME_SERVICE_PROGRAM "' " + c.ports +
                                 " -- touch '" + marker + "' >'" + out + "' 2>&1";
        EXPECT_EQ(Status(std::system(play.c_str())), c.status) << dir.Read("out.txt");
        const std::string said = dir.Read("out.txt");
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(dir.Exists("game started"), c.status == 0) << said;
        if (c.status == 0) {
            // The service ends with what it served: its port is free again.
            const size_t at = said.find("stream port ");
            ASSERT_NE(at, std::string::npos);
            EXPECT_TRUE(FreeToListen(std::atoi(said.c_str() + at + 12))) << said;
        } else {
            // The service alone: the same word, and a status that says it failed.
            const std::string alone = "timeout 60 '" GAME_SERVICE_PROGRAM "' " + c.ports + " >'" + out + "' 2>&1";
            EXPECT_EQ(Status(std::system(alone.c_str())), 1);
            EXPECT_NE(dir.Read("out.txt").find(c.says), std::string::npos) << dir.Read("out.txt");
        }
    }
}

}  // namespace
