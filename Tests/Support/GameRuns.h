#pragma once
// Runs the build's own tools and the game itself as child processes, from
// argument vectors, for tests that check the game end to end.
#include <filesystem>
#include <string>
#include <vector>

#include "CChildProcess.h"

namespace GameRuns {

// Packs `folder` into the archive `archive` with the build's packer.
SChildRun pack(const std::filesystem::path& archive, const std::filesystem::path& folder);

// Runs the built game headless in `folder` for `frames` frames, without the
// launcher, with no display or sound device, and with saves and settings
// kept inside `folder`; `settings` adds or replaces "NAME=value" entries.
SChildRun runGame(const std::filesystem::path& folder, int frames,
                  const std::vector<std::string>& settings = {});

}  // namespace GameRuns
