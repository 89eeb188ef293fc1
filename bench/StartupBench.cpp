// Start-up of the sample game: the built executable started as a player
// starts it, headless and silent, on the packed sample archives, until its
// first frame is presented and it quits. Each iteration is a fresh process,
// so the dynamic loader, the archive mounts, the start script's imports and
// the first render are all inside the figure. Besides wall time the
// benchmark reports the child's processor time ("cpu_ms", user + system),
// which drifts less than wall time on a loaded machine.
//
// BM_ExecutableLoad starts the same executable in an empty folder, where it
// stops at once for want of archives: the floor that loading the program
// and its libraries sets under every start-up.
//
// Repeat by hand: from build/release/Sample/game,
//   VURNE_VIDEO=headless VURNE_AUDIO=headless VURNE_FRAMES=1 ../../Game/vaskel --nodlg
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct SRun {
    bool started = false;
    double wallSeconds = 0;
    double cpuSeconds = 0;
};

// The caller's environment without a display, plus headless video and audio,
// one frame, and save and lock folders of the benchmark's own.
std::vector<std::string> childEnvironment(const fs::path& scratch)
{
    std::vector<std::string> environment;
    static const char* const kDropped[] = {
        "DISPLAY=",      "WAYLAND_DISPLAY=",  "XDG_RUNTIME_DIR=", "XDG_DATA_HOME=",
        "VURNE_FRAMES=", "VURNE_SCREENSHOT=", "VURNE_INPUT="};
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto dropped = [&](const char* prefix) { return entry.rfind(prefix, 0) == 0; };
        if (std::none_of(std::begin(kDropped), std::end(kDropped), dropped)) environment.push_back(entry);
    }
    environment.push_back("VURNE_VIDEO=headless");
    environment.push_back("VURNE_AUDIO=headless");
    environment.push_back("SDL_AUDIODRIVER=dummy");
    environment.push_back("VURNE_FRAMES=1");
    environment.push_back("XDG_RUNTIME_DIR=" + (scratch / "run").string());
    environment.push_back("XDG_DATA_HOME=" + (scratch / "data").string());
    return environment;
}

double secondsOf(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

// Runs the game once in folder and waits for it.
SRun runGame(const fs::path& folder, const fs::path& scratch)
{
    SRun run;
    std::vector<std::string> environment = childEnvironment(scratch);
    std::vector<std::string> arguments = {VASKEL_GAME_EXECUTABLE, "--nodlg"};
    std::vector<char*> argv, envp;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const auto begin = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) return run;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return run;
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    run.cpuSeconds = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    run.started = true;
    return run;
}

void runStartups(benchmark::State& state, const fs::path& folder)
{
    const fs::path scratch =
        fs::temp_directory_path() / ("vaskel-startup-bench-" + std::to_string(::getpid()));
    fs::create_directories(scratch / "run");
    fs::create_directories(scratch / "data");
    double cpuSeconds = 0;
    for (auto _ : state) {
        const SRun run = runGame(folder, scratch);
        if (!run.started) {
            state.SkipWithError("the game executable could not be started");
            break;
        }
        state.SetIterationTime(run.wallSeconds);
        cpuSeconds += run.cpuSeconds;
    }
    if (state.iterations() > 0)
        state.counters["cpu_ms"] = 1000.0 * cpuSeconds / static_cast<double>(state.iterations());
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
}

void BM_SampleToFirstFrame(benchmark::State& state)
{
    const fs::path folder = VASKEL_SAMPLE_GAME_DIR;
    if (!fs::exists(folder / "script.npk")) {
        state.SkipWithError("the sample archives are not built (build the sample_*_archive targets)");
        return;
    }
    runStartups(state, folder);
}
BENCHMARK(BM_SampleToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ExecutableLoad(benchmark::State& state)
{
    const fs::path empty = fs::temp_directory_path() / ("vaskel-startup-empty-" + std::to_string(::getpid()));
    fs::create_directories(empty);
    runStartups(state, empty);
    std::error_code ignored;
    fs::remove_all(empty, ignored);
}
BENCHMARK(BM_ExecutableLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
