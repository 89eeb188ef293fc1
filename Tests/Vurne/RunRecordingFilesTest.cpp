// The files a run leaves for tests and tools: the last frame
// (VURNE_SCREENSHOT, written by WritePngFile) and everything mixed
// (VURNE_AUDIO_CAPTURE). Each takes its path's place whole, or keeps what
// is there and says why: a FIFO is neither waited on nor written into (the
// writer runs in a guarded child, so that a wait fails the test), a
// link is replaced itself, and a write past the file size limit keeps the
// old file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CFileSizeLimit.h"
#include "GuardedChild.h"
#include "Sound/CWavCaptureWriter.h"
#include "TestFiles.h"
#include "TestPaths.h"
#include "Vurne/RenderDeviceFactory.h"

namespace fs = std::filesystem;

namespace {

struct SWriter {
    const char* name;
    std::function<std::string(const std::string& path)> write;
};

// Noise, so that the PNG is bigger than a pipe holds (64 KiB).
std::string writeScreenshot(const std::string& path)
{
    constexpr int kSide = 256;
    std::vector<uint8_t> rgba(kSide * kSide * 4);
    uint32_t state = 12345;
    for (uint8_t& byte : rgba) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return Vurne::WritePngFile(path.c_str(), {rgba.data(), kSide, kSide, kSide * 4});
}

std::string writeCapture(const std::string& path)
{
    return Vurne::CWavCaptureWriter::write(path, std::vector<float>(48000 * 2, 0.25f));
}

const SWriter kWriters[] = {{"screenshot", writeScreenshot}, {"sound capture", writeCapture}};

// Whatever a FIFO holds, read without waiting.
std::string drain(int descriptor)
{
    std::string held;
    char buffer[4096];
    for (ssize_t got; (got = ::read(descriptor, buffer, sizeof buffer)) > 0;)
        held.append(buffer, static_cast<size_t>(got));
    return held;
}

}  // namespace

TEST(RunRecordingFiles, OntoAFifoNothingIsWrittenAndNothingWaits)
{
    for (const SWriter& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        const fs::path folder = TestPaths::makeTempDir("recording-fifo");
        const fs::path fifo = folder / "out";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
        // A reader, so that a writer that opened the FIFO would not wait
        // on the open but leave its bytes here.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        // In a guarded child: a writer that waited on the FIFO ends it
        // instead of hanging the tests.
        EXPECT_EQ(GuardedChild::run([&] { return writer.write(fifo.string()); }),
                  fifo.string() + " is not a regular file");
        EXPECT_EQ(drain(reader), "");
        ::close(reader);
        EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo);
        EXPECT_EQ(TestFiles::namesIn(folder), std::set<std::string>{"out"});
    }
}

TEST(RunRecordingFiles, ALinkIsReplacedAndWhatItLedToKept)
{
    for (const SWriter& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        const fs::path folder = TestPaths::makeTempDir("recording-link");
        TestFiles::writeText(folder / "victim", "untouched");
        fs::create_symlink(folder / "victim", folder / "out");
        EXPECT_EQ(writer.write((folder / "out").string()), "");
        EXPECT_FALSE(fs::is_symlink(folder / "out"));
        EXPECT_GT(fs::file_size(folder / "out"), 64u * 1024);
        EXPECT_EQ(TestFiles::readText(folder / "victim"), "untouched");
        EXPECT_EQ(TestFiles::namesIn(folder), (std::set<std::string>{"out", "victim"}));
    }
}

TEST(RunRecordingFiles, AWritePastTheFileSizeLimitKeepsTheOldFile)
{
    for (const SWriter& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        const fs::path folder = TestPaths::makeTempDir("recording-limit");
        TestFiles::writeText(folder / "out", "the old file");
        std::string failure;
        {
            CFileSizeLimit limit(16 * 1024);
            failure = writer.write((folder / "out").string());
        }
        EXPECT_EQ(failure, "File too large");
        EXPECT_EQ(TestFiles::readText(folder / "out"), "the old file");
        EXPECT_EQ(TestFiles::namesIn(folder), std::set<std::string>{"out"});
    }
}
