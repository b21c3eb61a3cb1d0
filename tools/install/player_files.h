#pragma once
// The files the game writes for its player (user.dat, char.bin). mkinstall keeps them where an
// installation has them, so a rebuild leaves the player's account, settings and characters alone,
// and writes them where it has none. The folder below holds them as the sample writes them,
// rewritten every time: tests take them from there, never from an installation that was played.
constexpr const char kFreshPlayerFolder[] = "fresh";
