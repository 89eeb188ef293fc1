// The packed sample's frames, page by page: the built executable run
// headless on one render thread, its pages reached by scripted input
// (VURNE_INPUT) as a player reaches them, and the processor time per frame
// of each page (the difference between a run that stops 200 frames into the
// page and one that stops as the page is reached, see HeadlessGameRun.h),
// against the pixman typical frame at 1280x720 measured in the same
// iteration ("x_pixman"). The sample keeps every page under 2.5 times it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CPixmanFrame.h"
#include "HeadlessGameRun.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMeasuredFrames = 200;
constexpr int kRounds = 2;  // pairs of runs per figure: a loaded machine makes single pairs noisy
constexpr int kPixmanFrames = 200;
constexpr int kSettleMs = 1000;  // the page's entrance and the cross-fade are over

std::string click(int ms, int x, int y)
{
    return std::to_string(ms) + " mouse move " + std::to_string(x) + " " + std::to_string(y) + "\n" +
           std::to_string(ms + 30) + " mouse down left\n" + std::to_string(ms + 80) + " mouse up left\n";
}

struct SPage {
    std::string name;
    std::string events;  // the input that reaches the page
    int reachedMs = 0;   // when it has
};

// The title; the story's first line, Mio's first line and the question;
// the nine tour pages, turned with the Next button. The mouse then rests over the page, off its buttons.
std::vector<SPage> samplePages()
{
    // The story's first line starts once the title has faded out (400 ms);
    // each click then comes once the line is typed out: Mio's first line,
    // and the question with its answers up.
    const std::string story = click(1900, 640, 384) + "2100 mouse move 640 300\n";
    std::string toQuestion = story;
    for (int ms = 3700; ms <= 9700; ms += 1500) toQuestion += click(ms, 640, 300);
    std::vector<SPage> pages = {{"title", "", 2000},
                                {"story", story, 2400},
                                {"story Mio", story + click(3700, 640, 300), 3800},
                                {"story question", toQuestion + "9900 mouse move 640 300\n", 9800}};
    const char* const tour[] = {"text",  "sprites", "effects", "shatter", "particles",
                                "sound", "movie",   "figure",  "state"};
    std::string events = click(1900, 640, 448);
    int ms = 2000;
    for (const char* name : tour) {
        pages.push_back(
            {std::string("tour ") + name, events + std::to_string(ms + 100) + " mouse move 700 300\n", ms});
        ms += 500;
        events += click(ms - 100, 1160, 690);
    }
    return pages;
}

void BM_SamplePageFrame(benchmark::State& state)
{
    const std::vector<SPage> pages = samplePages();
    const SPage& page = pages[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(page.name);
    if (!fs::exists(Bench::SampleGameFolder() / "script.npk")) {
        state.SkipWithError("the sample archives are not built (build the sample_*_archive targets)");
        return;
    }
    const fs::path input =
        fs::temp_directory_path() / ("vaskel-sample-page-" + std::to_string(::getpid()) + ".txt");
    std::ofstream(input) << page.events;
    Bench::SHeadlessRunSettings settings;
    settings.renderThreads = 1;
    settings.input = input;
    const int from = (page.reachedMs + kSettleMs) * 60 / 1000;
    double cpu = 0, pixman = 0;
    for (auto _ : state) {
        const Bench::SFrameCost cost =
            Bench::FrameCost(Bench::SampleGameFolder(), from, from + kMeasuredFrames, settings, kRounds);
        if (!cost.measured) {
            state.SkipWithError(cost.failure.c_str());
            break;
        }
        pixman += Bench::CPixmanFrame::MillisecondsPerFrame(kPixmanFrames);
        cpu += cost.cpuMilliseconds;
        state.SetIterationTime(cost.cpuMilliseconds / 1000.0);
    }
    std::error_code ignored;
    fs::remove(input, ignored);
    if (state.iterations() == 0 || pixman == 0) return;
    const double n = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = cpu / n;
    state.counters["pixman_ms"] = pixman / n;
    state.counters["x_pixman"] = cpu / pixman;
}
BENCHMARK(BM_SamplePageFrame)
    ->DenseRange(0, 12)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
