// mkinstall <dir> [game program] [spell program] [online]: writes the sample installation into dir;
// with "online" it plays against the service instead of alone. Every file is written afresh but the
// player's own (user.dat, char.bin), which are kept where dir has them (player_files.h).

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/install/install_step.h"

namespace {

struct StepEntry {
    const char* name;
    int rank;
    InstallFn fn;
};

// A function-local static is built on first use, so InstallStep objects constructed during static
// initialization in other files can register whatever order those files initialize in.
std::vector<StepEntry>& Steps() {
    static std::vector<StepEntry> steps;
    return steps;
}

}  // namespace

InstallStep::InstallStep(const char* name, int rank, InstallFn fn) {
    Steps().push_back({name, rank, fn});
}

// Each '/' after the first character ends a prefix that gets created, and the final component does
// not: "a/b/c.dat" makes "a" and "a/b". Starting at 1 skips the root of an absolute path, and
// EEXIST is not an error.
bool MakeParentDirs(const std::string& path) {
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/')
            continue;
        std::string dir = path.substr(0, i);
        if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
            std::fprintf(stderr, "mkinstall: cannot create %s\n", dir.c_str());
            return false;
        }
    }
    return true;
}

bool WriteFileBytes(const std::string& path, const void* data, size_t size) {
    if (!MakeParentDirs(path))
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "mkinstall: cannot write %s\n", path.c_str());
        return false;
    }
    // Zero bytes skip fwrite and leave an empty file; fclose comes first in the && so it runs even
    // after a failed write.
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "mkinstall: write failed for %s\n", path.c_str());
    return ok;
}

bool WriteTextFile(const std::string& path, const std::string& text) {
    return WriteFileBytes(path, text.data(), text.size());
}

bool WritePlayerFile(const InstallContext& ctx, const std::string& name, const void* data, size_t size) {
    if (!WriteFileBytes(ctx.Path(std::string(kFreshPlayerFolder) + "/" + name), data, size))
        return false;
    // The fresh copy is always rewritten; the installation's copy is written only when stat finds
    // nothing at that path.
    struct stat kept;
    if (::stat(ctx.Path(name).c_str(), &kept) == 0)
        return true;
    return WriteFileBytes(ctx.Path(name), data, size);
}

int main(int argc, char** argv) {
    const char* usage = "usage: mkinstall <dir> [game program] [spell program] [online]\n";
    if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(usage, stdout);
        return 0;
    }
    // An option is never taken for the directory to write into.
    if (argc < 2 || argv[1][0] == '-') {
        std::fputs(usage, stderr);
        return 2;
    }
    InstallContext ctx;
    ctx.root = argv[1];
    // Trailing slashes are dropped but a lone "/" is kept, so "out//" becomes "out" and Path does
    // not double the separator.
    while (ctx.root.size() > 1 && ctx.root.back() == '/')
        ctx.root.pop_back();
    ctx.gameProgram = argc > 2 ? argv[2] : "";
    ctx.spellProgram = argc > 3 ? argv[3] : "";
    ctx.online = argc > 4 && std::string(argv[4]) == "online";
    // The appended '/' makes MakeParentDirs create the root directory itself.
    if (!MakeParentDirs(ctx.root + "/"))
        return 1;

    // A copy is sorted by rank, then name, so equal ranks still run in a fixed order; the first
    // failing step stops the run and leaves earlier files in place.
    auto steps = Steps();
    std::sort(steps.begin(), steps.end(), [](const StepEntry& a, const StepEntry& b) {
        return a.rank != b.rank ? a.rank < b.rank : std::string(a.name) < b.name;
    });
    for (const StepEntry& s : steps) {
        if (!s.fn(ctx)) {
            std::fprintf(stderr, "mkinstall: step %s failed\n", s.name);
            return 1;
        }
    }
    return 0;
}
