// update_server: serves directories of files as update servers on loopback, for trying spell
// by hand. The directories are read at each request, so files put in while it runs are offered.

#include <signal.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/http_server.h"
#include "tests/support/update_server.h"
#include "tools/command_line.h"

namespace {

// The spell program refuses a list of no files or of more than 2,500.
bool CheckFolder(const std::string& dir) {
    // An error code is passed so that a missing or unreadable path makes this return false instead
    // of throwing a filesystem error.
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        std::fprintf(stderr, "update_server: %s is not a directory\n", dir.c_str());
        return false;
    }
    // A count outside 1 to 2500 only prints a warning and the folder is still accepted; false
    // comes back only when the path is no directory.
    const size_t n = FolderFiles(dir).size();
    if (n == 0 || n > 2500)
        std::fprintf(stderr, "update_server: %s holds %zu files; spell takes a list of 1 to 2500\n", dir.c_str(), n);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int port = 8642;
    std::string patcher, product;
    CommandLine options("update_server", "[--port N] --patcher DIR --product DIR",
                        "Serves two directories as spell's patcher and product servers on 127.0.0.1: \"/\" is\n"
                        "the server list naming 127.0.0.1:N/patcher and 127.0.0.1:N/product, each server's\n"
                        "zandfix.dat lists every file under its directory with its size and modification\n"
                        "time, and each file is served deflated. The directories are read at each request.\n"
                        "Runs until interrupted (Ctrl+C), then lists the paths it served.");
    options.Number("--port", "N", &port, "the port (default 8642)", 0, 65535);
    options.Text("--patcher", "DIR", &patcher, "the patcher server's files (spell itself)");
    options.Text("--product", "DIR", &product, "the product server's files");
    // Parse returns -1 to go on, or else the exit code: 0 after --help, 2 after a refused
    // argument.
    if (const int end = options.Parse(argc, argv); end >= 0)
        return end;
    // Both folders are required, and a missing one ends with 2 like any other usage error.
    if (patcher.empty() || product.empty()) {
        std::fprintf(stderr, "update_server: --patcher and --product are needed\n%s", options.Usage().c_str());
        return 2;
    }
    if (!CheckFolder(patcher) || !CheckFolder(product))
        return 1;

    // SIGINT and SIGTERM are blocked before the server is created, so neither ends the process by
    // its default action; they stay pending until sigwait below takes them, and main then gets to
    // print the served paths.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the server's threads inherit the mask

    // The constructor reports a port it cannot use by throwing, which becomes exit code 1 with the
    // message.
    std::unique_ptr<HttpTestServer> listening;
    try {
        listening = std::make_unique<HttpTestServer>(port);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "update_server: port %d: %s\n", port, e.what());
        return 1;
    }
    HttpTestServer& http = *listening;
    UpdateServers servers(http);
    servers.ServeServerList();
    servers.ServeFolder("patcher", patcher);
    servers.ServeFolder("product", product);
    std::printf("update server at http://%s/ (update.dat: \"Zandorf Patch\" then %s)\n", http.HostPort().c_str(),
                http.HostPort().c_str());
    std::printf("patcher: %s, product: %s, read at each request; Ctrl+C ends\n", patcher.c_str(), product.c_str());
    std::fflush(stdout);
    int sig = 0;
    // Blocks until one of the two signals arrives, while the server keeps answering on its
    // threads.
    sigwait(&stop, &sig);
    // One line is printed for each request the server recorded.
    for (const HttpTestServer::Request& r : http.Requests())
        std::printf("served %s\n", r.path.c_str());
    return 0;
}
