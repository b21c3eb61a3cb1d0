#pragma once
// Copies of a sample installation for a test to run in. The build keeps the player's files
// (user.dat, char.bin) in an installation that was played, so a copy takes them from its fresh
// folder instead: every test starts from the files as the sample writes them.

#include <string>

// Puts the player's files as the sample writes them into dir, over whatever is there.
void PutFreshPlayerFiles(const std::string& install, const std::string& dir);
// Copies the whole installation into dir (made when missing), the player's files fresh.
void CopySampleInstallation(const std::string& install, const std::string& dir);
