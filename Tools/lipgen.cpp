// lipgen: writes the lip timeline of a spoken line: one key every 1/30 s
// whose mouth weight is the peak level of the line in that slice (0..1,
// raised so that quiet speech still opens the mouth), the same bytes on
// every run.
//
//   lipgen VOICE OUT.lip     VOICE: any sound file libsndfile reads
//
// Timeline file, little-endian: i32 key count, then per key f32 time in
// seconds and f32 mouth weight; the first key is at 0.
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ByteIO/CByteWriter.h"
#include "COutputFiles.h"
#include "Platform/ToolSignals.h"
#include "ToolHelp.h"

namespace {

constexpr const char* kUsage =
    "usage: lipgen VOICE OUT.lip\n"
    "Writes the lip timeline of the spoken line VOICE (any sound file libsndfile reads) to OUT.lip.\n";
constexpr int kKeysPerSecond = 30;

bool readPeaks(const char* path, std::vector<float>& peaks)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (!file) {
        std::fprintf(stderr, "lipgen: cannot read %s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    const sf_count_t slice = std::max(1, info.samplerate / kKeysPerSecond);
    std::vector<float> frames(static_cast<size_t>(slice * info.channels));
    for (;;) {
        const sf_count_t got = sf_readf_float(file, frames.data(), slice);
        if (got <= 0) break;
        float peak = 0.0f;
        for (sf_count_t i = 0; i < got * info.channels; ++i) peak = std::max(peak, std::fabs(frames[i]));
        peaks.push_back(peak);
    }
    sf_close(file);
    return true;
}

bool writeTimeline(const char* path, const std::vector<float>& peaks)
{
    const float loudest = peaks.empty() ? 0.0f : *std::max_element(peaks.begin(), peaks.end());
    ByteIO::CByteWriter timeline;
    timeline.i32(static_cast<int32_t>(peaks.size() + 1));
    for (size_t k = 0; k < peaks.size(); ++k) {
        const float level = loudest > 0.0f ? peaks[k] / loudest : 0.0f;
        timeline.f32(static_cast<float>(k) / kKeysPerSecond);
        timeline.f32(std::sqrt(level));
    }
    // The mouth closes at the end of the line.
    timeline.f32(static_cast<float>(peaks.size()) / kKeysPerSecond);
    timeline.f32(0.0f);
    COutputFiles output("lipgen");
    return output.add(path, timeline.buffer()) && output.commit();
}

}  // namespace

int main(int argc, char** argv)
{
    Platform::InstallToolSignals();
    if (ToolHelp::isHelpRequest(argc, argv)) return ToolHelp::printHelp(kUsage);
    if (argc != 3) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::vector<float> peaks;
    if (!readPeaks(argv[1], peaks)) return 1;
    return writeTimeline(argv[2], peaks) ? 0 : 1;
}
