// The application's screen fades drawn by the screen sprite, seen in the
// headless core's last presented frame after a run of the start script.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "App/CApp.h"
#include "CHeadlessApp.h"
#include "CScopedEnvironment.h"
#include "TestFiles.h"
#include "Vurne/ImageCodec.h"

namespace {

class ScreenFadeTest : public testing::Test {
protected:
    // The application goes while the screenshot setting is still there.
    void TearDown() override { m_app.shutdown(); }

    // Runs the script for `frames` frames of 16 ms; the last presented frame.
    Vurne::SImage run(const std::string& script, int frames)
    {
        m_app.writeStartScript(script);
        EXPECT_EQ(m_app.create(64, 48, "ScreenFadeTest"), 0);
        EXPECT_EQ(m_app.run(frames, 16), 0);
        Vaskel::CApp::instance->shutdown();
        const std::vector<uint8_t> bytes = TestFiles::readBytes(m_shot);
        Vurne::SImage image;
        std::string error;
        EXPECT_TRUE(Vurne::DecodeImage(bytes.data(), bytes.size(), image, error)) << error;
        return image;
    }

    static uint32_t pixel(const Vurne::SImage& image, int x, int y)
    {
        const size_t i =
            (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)) * 4;
        return image.rgba[i] | (image.rgba[i + 1] << 8) | (image.rgba[i + 2] << 16) |
               (static_cast<uint32_t>(image.rgba[i + 3]) << 24);
    }

    CHeadlessApp m_app{"screen-fade"};
    const std::filesystem::path m_shot = m_app.folder() / "shot.png";
    CScopedEnvironment m_screenshot{"VURNE_SCREENSHOT", m_shot.string()};
};

TEST_F(ScreenFadeTest, ColourFadeCoversTheScreenAndFadesOut)
{
    struct SCase {
        int frames;
        uint32_t centre;  // the whole screen has this colour
    };
    // Orange over black, 320 ms: the fade starts in the first frame and
    // loses 16 ms of the way each frame after it.
    const std::string script = "SQApp(\"a\").fadeoutColor(320, 1.0, 0.5, 0.0);\nwhile (true) Suspend();\n";
    const Vurne::SImage half = run(script, 11);
    ASSERT_EQ(half.width, 64);
    const uint32_t colour = pixel(half, 32, 24);
    EXPECT_EQ(colour & 0xFF000000u, 0xFF000000u);
    EXPECT_GT(colour & 0xFFu, 0x40u) << "half-way the orange still shows";
    EXPECT_LT(colour & 0xFFu, 0xF0u);
    for (int y = 0; y < 48; y += 7)
        for (int x = 0; x < 64; x += 9) ASSERT_EQ(pixel(half, x, y), colour) << x << ", " << y;
}

TEST_F(ScreenFadeTest, AfterTheFadeTheScreenIsBlack)
{
    const Vurne::SImage done =
        run("SQApp(\"a\").fadeoutColor(100, 1.0, 1.0, 1.0);\nwhile (true) Suspend();\n", 20);
    ASSERT_EQ(done.width, 64);
    EXPECT_EQ(pixel(done, 0, 0), 0xFF000000u);
    EXPECT_EQ(pixel(done, 63, 47), 0xFF000000u);
}

TEST_F(ScreenFadeTest, CaptureFadeFreezesTheLastFrame)
{
    // A white colour fade is caught half-way by a capture fade, which then
    // holds that grey picture and fades it out in turn.
    const std::string script =
        "local app = SQApp(\"a\");\napp.fadeoutColor(160, 1.0, 1.0, 1.0);\n"
        "for (local i = 0; i < 5; i++) Suspend();\napp.fadeoutScreen(1000);\nwhile (true) Suspend();\n";
    const Vurne::SImage frozen = run(script, 8);
    ASSERT_EQ(frozen.width, 64);
    const uint32_t grey = pixel(frozen, 10, 10);
    EXPECT_GT(grey & 0xFFu, 0x10u) << "the captured grey still shows";
    EXPECT_EQ(grey & 0xFFu, (grey >> 8) & 0xFFu);
    EXPECT_EQ(pixel(frozen, 50, 40), grey);
}

}  // namespace
