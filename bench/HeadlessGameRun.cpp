/*
 * Starts the game as a child process, waits for it and turns its resource usage into times.
 * RunHeadlessGame makes a scratch folder, builds the child's environment around it, spawns the
 * executable inside the game's folder and reads the usage when the child is reaped. FrameCost
 * calls it twice a round, with a shorter and a longer frame count, and divides the summed
 * differences by the extra frames. Failures come back as text in the result, and callers look at
 * started or measured before using the numbers.
 */
#include "HeadlessGameRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace Bench {

namespace fs = std::filesystem;

namespace {

// The caller's environment without a display or the game's own settings,
// plus headless video and audio, the frame count and thread count, and save
// and lock folders under scratch.
std::vector<std::string> ChildEnvironment(const fs::path& scratch, const SHeadlessRunSettings& settings)
{
    std::vector<std::string> environment;
    // Each name ends in its equals sign so that only the whole name matches: "DISPLAY=" does not
    // drop a variable whose name merely begins with DISPLAY.
    static const char* const kDropped[] = {
        "DISPLAY=",      "WAYLAND_DISPLAY=",  "XDG_RUNTIME_DIR=", "XDG_DATA_HOME=",
        "VURNE_FRAMES=", "VURNE_SCREENSHOT=", "VURNE_INPUT=",     "VURNE_RENDER_THREADS="};
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Searching backwards from position 0 can only match at the start of the entry, which
        // makes this a prefix test. That is why WAYLAND_DISPLAY needs an entry of its own.
        const auto dropped = [&](const char* prefix) { return entry.rfind(prefix, 0) == 0; };
        if (std::none_of(std::begin(kDropped), std::end(kDropped), dropped)) environment.push_back(entry);
    }
    environment.push_back("VURNE_VIDEO=headless");
    environment.push_back("VURNE_AUDIO=headless");
    environment.push_back("SDL_AUDIODRIVER=dummy");
    environment.push_back("VURNE_FRAMES=" + std::to_string(settings.frames));
    // With 0 the variable is left out altogether, and the caller's own value was dropped above, so
    // the game falls back to its default.
    if (settings.renderThreads > 0)
        environment.push_back("VURNE_RENDER_THREADS=" + std::to_string(settings.renderThreads));
    if (!settings.input.empty()) environment.push_back("VURNE_INPUT=" + settings.input.string());
    if (!settings.screenshot.empty())
        environment.push_back("VURNE_SCREENSHOT=" + settings.screenshot.string());
    environment.push_back("XDG_RUNTIME_DIR=" + (scratch / "run").string());
    environment.push_back("XDG_DATA_HOME=" + (scratch / "data").string());
    environment.insert(environment.end(), settings.extraEnvironment.begin(), settings.extraEnvironment.end());
    return environment;
}

double SecondsOf(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

// A folder of its own for each run, removed when the run ends.
class CScratch {
public:
    CScratch()
    {
        // The process id keeps benchmarks running side by side apart, and the counter separates
        // the runs within one process.
        static std::atomic<int> counter{0};
        m_path = fs::temp_directory_path() /
                 ("vaskel-bench-run-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // These two folders are the ones ChildEnvironment names as XDG_RUNTIME_DIR and
        // XDG_DATA_HOME, so they exist before the child starts.
        fs::create_directories(m_path / "run");
        fs::create_directories(m_path / "data");
    }
    ~CScratch()
    {
        // The overload with an error code reports a failed removal there instead of throwing out
        // of the destructor.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    // A copy would remove the same folder a second time, possibly while a run still uses it.
    CScratch(const CScratch&) = delete;
    CScratch& operator=(const CScratch&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

}  // namespace

fs::path GameExecutable()
{
    return VASKEL_GAME_EXECUTABLE;
}

fs::path SampleGameFolder()
{
    return VASKEL_SAMPLE_GAME_DIR;
}

fs::path HeavyGameFolder()
{
    return VASKEL_HEAVY_GAME_DIR;
}

fs::path MinimalGameFolder()
{
    return VASKEL_MINIMAL_GAME_DIR;
}

SHeadlessRun RunHeadlessGame(const fs::path& folder, const SHeadlessRunSettings& settings)
{
    SHeadlessRun run;
    // Lives until the function returns, so on every path after a successful wait the folder is
    // removed only once the child has ended.
    const CScratch scratch;
    std::vector<std::string> environment = ChildEnvironment(scratch.path(), settings);
    std::vector<std::string> arguments = {GameExecutable().string(), "--nodlg"};
    // These arrays point into the strings above, so those vectors must stay unchanged until the
    // spawn. Both arrays end with a null pointer, as exec requires.
    std::vector<char*> argv, envp;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Only the child changes folder; the benchmark stays where it is. The executable is started
    // after this step, so a relative path to it would be looked up from the game's folder.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The clock starts before the spawn, so wall time includes process creation and start-up,
    // which FrameCost subtracts again.
    const auto begin = std::chrono::steady_clock::now();
    pid_t pid = -1;
    // posix_spawn returns the error number itself instead of setting errno, so anything but 0 is a
    // failure.
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        run.failure = "the game executable could not be started";
        return run;
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, where getrusage for children would add up all
    // those already waited for.
    if (::wait4(pid, &status, 0, &usage) != pid) {
        run.failure = "the game process could not be waited for";
        return run;
    }
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    run.cpuSeconds = SecondsOf(usage.ru_utime) + SecondsOf(usage.ru_stime);
    // A child killed by a signal has not exited in this sense, so it counts as a failure just like
    // a nonzero exit code.
    run.started = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // This is the raw wait status, not the exit code: on Linux an exit code of 1 shows as 256.
    if (!run.started) run.failure = "the game did not quit cleanly (status " + std::to_string(status) + ")";
    return run;
}

// The settings are taken by value because their frame count is overwritten for each run; whatever
// the caller put there is ignored.
SFrameCost FrameCost(const fs::path& folder, int from, int to, SHeadlessRunSettings settings, int rounds)
{
    SFrameCost cost;
    if (from < 1 || to <= from || rounds < 1) {
        cost.failure = "FrameCost needs 1 <= from < to and at least one round";
        return cost;
    }
    double cpu = 0, wall = 0;
    for (int round = 0; round < rounds; ++round) {
        settings.frames = from;
        const SHeadlessRun shorter = RunHeadlessGame(folder, settings);
        settings.frames = to;
        const SHeadlessRun longer = RunHeadlessGame(folder, settings);
        // One failed run ends the whole measurement. The rounds already summed are discarded and
        // measured stays false.
        for (const SHeadlessRun* run : {&shorter, &longer}) {
            if (!run->started) {
                cost.failure = run->failure;
                return cost;
            }
        }
        // Nothing clamps the difference, so noise between two short runs can even make it
        // negative.
        cpu += longer.cpuSeconds - shorter.cpuSeconds;
        wall += longer.wallSeconds - shorter.wallSeconds;
    }
    // Counts the extra frames of all rounds, so one division gives the mean. From 200 to 300 over
    // 2 rounds is 200 frames, and a summed difference of 1 second becomes 5 ms per frame.
    const double frames = static_cast<double>(to - from) * rounds;
    cost.cpuMilliseconds = 1000.0 * cpu / frames;
    cost.wallMilliseconds = 1000.0 * wall / frames;
    cost.measured = true;
    return cost;
}

}  // namespace Bench
