// Start-up of programs that do almost nothing: the script shell `sq`
// running a one-line script, and a tool asked for its help (`npkpack
// --help`). Each iteration starts the built program as a fresh process, so
// the dynamic loader, the libraries' and the program's own start are all
// inside the figure. Besides wall time the benchmark reports the child's
// processor time ("cpu_ms", user + system) and page faults ("faults", minor
// and major): what a start writes in memory shows in both.
//
// Side by side with another build: VASKEL_BENCH_BASELINE names that build's
// folder (another checkout's build/release, say); its programs, at the same
// places under that folder as this build's under its own, are started in
// turn with this build's, one of each per iteration, in alternating order,
// so that a load on the machine falls on both alike. The medians of both
// are reported, and their ratios, this build's over the baseline's
// ("cpu_ratio", "faults_ratio").
//
// Repeat by hand (the baseline built with `--target sq npkpack`):
//   export VASKEL_BENCH_BASELINE=/other/checkout/build/release
//   build/release/bench/vaskel_bench --benchmark_filter=ProgramStart
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct SProgramRun {
    std::string failure;  // empty when the program ran and exited with status 0
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double faults = 0;
};

double secondsOf(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
}

// Starts the program with its output thrown away and waits for it.
SProgramRun runProgram(std::vector<std::string> arguments)
{
    SProgramRun run;
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto begin = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        run.failure = arguments[0] + " could not be started";
        return run;
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) {
        run.failure = arguments[0] + " could not be waited for";
        return run;
    }
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    run.cpuSeconds = secondsOf(usage.ru_utime) + secondsOf(usage.ru_stime);
    run.faults = static_cast<double>(usage.ru_minflt + usage.ru_majflt);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        run.failure = arguments[0] + " did not exit with status 0 (status " + std::to_string(status) + ")";
    return run;
}

// The same program in the baseline build: at the place under
// VASKEL_BENCH_BASELINE that the program has under this build's folder.
// Empty when no baseline is named.
fs::path baselineOf(const fs::path& program)
{
    const char* baseline = std::getenv("VASKEL_BENCH_BASELINE");
    if (!baseline || !*baseline) return {};
    return fs::path(baseline) / program.lexically_relative(VASKEL_BUILD_DIR);
}

double median(std::vector<double> values)
{
    if (values.empty()) return 0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// One build's runs of the program.
struct SSeries {
    std::vector<std::string> arguments;
    std::vector<double> cpuSeconds;
    std::vector<double> faults;
    std::string failure;

    SProgramRun run()
    {
        const SProgramRun once = runProgram(arguments);
        if (!once.failure.empty()) failure = once.failure;
        cpuSeconds.push_back(once.cpuSeconds);
        faults.push_back(once.faults);
        return once;
    }
};

// Starts the program (arguments[0]: this build's) once per iteration, and
// the baseline's beside it where one is named.
void RunProgramStarts(benchmark::State& state, const std::vector<std::string>& arguments)
{
    SSeries current;
    current.arguments = arguments;
    SSeries baseline;
    baseline.arguments = arguments;
    baseline.arguments[0] = baselineOf(arguments[0]).string();
    const bool sideBySide = !baseline.arguments[0].empty();
    if (sideBySide && !fs::exists(baseline.arguments[0])) {
        state.SkipWithError(("the baseline build has no " + baseline.arguments[0]).c_str());
        return;
    }
    bool baselineFirst = false;
    for (auto _ : state) {
        if (sideBySide && baselineFirst) baseline.run();
        const SProgramRun once = current.run();
        if (sideBySide && !baselineFirst) baseline.run();
        baselineFirst = !baselineFirst;
        const std::string& failure = current.failure.empty() ? baseline.failure : current.failure;
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
        state.SetIterationTime(once.wallSeconds);
    }
    state.counters["cpu_ms"] = 1000.0 * median(current.cpuSeconds);
    state.counters["faults"] = median(current.faults);
    if (!sideBySide) return;
    state.counters["base_cpu_ms"] = 1000.0 * median(baseline.cpuSeconds);
    state.counters["base_faults"] = median(baseline.faults);
    state.counters["cpu_ratio"] = median(current.cpuSeconds) / median(baseline.cpuSeconds);
    state.counters["faults_ratio"] = median(current.faults) / median(baseline.faults);
}

void BM_ProgramStartScriptShell(benchmark::State& state)
{
    const fs::path script =
        fs::temp_directory_path() / ("vaskel-program-start-" + std::to_string(::getpid()) + ".nut");
    std::ofstream(script) << "print(\"one line\\n\");\n";
    RunProgramStarts(state, {VASKEL_SQ_EXECUTABLE, script.string()});
    std::error_code ignored;
    fs::remove(script, ignored);
}
BENCHMARK(BM_ProgramStartScriptShell)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ProgramStartToolHelp(benchmark::State& state)
{
    RunProgramStarts(state, {VASKEL_NPKPACK_EXECUTABLE, "--help"});
}
BENCHMARK(BM_ProgramStartToolHelp)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
