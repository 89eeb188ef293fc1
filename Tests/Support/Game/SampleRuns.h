#pragma once
// The bundled sample as built, run headless by the real executable with
// scripted input (VURNE_INPUT): its archives copied into a fresh folder,
// the input events written as text, the last frame decoded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Vurne {
struct SImage;
}

namespace SampleRuns {

// The sample's frames run on the frame clock when headless: 60 a second, so
// an input event at t ms lands in frame t * 60 / 1000.
int framesUntil(int ms);

// Input events: a click of `button` ("left" or "right") at (x, y) whose
// press starts at `ms`, and a key (a scan code) pressed at `ms`.
std::string click(int ms, int x, int y, const char* button = "left");
std::string keyPress(int ms, int scanCode);

// A fresh folder holding the built sample's archives.
testing::AssertionResult makeSampleFolder(const std::string& tag, std::filesystem::path& folder);

// Where the sample run in `folder` keeps its saves and language.txt: its
// folder in the user's data folder, which the runs set to `folder`.
std::filesystem::path saveFolder(const std::filesystem::path& folder);

// Runs the sample in `folder` for `frames` frames with the input `events`
// and `threads` render threads; its last frame is decoded into `image` and
// kept as `<name>-<threads>.png` in the folder. A run that fails or
// reports an error is a failure that shows the run's output.
testing::AssertionResult playSample(const std::filesystem::path& folder, const std::string& name,
                                    const std::string& events, int frames, int threads, Vurne::SImage& image);

}  // namespace SampleRuns
