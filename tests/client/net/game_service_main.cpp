// game_service: the scripted game service as a program, for running `game` by hand. It listens
// on 127.0.0.1 (the sample installation's [socket] address) at TCP and UDP port 1234 unless told
// otherwise, takes any account and password, and answers the entry handshake until interrupted.
// Its Tavern is busy: 50 players, operators, arenas of each kind and a private table, and an open
// arena for levels 1 to 4, so that a new character has a match to enter.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/game_service.h"
#include "tests/support/lobby_script.h"
#include "tools/command_line.h"

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }
}  // namespace

int main(int argc, char** argv) {
    int streamPort = 1234, datagramPort = 1234;
    std::string capturePath;
    CommandLine options("game_service", "[--stream-port N] [--datagram-port N] [--capture FILE]",
                        "The scripted game service on 127.0.0.1, for running the game by hand: it takes any\n"
                        "account and password and answers the entry handshake and the Tavern until\n"
                        "interrupted (Ctrl+C).");
    options.Number("--stream-port", "N", &streamPort, "TCP port (default 1234, the sample's)", 0, 65535);
    options.Number("--datagram-port", "N", &datagramPort, "UDP port (default 1234, the sample's)", 0, 65535);
    options.Text("--capture", "FILE", &capturePath, "writes \"<ms> c|s t|u <hex>\" lines there at the end");
    if (const int end = options.Parse(argc, argv); end >= 0)
        return end;
    GameService service(streamPort, datagramPort);
    if (!service.Ok()) {
        std::fprintf(stderr, "game_service: cannot listen on 127.0.0.1 %s\n", service.Failure().c_str());
        return 1;
    }
    service.AcceptAnyAccount(true);
    InstallLobby(service);
    std::vector<LobbyFrame> lobby = LobbyFrames();
    const int commons = 5;
    const uint8_t live[3] = {100, 100, 100};
    lobby.push_back({25, WorldEnterBody(commons, 0, "Commons", "Thorn")});
    lobby.push_back({26, WorldStateBody(commons, 0, 2, 16, 0, 0, live, 0, 0)});
    service.SetLobby(lobby);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    service.StartThread();
    // Whoever starts it waits for this line before it connects (scripts/with_game_service).
    std::printf("game_service: listening on 127.0.0.1, stream port %u, datagram port %u\n", service.StreamPort(),
                service.DatagramPort());
    std::fflush(stdout);
    while (!stopRequested)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    service.StopThread();
    if (!capturePath.empty()) {
        std::ofstream out(capturePath);
        for (const std::string& line : service.Capture())
            out << line << '\n';
    }
    return 0;
}
