// Malformed movies: every case either fails to open or plays and ends by
// itself, without a crash or a hang, and says what was wrong at most once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "MovieTestSupport.h"
#include "Render/CTexture.h"

using namespace Vurne;
using MovieTest::MakeClip;
using MovieTest::SSteppedMovie;

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes& clip()
{
    static const Bytes bytes = MakeClip();
    return bytes;
}

// Replaces the first occurrence of `from` (same length as `to`); fails the
// test when the clip does not contain it.
Bytes patched(const Bytes& bytes, const Bytes& from, const Bytes& to)
{
    Bytes out = bytes;
    const auto at = std::search(out.begin(), out.end(), from.begin(), from.end());
    if (at == out.end()) {
        ADD_FAILURE() << "pattern not in the clip";
        return out;
    }
    std::copy(to.begin(), to.end(), at);
    return out;
}

// The clip with the length its header claims set to a big-endian double.
Bytes withClaimedLength(double value)
{
    Bytes out = clip();
    const Bytes id = {0x44, 0x89, 0x88};  // the length element, 8 bytes of float
    const auto at = std::search(out.begin(), out.end(), id.begin(), id.end());
    if (at == out.end()) {
        ADD_FAILURE() << "the clip has no length element";
        return out;
    }
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int i = 0; i < 8; ++i) at[3 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    return out;
}

Bytes cut(const Bytes& bytes, size_t length)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(length, bytes.size())));
}

Bytes randomBytes(size_t count)
{
    std::mt19937 random(1234);
    Bytes out(count);
    for (auto& b : out) b = static_cast<uint8_t>(random());
    return out;
}

// The clip with a run of bytes in its frames overwritten.
Bytes damagedInTheMiddle()
{
    Bytes out = clip();
    std::mt19937 random(99);
    for (size_t i = out.size() / 3; i < out.size() / 3 + 400; ++i) out[i] = static_cast<uint8_t>(random());
    return out;
}

Bytes makeClip(const std::function<void(SMovieClip&)>& change)
{
    SMovieClip spec;
    change(spec);
    return MakeClip(spec);
}

enum class EOutcome { Refused, EndsByItself };

struct SMalformedCase {
    const char* name;
    std::function<Bytes()> bytes;
    EOutcome outcome;
};

const SMalformedCase kCases[] = {
    {"empty", [] { return Bytes(); }, EOutcome::Refused},
    {"random_bytes", [] { return randomBytes(4096); }, EOutcome::Refused},
    {"cut_header", [] { return cut(clip(), 64); }, EOutcome::Refused},
    {"cut_stream", [] { return cut(clip(), clip().size() * 3 / 5); }, EOutcome::EndsByItself},
    {"cut_to_one_frame", [] { return cut(clip(), clip().size() / 8); }, EOutcome::EndsByItself},
    {"damaged_frames", damagedInTheMiddle, EOutcome::EndsByItself},
    {"no_video", [] { return makeClip([](SMovieClip& c) { c.withVideo = false; }); }, EOutcome::Refused},
    {"zero_width",
     [] {
         return patched(clip(), {0xB0, 0x81, 0x40}, {0xB0, 0x81, 0x00});
     },
     EOutcome::Refused},
    {"zero_height",
     [] {
         return patched(clip(), {0xBA, 0x81, 0x30}, {0xBA, 0x81, 0x00});
     },
     EOutcome::Refused},
    {"too_wide",
     [] {
         return makeClip([](SMovieClip& c) {
             c.width = 16385;
             c.height = 2;
             c.frameCount = 1;
             c.withSound = false;
         });
     },
     EOutcome::Refused},
    {"absurd_length", [] { return withClaimedLength(1e300); }, EOutcome::EndsByItself},
    {"negative_length", [] { return withClaimedLength(-1.0); }, EOutcome::EndsByItself},
    {"nan_length", [] { return withClaimedLength(std::numeric_limits<double>::quiet_NaN()); },
     EOutcome::EndsByItself},
    {"zero_length", [] { return withClaimedLength(0.0); }, EOutcome::EndsByItself},
};

class MovieMalformed : public testing::TestWithParam<SMalformedCase> {};

TEST_P(MovieMalformed, FailsToOpenOrEndsByItself)
{
    const SMalformedCase& c = GetParam();
    SSteppedMovie m;
    CTexture* texture = CTexture::Create(64, 48, CTexture::EKind::Dynamic);
    testing::internal::CaptureStderr();
    const int opened = m.open(c.bytes());
    if (opened == 0) {
        m.movie->Play(1);
        // Past the clip's real length, a frame at a time: the movie must have
        // ended by then whatever the file claims.
        for (int frame = 0; frame < 150 && m.movie->IsPlaying(); ++frame) {
            *m.now += 16;
            m.movie->UpdateTexture(texture);
        }
        EXPECT_EQ(m.movie->IsPlaying(), 0) << "still playing at " << m.movie->GetTime() << " ms";
        EXPECT_LE(m.movie->GetTotalTime(), 2400);
    }
    const std::string log = testing::internal::GetCapturedStderr();
    texture->Release();
    if (c.outcome == EOutcome::Refused) {
        EXPECT_LT(opened, 0);
    }
    size_t lines = std::count(log.begin(), log.end(), '\n');
    EXPECT_LE(lines, 1u) << "logged more than once:\n" << log;
}

INSTANTIATE_TEST_SUITE_P(All, MovieMalformed, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
