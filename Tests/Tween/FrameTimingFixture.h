#pragma once
// Runs tweens under a real application object on a headless core with the
// test clock, and plays frames the way the main loop's timing update does:
// the clock moves on, the frame step is the milliseconds times 0.06 (0..5)
// and the elapsed time the milliseconds (0..83.333336).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "App/CApp.h"
#include "CTestApp.h"
#include "Vurne/TestClock.h"

class FrameTimingFixture : public testing::Test {
public:
    void SetUp() override
    {
        m_base.emplace(Harness::STestAppOptions()
                           .named("tween test")
                           .sized(640, 360)
                           .withCore(Harness::ECore::Made)
                           .withTestClock());
        ASSERT_NE(m_base->core, nullptr);
    }
    void TearDown() override { m_base.reset(); }

    void nextFrame(uint32_t ms)
    {
        Vurne::StepTestClock(ms);
        const float elapsed = static_cast<float>(ms);
        app().setFrameTime(std::clamp(elapsed * 0.060000002f, 0.0f, 5.0f),
                           std::clamp(elapsed, 0.0f, 83.333336f));
    }
    // Another clock reading within the same frame timing.
    void stepClockOnly(uint32_t ms) { Vurne::StepTestClock(ms); }
    // What a script's raised or negative maximum frame time does to the frame.
    void setElapsedMs(float ms) { app().setFrameTime(app().getFrameStep(), ms); }

private:
    Vaskel::CApp& app() { return *m_base->app; }

    std::optional<Harness::CTestApp> m_base;
};
