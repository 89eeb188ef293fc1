#pragma once
// Small games for tests that check the game end to end: written into a fresh
// folder, packed by the build's own packer and run headless by the built
// executable, each tool a child process started from an argument vector.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "CChildProcess.h"

namespace Vurne {
struct SImage;
}

namespace GameRuns {

// A game's settings and files: a screen of `width` x `height` under the
// window title `title` (Setting.ini, with `moreInit` lines added to its
// [Init] section and the saves kept in "save"), the start script, and more
// files by their path under the archives' folders ("cg/media/movie/a.mkv"
// goes into cg.npk).
struct SGame {
    int width = 0;
    int height = 0;
    std::string title;
    std::string moreInit;
    std::string script;
    std::vector<std::pair<std::filesystem::path, std::string>> files;
};

// Writes `game` into a fresh folder named after `tag` (the archives' sources
// under src/, an empty save/) and packs each archive folder beside them.
testing::AssertionResult makeGame(const std::string& tag, const SGame& game, std::filesystem::path& folder);

// The bytes of a PNG file of width x height RGBA8 rows, for SGame::files;
// empty when they cannot be encoded.
std::string pngFile(const std::vector<uint8_t>& rgba, int width, int height);

// Packs `folder` into the archive `archive` with the build's packer.
SChildRun pack(const std::filesystem::path& archive, const std::filesystem::path& folder);

// Runs the built game headless in `folder` for `frames` frames, without the
// launcher, with no display or sound device, and with saves and settings
// kept inside `folder`; `settings` adds or replaces "NAME=value" entries.
SChildRun runGame(const std::filesystem::path& folder, int frames,
                  const std::vector<std::string>& settings = {});

// The command line and environment with which runGame starts the game
// (frames 0: no frame limit), for tests that start it themselves.
std::vector<std::string> gameCommand();
std::vector<std::string> gameEnvironment(const std::filesystem::path& folder, int frames,
                                         const std::vector<std::string>& settings = {});

// Where runGameWithShot saves the game's last frame.
std::filesystem::path shotPath(const std::filesystem::path& folder);
// runGame, saving the last frame at shotPath(folder).
SChildRun runGameWithShot(const std::filesystem::path& folder, int frames);
// The saved frame, decoded to RGBA.
testing::AssertionResult decodeShot(const std::filesystem::path& shot, Vurne::SImage& image);

}  // namespace GameRuns
