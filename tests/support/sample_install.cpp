/*
 * Copies a sample installation for a test: the whole tree first, then each file of its
 * fresh-player folder copied over the copy's top level.
 */
#include "tests/support/sample_install.h"

#include <filesystem>

#include "tools/install/player_files.h"

namespace fs = std::filesystem;

void PutFreshPlayerFiles(const std::string& install, const std::string& dir) {
    for (const fs::directory_entry& e : fs::directory_iterator(fs::path(install) / kFreshPlayerFolder))
        fs::copy_file(e.path(), fs::path(dir) / e.path().filename(), fs::copy_options::overwrite_existing);
}

void CopySampleInstallation(const std::string& install, const std::string& dir) {
    fs::copy(install, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Last, or the recursive copy would leave the played files in place.
    PutFreshPlayerFiles(install, dir);
}
