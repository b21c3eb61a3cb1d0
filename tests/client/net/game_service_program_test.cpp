// The game service as a program, started the way `./scripts/play --online` starts it: a service
// whose port another program holds says which and ends, and the game meant to play against it is
// never started (it would talk to whatever holds the port). The script around it, with a stand-in
// service: the game starts on the listening line and its status comes back, a silent service
// starts no game, and the service never outlives the script.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/child_processes.h"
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

// scripts/with_game_service with a stand-in service: a shell that leaves its pid, says what a case
// gives it and becomes a long sleep (exec keeps the pid, so the script's kill ends the sleeper, and
// its standard output stays open as a real service's does). The game says whether the service was
// running when it started, and ends with a case's status.
class WithGameService : public ::testing::Test {
protected:
    // Every run is bounded by this; a script that waits out a longer limit never starts the game.
    static constexpr int kOuterTimeout = 10;
    static constexpr const char* kLongWait = "600";

    void SetUp() override { AdoptOrphans(); }

    void Service(const std::string& says) {
        dir.Write("service", "echo $$ >'" + dir.File("service.pid") + "'\n" + says + "exec sleep 1000\n");
    }

    void Game(int status) {
        dir.Write("game", "if kill -0 \"$(cat '" + dir.File("service.pid") +
                              "')\"; then echo with the service; else echo alone; fi >'" + dir.File("game.txt") +
                              "'\nexit " + std::to_string(status) + "\n");
    }

    // The script with GAME_SERVICE_WAIT=wait; its status, 124 when the outer timeout ended it.
    int Play(const std::string& wait) {
        ::unlink(dir.File("service.pid").c_str());
        ::unlink(dir.File("game.txt").c_str());
        const std::string play = "GAME_SERVICE_WAIT='" + wait + "' timeout " + std::to_string(kOuterTimeout) +
                                 " '" WITH_GAME_SERVICE "' sh '" + dir.File("service") + "' -- sh '" +
                                 dir.File("game") + "' >'" + dir.File("out.txt") + "' 2>&1";
        const int status = Status(std::system(play.c_str()));
        // Whatever the script started and left running has come to this process.
        int killed = 0;
        EndChildren(5, &killed);
        EXPECT_EQ(killed, 0) << "the service outlived the script";
        return status;
    }

    TempDir dir;
};

TEST_F(WithGameService, TheGameStartsOnTheListeningLineAndItsStatusComesBack) {
    Service("echo 'stand-in: listening on 127.0.0.1'\n");
    // The wait's limit is longer than the outer timeout: a script still reading after the
    // listening line never starts the game.
    for (const int status : {0, 3, 1}) {
        SCOPED_TRACE("game status " + std::to_string(status));
        Game(status);
        EXPECT_EQ(Play(kLongWait), status) << dir.Read("out.txt");
        EXPECT_EQ(dir.Read("game.txt"), "with the service\n") << dir.Read("out.txt");
        EXPECT_NE(dir.Read("out.txt").find("stand-in: listening on 127.0.0.1"), std::string::npos);
    }
}

TEST_F(WithGameService, AServiceThatNeverSaysItListensStartsNoGame) {
    struct Case {
        const char* name;
        std::string says;
    };
    const Case cases[] = {
        {"silent", ""},
        {"another line, then silent", "echo 'stand-in: starting'\n"},
    };
    Game(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Service(c.says);
        EXPECT_EQ(Play("1"), 1) << dir.Read("out.txt");
        EXPECT_NE(dir.Read("out.txt").find("with_game_service: the game service is not listening; nothing was started"),
                  std::string::npos)
            << dir.Read("out.txt");
        EXPECT_TRUE(dir.Exists("service.pid"));
        EXPECT_FALSE(dir.Exists("game.txt"));
    }
}

TEST_F(WithGameService, AWaitThatIsNotAWholeNumberOfSecondsStartsNothing) {
    Service("echo 'stand-in: listening on 127.0.0.1'\n");
    Game(0);
    for (const char* wait : {"0", "00", "-1", "1.5", "ten", "5s"}) {
        SCOPED_TRACE(wait);
        EXPECT_EQ(Play(wait), 2) << dir.Read("out.txt");
        EXPECT_NE(dir.Read("out.txt").find("GAME_SERVICE_WAIT must be a whole number of seconds above 0"),
                  std::string::npos)
            << dir.Read("out.txt");
        EXPECT_FALSE(dir.Exists("service.pid"));
        EXPECT_FALSE(dir.Exists("game.txt"));
    }
}

}  // namespace
