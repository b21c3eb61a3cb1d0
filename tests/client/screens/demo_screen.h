#pragma once
// The start the screen demos share: the window system backend, scripted input, the installation
// as working directory, the presentation, the game's window, back buffer, colour tables,
// window system and fonts. False (after saying why) when any of it fails.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/command_line.h"

bool StartDemoScreen(bool headless, const std::string& script, const std::string& install);

// What the game loads at start-up before any arena: the key bindings and mouse input, the model
// templates of "sgfs" and "figures", the figure textures and the spell data.
void LoadArenaTables();
// Takes the display down as the game's shutdown does: the window system, the figures, the
// back-buffer surfaces, the renderer and scene, and the engine's DirectDraw images.
void StopDemoDisplay();

// The options every screen demo takes.
struct DemoOptions {
    std::string install = SAMPLE_INSTALL_DIR;
    std::string script;
    std::string screenshot;
    bool headless = false;
};
// --install dir, --script file, --screenshot file and --headless.
void AddDemoOptions(CommandLine& line, DemoOptions& options);

// A screenshot of the back buffer due ms milliseconds after the demo's start.
struct DemoShot {
    uint32_t ms;
    std::string path;
    bool taken = false;
};
// --shot ms file.png, as often as wanted.
void AddDemoShots(CommandLine& line, std::vector<DemoShot>& shots);
// Writes every shot that is due and not yet taken; false when one could not be written.
bool TakeDemoShots(std::vector<DemoShot>& shots, uint32_t elapsed);
