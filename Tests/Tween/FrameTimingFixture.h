#pragma once
// Runs tweens under a real application object on a headless core with the
// test clock, and plays frames the way the main loop's timing update does:
// the clock moves on, the frame step is the milliseconds times 0.06 (0..5)
// and the elapsed time the milliseconds (0..83.333336).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "App/CApp.h"
#include "Vurne/ICore.h"
#include "Vurne/TestClock.h"

class FrameTimingFixture : public testing::Test {
public:
    void SetUp() override
    {
        Vurne::EnableTestClock();
        m_core = CreateVurne();
        ASSERT_NE(m_core, nullptr);
        m_app.core = m_core;
        Vaskel::CApp::instance = &m_app;
    }
    void TearDown() override
    {
        Vaskel::CApp::instance = nullptr;
        m_app.core = nullptr;
        if (m_core) ReleaseVurne(m_core);
        Vurne::DisableTestClock();
    }

    void nextFrame(uint32_t ms)
    {
        Vurne::StepTestClock(ms);
        const float elapsed = static_cast<float>(ms);
        m_app.setFrameTime(std::clamp(elapsed * 0.060000002f, 0.0f, 5.0f),
                           std::clamp(elapsed, 0.0f, 83.333336f));
    }
    // Another clock reading within the same frame timing.
    void stepClockOnly(uint32_t ms) { Vurne::StepTestClock(ms); }
    // What a script's raised or negative maximum frame time does to the frame.
    void setElapsedMs(float ms) { m_app.setFrameTime(m_app.getFrameStep(), ms); }

private:
    Vurne::ICore* m_core = nullptr;
    Vaskel::CApp m_app{"tween test", 640, 360};
};
