#pragma once
// Runs the built game executable on a folder of packed archives as a player
// starts it, headless and silent, for a given number of frames, and measures
// the child process: wall time and processor time (user + system, every
// thread). Each run is a fresh process with save and lock folders of its own.
//
// FrameCost turns two runs into a per-frame figure: the difference between a
// run of `to` frames and one of `from` frames, divided by `to - from`, so the
// start-up and everything the game does before frame `from` cancel out.
#include <filesystem>
#include <string>
#include <vector>

namespace Bench {

struct SHeadlessRunSettings {
    int frames = 1;
    int renderThreads = 1;                      // 0: one per core
    std::filesystem::path input;                // VURNE_INPUT when not empty
    std::filesystem::path screenshot;           // VURNE_SCREENSHOT when not empty
    std::vector<std::string> extraEnvironment;  // NAME=VALUE entries added last
};

struct SHeadlessRun {
    bool started = false;  // the process ran and quit with status 0
    std::string failure;   // why not, when not
    double wallSeconds = 0;
    double cpuSeconds = 0;
};

struct SFrameCost {
    bool measured = false;
    std::string failure;
    double cpuMilliseconds = 0;   // processor time per frame, all threads
    double wallMilliseconds = 0;  // wall time per frame
};

// The game executable of this build, and the packed sample game's folder.
std::filesystem::path GameExecutable();
std::filesystem::path SampleGameFolder();
// The fixed heavy-composition game (bench/HeavyGame), packed at build time.
std::filesystem::path HeavyGameFolder();
// The README's smallest game, one picture and one line of text (bench/MinimalGame).
std::filesystem::path MinimalGameFolder();

SHeadlessRun RunHeadlessGame(const std::filesystem::path& folder, const SHeadlessRunSettings& settings);

// The mean of `rounds` pairs of runs of `from` and `to` frames.
SFrameCost FrameCost(const std::filesystem::path& folder, int from, int to, SHeadlessRunSettings settings,
                     int rounds = 1);

}  // namespace Bench
