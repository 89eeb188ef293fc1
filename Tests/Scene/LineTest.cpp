// CLine: thickness, colours, projection, the rebuild rhythm, the camera's
// pixel scale, and a golden picture of hairlines and thick lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Render/CRasterizer.h"
#include "RenderTestSupport.h"
#include "Scene/CLine.h"
#include "Scene/CLinePoint.h"
#include "SceneTestApp.h"
#include "Vurne/ICamera.h"
#include "Vurne/ILineObject.h"

namespace {

using Vaskel::CLine;
using Vurne::Vector3D;
using Vurne::Vector4D;

// Records the lines it is given.
class CRecordingLineObject final : public Vurne::TRefCounted<Vurne::ILineObject> {
public:
    // One hairline as handed over: both ends and their packed colours.
    struct SLine {
        Vector4D start, end;
        uint32_t startColour, endColour;
    };
    // Each build starts from an empty list, so lines holds the latest build alone while builds and
    // draws count on over the whole test.
    void Begin() override { lines.clear(); }
    void AddLine(const Vurne::Matrix4x4& vp, const Vector4D& start, uint32_t startColour, const Vector4D& end,
                 uint32_t endColour) override
    {
        viewProjection = vp;
        lines.push_back({start, end, startColour, endColour});
    }
    void End() override { ++builds; }
    int Draw() override { return ++draws; }
    void SetBlendMode(uint32_t mode) override { blendMode = mode; }

    std::vector<SLine> lines;
    Vurne::Matrix4x4 viewProjection;
    int builds = 0;
    int draws = 0;
    uint32_t blendMode = 0;
};

class LineTest : public testing::Test {
protected:
    // The recorder takes the place of the device's line object. Its creating reference passes to
    // the line, and the extra AddRef is the fixture's own, which keeps the recorder readable for
    // as long as a test runs.
    LineTest() : testApp(200, 100)
    {
        line = new CLine();
        recorder = new CRecordingLineObject();
        recorder->AddRef();
        line->lineObject = recorder;  // the line's reference
    }
    ~LineTest() override
    {
        line->release();
        recorder->Release();
    }
    // The matrices come first, because rebuild works from where the points stand in the world.
    // Calling rebuild directly builds whether or not the line has changed.
    void placeAndBuild()
    {
        line->updateWorldMatrix();
        line->rebuild();
    }

    SceneTestApp testApp;
    CLine* line = nullptr;
    CRecordingLineObject* recorder = nullptr;
};

// create keeps the thickness between 1 and 10, so -3 gives 1 and 25 gives 10. A line of thickness
// 1 is one hairline; from 2 on there are four for each step of thickness, as in 5 * 4 = 20.
TEST_F(LineTest, ThicknessFromCreate)
{
    struct SCase {
        int requested;
        int thickness;
        size_t hairlines;
    };
    const SCase cases[] = {{0, 1, 1}, {-3, 1, 1}, {1, 1, 1}, {2, 2, 8}, {5, 5, 20}, {25, 10, 40}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.requested);
        // A line made by create goes through a build with its own line object as well, not only
        // with the recorder.
        CLine* made = new CLine();
        int requested = c.requested;
        ASSERT_EQ(made->create(requested), 0);
        EXPECT_EQ(made->thickness, c.thickness);
        made->move3D(1, 50, 0, 0, 0, 0);
        made->updateWorldMatrix();
        made->rebuild();
        made->release();
        // The hairline count through the recorder on the fixture's line.
        line->thickness = c.thickness;
        placeAndBuild();
        EXPECT_EQ(recorder->lines.size(), c.hairlines);
    }
}

// The packed word is alpha, blue, green, red from the top byte down, each channel clamped to 0..1,
// multiplied by 255 and cut off. For {1, 0.5, 0} that is red FF, green 127.5 cut to 7F and blue
// 00, so 0xFF007FFF; 0.999 gives 254, or FE. A channel that is not a number becomes 00.
TEST_F(LineTest, ColoursPackPerEnd)
{
    struct SCase {
        const char* name;
        int index;
        Vector3D colour;
        uint32_t start, end;
    };
    const SCase cases[] = {
        {"start_only", 0, {1.0f, 0.5f, 0.0f}, 0xFF007FFF, 0xFFFFFFFF},
        {"end_only", 1, {0.0f, 0.0f, 1.0f}, 0xFFFFFFFF, 0xFFFF0000},
        {"both", -1, {0.2f, 0.4f, 0.6f}, 0xFF996633, 0xFF996633},
        {"clamped", -1, {1.5f, -2.0f, 0.999f}, 0xFFFE00FF, 0xFFFE00FF},
        {"no_such_end", 2, {0.0f, 0.0f, 0.0f}, 0xFFFFFFFF, 0xFFFFFFFF},
        {"not_a_number", 0, {std::numeric_limits<float>::quiet_NaN(), 1.0f, 1.0f}, 0xFFFFFF00, 0xFFFFFFFF},
    };
    line->thickness = 1;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both ends go back to white before each case, so the end that a case does not address
        // must read 0xFFFFFFFF.
        line->setColor(-1, 1, 1, 1, 0, 0);
        line->setColor(c.index, c.colour.x, c.colour.y, c.colour.z, 0, 0);
        placeAndBuild();
        ASSERT_EQ(recorder->lines.size(), 1u);
        EXPECT_EQ(recorder->lines[0].startColour, c.start);
        EXPECT_EQ(recorder->lines[0].endColour, c.end);
    }
    EXPECT_EQ(line->getColor(5), (Vector4D{})) << "an index of neither end reads 0";
}

// render skips the draw call only when both ends pack to alpha byte 0. A fade of 0.01 still gives
// 2.55, cut to 2, and that is enough to draw.
TEST_F(LineTest, FadedEndsDrawNothing)
{
    placeAndBuild();
    line->render();
    EXPECT_EQ(recorder->draws, 1);
    line->fade(0, 0.0f, 0, 0);
    line->fade(1, 0.0f, 0, 0);
    placeAndBuild();
    line->render();
    EXPECT_EQ(recorder->draws, 1) << "both alpha bytes 0";
    EXPECT_FALSE(recorder->lines.empty()) << "the geometry is still built";
    line->fade(1, 0.01f, 0, 0);
    placeAndBuild();
    line->render();
    EXPECT_EQ(recorder->draws, 2);
}

// Without a camera, positions are pixels counted from the top left corner. They pass through world
// space, whose origin is the middle of the 200 by 100 target, and must come out as the same
// pixels.
TEST_F(LineTest, ProjectionWithoutCamera)
{
    struct SCase {
        const char* name;
        Vector3D position;
    };
    const SCase cases[] = {
        {"centre", {100, 50, 0}}, {"top_left", {0, 0, 0}}, {"bottom_right", {200, 100, 0}}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        line->move3D(0, c.position.x, c.position.y, c.position.z, 0, 0);
        placeAndBuild();
        EXPECT_NEAR(line->screenEnds[0].x, c.position.x, 1e-3f);
        EXPECT_NEAR(line->screenEnds[0].y, c.position.y, 1e-3f);
        EXPECT_EQ(line->screenEnds[0].w, 1.0f);
    }
    line->move3D(0, 100, 50, 0, 0, 0);
    placeAndBuild();
    const Vurne::Vector3D world = line->points[0]->getWorldMatrix().GetPosition();
    EXPECT_NEAR(world.x, 0.0f, 1e-4f) << "the target's centre is the world origin";
    EXPECT_NEAR(world.y, 0.0f, 1e-4f);
}

// The pattern to keep is two builds for a change and none while the line rests. The counts read 1,
// 2 for the first build and its follow-up, 3, 4 for the move, and stay at 4 in the last frame.
TEST_F(LineTest, ChangeCostsTwoRebuilds)
{
    line->thickness = 1;
    std::vector<int> builds;
    for (int frame = 0; frame < 5; ++frame) {
        if (frame == 2) line->moveXY(1, 10, 10, 0, 0);
        line->updateWorldMatrix();
        // The build happens in prepareRender if one is due, and update closes the frame; the count
        // is taken between the two.
        line->prepareRender();
        builds.push_back(recorder->builds);
        line->update();
    }
    // Frame 0 is the first build (dirty from construction), frame 1 the
    // follow-up; the move of frame 2 again builds twice.
    EXPECT_EQ(builds, (std::vector<int>{1, 2, 3, 4, 4}));
}

// With a perspective camera the scale is the world size of one pixel at the given distance:
// tan(fov / 2) * distance * 2 / target height. An orthographic camera or a distance of 0 leaves x
// and y at 1 and z at 0.
TEST_F(LineTest, CameraPixelScale)
{
    Vurne::ICamera* camera = testApp.device().CreateCamera();
    struct SCase {
        const char* name;
        bool orthographic;
        float distance, fov;
        Vector3D scale;
    };
    // 0.008726646 is pi / 360, which halves the angle and turns degrees into radians in one step.
    // For 90 degrees this is tan(45) * 100 * 2 / 100 = 2.
    const float atDistance =
        std::tan(90.0f * 0.008726646f) * 100.0f * 2.0f / 100.0f;  // 2 world units per pixel
    // A field of view of 0 means the camera's own, here 0.7853982 radians or 45 degrees, which
    // gives about 0.83 units per pixel.
    const float cameraFov = std::tan(45.0f * 0.008726646f) * 100.0f * 2.0f / 100.0f;
    const SCase cases[] = {
        {"orthographic_keeps_pixels", true, 100.0f, 90.0f, {1, 1, 0}},
        {"no_distance", false, 0.0f, 90.0f, {1, 1, 0}},
        {"given_fov", false, 100.0f, 90.0f, {atDistance, atDistance, atDistance}},
        {"camera_fov", false, 100.0f, 0.0f, {cameraFov, cameraFov, cameraFov}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.orthographic) {
            camera->SetOrtho(200, 100, 1, 1000);
        } else {
            camera->SetPerspective(0.7853982f, 2.0f, 10.0f, 1000.0f);
        }
        line->setCamera(camera, c.distance, c.fov);
        EXPECT_NEAR(line->scale.x, c.scale.x, 1e-5f);
        EXPECT_NEAR(line->scale.z, c.scale.z, 1e-5f);
        EXPECT_TRUE(line->isAttachedTo(camera));
        // The z of 0 meets the z scale of 0 from the first two cases; a plain division would put a
        // value that is not a number into the matrix.
        line->move3D(0, 10, 10, 0, 0, 0);
        placeAndBuild();
        EXPECT_TRUE(std::isfinite(line->points[0]->getWorldMatrix().m[12]))
            << "a camera's zero z scale is no 0 / 0";
    }
    // A null camera detaches the line, and the one reference left is the test's own.
    line->setCamera(nullptr, 0.0f, 0.0f);
    EXPECT_EQ(camera->GetRefCount(), 1) << "the line gave its reference back";
    camera->Release();
}

// An index of 0 or 1 picks one end. An index of neither end is ignored by fade and gives 0 from
// the getters, while -1 reads the start.
TEST_F(LineTest, PerEndOperationsAndTimers)
{
    line->fade(0, 0.0f, 1000, 0);
    line->setColor(0, 0, 0, 0, 400, 0);
    // A quarter of the 1000 long fade from 1 to 0 has passed, so the value is 0.75 and the end
    // still counts as fading further down.
    line->setFadeTimer(0, 250.0f);
    EXPECT_NEAR(line->getFade(0), 0.75f, 1e-5f);
    EXPECT_EQ(line->getFadeTimer(0), 250.0f);
    line->setColorTimer(0, 100.0f);
    EXPECT_EQ(line->getColorTimer(-1), 100.0f) << "index -1 reads the start";
    EXPECT_EQ(line->getColorTimer(5), 0.0f);
    line->moveXY(1, 8, 6, 0, 0);
    line->move3D(1, 8, 6, 3, 0, 0);
    line->moveXY(1, 1, 2, 0, 0);
    EXPECT_EQ(line->getMove(1), (Vector3D{1, 2, 3})) << "moveXY keeps z";
    line->fade(7, 0.0f, 0, 0);
    EXPECT_EQ(line->getFade(7), 0.0f);
    EXPECT_EQ(line->isFading(0), 1);
    // The time scale has to arrive in the tweens of the points, so the second point's colour is
    // looked at directly.
    line->setTimeScale(0.5f);
    EXPECT_EQ(line->points[1]->colour.m_rate, 0.5f);
    line->setBlendMode(3);
    EXPECT_EQ(recorder->blendMode, 3u);
}

// A line of the drawing tests below.
struct SLineSpec {
    // The defaults describe a plain line: one hairline, blend mode 1, no camera and no fade. The
    // tests name only what differs from that.
    int thickness = 1;
    unsigned blend = 1;
    bool withCamera = false;
    Vector3D from, to, colourFrom, colourTo;
    float fadeFrom = 1.0f, fadeTo = 1.0f;
};

// Draws the lines into the device's render target, in order.
void DrawLines(const std::vector<SLineSpec>& lines, Vurne::ICamera* camera)
{
    for (const SLineSpec& l : lines) {
        CLine* line = new CLine();
        int thickness = l.thickness;
        // A failed ASSERT leaves only the function it stands in, so the calling test goes on; it
        // also requires that this function returns void.
        ASSERT_EQ(line->create(thickness), 0);
        line->setBlendMode(l.blend);
        // The distance of 200 is that of the cameras below, which stand at z -200 and look at the
        // origin. The 0 takes over the camera's own field of view.
        if (l.withCamera) line->setCamera(camera, 200.0f, 0.0f);
        line->move3D(0, l.from.x, l.from.y, l.from.z, 0, 0);
        line->move3D(1, l.to.x, l.to.y, l.to.z, 0, 0);
        line->setColor(0, l.colourFrom.x, l.colourFrom.y, l.colourFrom.z, 0, 0);
        line->setColor(1, l.colourTo.x, l.colourTo.y, l.colourTo.z, 0, 0);
        line->fade(0, l.fadeFrom, 0, 0);
        line->fade(1, l.fadeTo, 0, 0);
        // The order matters: the matrices place the ends, prepareRender builds the hairlines from
        // them and render draws what was built. The line is released only after that.
        line->updateWorldMatrix();
        line->prepareRender();
        line->render();
        line->release();
    }
}

// The target's bytes after the lines are drawn over a cleared ground, with
// the rasteriser's merged rows on (the fast way) or off (span by span).
std::vector<uint8_t> PixelsOfLines(Vurne::IRenderDevice& device, Vurne::ITexture* target, uint32_t ground,
                                   const std::vector<SLineSpec>& lines, Vurne::ICamera* camera, bool merged)
{
    // The switch is not tied to a device or target but holds for the rasteriser as a whole, which
    // is why it is set back to on after the drawing and does not leak into other tests.
    Vurne::CRasterizer::setMergedRowsEnabled(merged);
    device.ClearTexture(target, &ground);
    device.SetRenderTarget(target);
    DrawLines(lines, camera);
    // The target is taken off the device before its pixels are read.
    device.SetRenderTarget(nullptr);
    Vurne::CRasterizer::setMergedRowsEnabled(true);
    return RenderTest::PixelsOf(target);
}

// Expects the same bytes drawn both ways, and returns them.
std::vector<uint8_t> ExpectTheSameBytesBothWays(Vurne::IRenderDevice& device, Vurne::ITexture* target,
                                                uint32_t ground, const std::vector<SLineSpec>& lines,
                                                Vurne::ICamera* camera = nullptr)
{
    // The span by span picture is the reference, since the merged way is meant to be a faster
    // route to the same result. The target is cleared for each of the two, so neither sees the
    // other's pixels.
    const std::vector<uint8_t> reference = PixelsOfLines(device, target, ground, lines, camera, false);
    const std::vector<uint8_t> merged = PixelsOfLines(device, target, ground, lines, camera, true);
    // The differing bytes are counted instead of comparing the vectors in one check, so a failure
    // prints a number and not the contents of a whole picture. The loop stops at the shorter one;
    // a difference in size is reported separately.
    size_t differing = 0;
    for (size_t i = 0; i < std::min(merged.size(), reference.size()); ++i)
        differing += merged[i] != reference[i];
    EXPECT_EQ(merged.size(), reference.size());
    EXPECT_EQ(differing, 0u);
    return reference;
}

TEST(LineDrawTest, GoldenHairlinesAndThickLines)
{
    SceneTestApp testApp(96, 64);
    Vurne::IRenderDevice& device = testApp.device();
    Vurne::ITexture* target = device.CreateRenderTexture(96, 64, 2, 0, 0, 0);
    const uint32_t black = 0xFF000000;
    device.ClearTexture(target, &black);
    device.SetRenderTarget(target);
    Vurne::ICamera* camera = device.CreateCamera();
    camera->LookAt({0, 0, -200}, {0, 0, 0}, {0, 1, 0});
    // The aspect of 1.5 matches the target, 96 / 64.
    camera->SetPerspective(0.7853982f, 1.5f, 10.0f, 1000.0f);
    // The first two lines cross at (24, 16), so the picture also depends on the order in which
    // lines are drawn. The others add thickness, colour gradients and depth, with ends at z 200
    // and -50 under the camera.
    const std::vector<SLineSpec> lines = {
        {.thickness = 1,
         .from = {4, 4, 0},
         .to = {44, 28, 0},
         .colourFrom = {1, 0, 0},
         .colourTo = {0, 1, 0}},
        {.thickness = 1,
         .from = {4, 28, 0},
         .to = {44, 4, 0},
         .colourFrom = {1, 1, 1},
         .colourTo = {1, 1, 1}},
        {.thickness = 4,
         .from = {8, 44, 0},
         .to = {40, 56, 0},
         .colourFrom = {0, 0.5f, 1},
         .colourTo = {1, 1, 0}},
        {.thickness = 1,
         .withCamera = true,
         .from = {56, 8, 0},
         .to = {88, 8, 200},
         .colourFrom = {1, 1, 1},
         .colourTo = {1, 0, 1}},
        {.thickness = 3,
         .withCamera = true,
         .from = {56, 40, 0},
         .to = {88, 56, -50},
         .colourFrom = {1, 0.5f, 0},
         .colourTo = {0, 1, 1}},
    };
    // All lines share one target, so a single golden picture covers them together.
    DrawLines(lines, camera);
    device.SetRenderTarget(nullptr);
    RenderTest::ExpectGolden("scene-lines", target);
    camera->Release();
    target->Release();
}

// The rasterizer works out row edges several rows at a time and skips the
// spans of a line that its later hairlines overwrite. Every kind of line
// must come out byte for byte as drawn span by span, row by row.
TEST(LineDrawTest, MergedRowsDrawTheSameBytes)
{
    SceneTestApp testApp(200, 100);
    Vurne::IRenderDevice& device = testApp.device();
    Vurne::ITexture* target = device.CreateRenderTexture(200, 100, 2, 0, 0, 0);
    Vurne::ICamera* camera = device.CreateCamera();
    camera->LookAt({0, 0, -200}, {0, 0, 0}, {0, 1, 0});
    camera->SetPerspective(0.7853982f, 2.0f, 10.0f, 1000.0f);
    struct SCase {
        const char* name;
        SLineSpec line;
    };
    // The colours mix channels at 0, at 1 and in between, so some channels change along a line and
    // others stay the same.
    const Vector3D gold{1, 0.8f, 0.1f}, white{1, 1, 1}, blue{0, 0.2f, 1};
    const SCase cases[] = {
        {"shallow", {.from = {5, 20, 0}, .to = {190, 41, 0}, .colourFrom = gold, .colourTo = blue}},
        {"steep", {.from = {40, 3, 0}, .to = {57, 96, 0}, .colourFrom = white, .colourTo = gold}},
        {"horizontal", {.from = {10, 50.5f, 0}, .to = {180, 50.5f, 0}, .colourFrom = gold, .colourTo = gold}},
        {"vertical", {.from = {100, 5, 0}, .to = {100, 90, 0}, .colourFrom = blue, .colourTo = white}},
        {"right to left", {.from = {180, 90, 0}, .to = {20, 60, 0}, .colourFrom = gold, .colourTo = blue}},
        {"degenerate", {.from = {60, 60, 0}, .to = {60, 60, 0}, .colourFrom = gold, .colourTo = blue}},
        {"almost a point",
         {.from = {60, 60, 0}, .to = {60.01f, 60.02f, 0}, .colourFrom = gold, .colourTo = blue}},
        {"clipped", {.from = {-80, -40, 0}, .to = {260, 150, 0}, .colourFrom = gold, .colourTo = blue}},
        {"half faded",
         {.from = {5, 80, 0}, .to = {195, 10, 0}, .colourFrom = gold, .colourTo = blue, .fadeTo = 0.5f}},
        {"opaque blend",
         {.blend = 0,
          .from = {5, 80, 0},
          .to = {195, 10, 0},
          .colourFrom = gold,
          .colourTo = blue,
          .fadeTo = 0.5f}},
        {"additive",
         {.blend = 2, .from = {15, 5, 0}, .to = {150, 95, 0}, .colourFrom = gold, .colourTo = blue}},
        {"perspective",
         {.withCamera = true,
          .from = {-60, 30, 0},
          .to = {70, -30, 300},
          .colourFrom = gold,
          .colourTo = blue}},
        {"past the near plane",
         {.withCamera = true,
          .from = {-40, 20, -150},
          .to = {60, -10, 400},
          .colourFrom = white,
          .colourTo = blue}},
    };
    // The ground differs in each colour channel, so a blend that reads the wrong one does not go
    // unnoticed.
    const uint32_t ground = 0xFF405060;
    device.ClearTexture(target, &ground);
    // This picture of the bare ground tells a line that was drawn from one that left no trace.
    const std::vector<uint8_t> groundOnly = RenderTest::PixelsOf(target);
    for (const SCase& c : cases) {
        // Runs past the largest thickness of 10, so 11 and 12 also go through the limit in create.
        for (int thickness = 1; thickness <= 12; ++thickness) {
            SCOPED_TRACE(testing::Message() << c.name << ", thickness " << thickness);
            // The cases are constant and shared by all thicknesses, so each round changes a copy.
            SLineSpec line = c.line;
            line.thickness = thickness;
            const std::vector<uint8_t> reference =
                ExpectTheSameBytesBothWays(device, target, ground, {line}, camera);
            // A point draws nothing; a hairline a fiftieth of a pixel long
            // covers no pixel centre.
            const bool point = std::strcmp(c.name, "degenerate") == 0 ||
                               (thickness == 1 && std::strcmp(c.name, "almost a point") == 0);
            if (!point) {
                // The comparison means something only where the line shows.
                EXPECT_NE(reference, groundOnly);
            }
        }
    }
    camera->Release();
    target->Release();
}

// Many random lines queued into one target, drawn the fast way and span by
// span: every angle (level, upright, 45 degrees and almost level or upright
// among them), ends on whole and quarter pixels, thicknesses past the
// largest, ends far outside the target, every blend mode, faded ends, lines
// of one colour, and lines through a camera.
TEST(LineDrawTest, RandomLinesDrawTheSameBytes)
{
    constexpr int kWidth = 160, kHeight = 90;
    SceneTestApp testApp(kWidth, kHeight);
    Vurne::IRenderDevice& device = testApp.device();
    Vurne::ITexture* target = device.CreateRenderTexture(kWidth, kHeight, 2, 0, 0, 0);
    Vurne::ICamera* camera = device.CreateCamera();
    camera->LookAt({0, 0, -200}, {0, 0, 0}, {0, 1, 0});
    camera->SetPerspective(0.7853982f, 16.0f / 9.0f, 10.0f, 1000.0f);
    // A fixed seed makes every run draw the same lines, so a failing picture can be drawn again by
    // its number.
    std::mt19937 random(48);
    // Takes the upper 24 of the 32 random bits and divides by 2^24. A float holds 24 bits exactly,
    // so the result is never rounded up to 1; the range is 0 up to just below 1.
    auto unit = [&] { return static_cast<float>(random() >> 8) / 16777216.0f; };
    auto between = [&](float low, float high) { return low + (high - low) * unit(); };
    // The index decides what kind of line is made and the random numbers fill in the rest, so each
    // picture contains every kind. Adding or removing a call to random shifts all lines that come
    // after it.
    auto makeLine = [&](int index) {
        SLineSpec l;
        l.thickness = 1 + static_cast<int>(random() % 20);
        // Every third line takes a random blend mode from 0 to 5; the others keep mode 1.
        l.blend = index % 3 == 0 ? static_cast<unsigned>(random() % 6) : 1;
        l.withCamera = index % 4 == 3;
        const float reach = l.withCamera ? 120.0f : 1.0f;
        // Without a camera the ends may lie 40 pixels outside the target, which for x is -40 to
        // 200 on a width of 160. With one, they lie within 120 of the origin.
        const float x0 = l.withCamera ? -reach : -40.0f, x1 = l.withCamera ? reach : kWidth + 40.0f;
        const float y0 = l.withCamera ? -reach : -40.0f, y1 = l.withCamera ? reach : kHeight + 40.0f;
        // Values in braces are worked out from left to right, so x, y and z take their random
        // numbers in a fixed order.
        l.from = {between(x0, x1), between(y0, y1), l.withCamera ? between(-100, 300) : 0.0f};
        l.to = {between(x0, x1), between(y0, y1), l.withCamera ? between(-100, 300) : 0.0f};
        if (!l.withCamera && index % 3 != 0) {
            // Ends on whole, half and quarter pixels, where pixel centres
            // fall on the hairlines' edges.
            for (Vector3D* end : {&l.from, &l.to}) {
                // Adds 0, 0.25, 0.5 or 0.75 to a whole number; these steps are exact in a float,
                // so an edge can fall precisely on a pixel centre.
                end->x = std::floor(end->x) + 0.25f * static_cast<float>(random() % 4);
                end->y = std::floor(end->y) + 0.25f * static_cast<float>(random() % 4);
            }
        }
        // Runs after the ends were put on quarter pixels and derives one coordinate from the
        // others, so a level line is exactly level. The almost level and almost upright ones move
        // by one pixel in 200 and need not end on a quarter.
        switch (index % 8) {
            case 1:  // level
                l.to.y = l.from.y;
                break;
            case 2:  // upright
                l.to.x = l.from.x;
                break;
            case 3:  // 45 degrees
                // Index 3 and 19 give the slope 1 and index 11 the slope -1. These indexes also
                // use the camera, so the 45 degrees hold in the x and y given here.
                l.to.y = l.from.y + (l.to.x - l.from.x) * (index % 16 == 3 ? 1.0f : -1.0f);
                break;
            case 4:  // almost level
                l.to.y = l.from.y + (l.to.x - l.from.x) / 200.0f;
                break;
            case 5:  // almost upright
                l.to.x = l.from.x + (l.to.y - l.from.y) / 200.0f;
                break;
            default:
                break;
        }
        l.colourFrom = {unit(), unit(), unit()};
        // One colour for the whole line: every span writes one word.
        const bool oneColour = index % 5 == 0 || index % 4 == 2;
        l.colourTo = oneColour ? l.colourFrom : Vector3D{unit(), unit(), unit()};
        // Every sixth line fades by a random amount at both ends. Of the others only index 9
        // reaches the 0.5, since 0 and 18 are multiples of six as well.
        l.fadeFrom = index % 6 == 0 ? unit() : 1.0f;
        l.fadeTo = index % 6 == 0 ? unit() : index % 9 == 0 ? 0.5f : 1.0f;
        return l;
    };
    for (int picture = 0; picture < 24; ++picture) {
        SCOPED_TRACE(testing::Message() << "picture " << picture);
        std::vector<SLineSpec> lines;
        // The index starts again at 0 for each picture, but the random sequence runs on, so all 24
        // pictures have the same kinds of line in different places.
        for (int i = 0; i < 24; ++i) lines.push_back(makeLine(i));
        ExpectTheSameBytesBothWays(device, target, 0xFF405060, lines, camera);
    }
    camera->Release();
    target->Release();
}

// Thick lines across a full-size target, where columns and colour planes
// are large numbers and a rounding done differently shows: lines fanned at
// every slope through the picture in both directions, gradients whose
// channels change or stay (orange to white keeps red and alpha), faded
// ends and a line of one colour, drawn the fast way and span by span.
TEST(LineDrawTest, WideTargetLinesDrawTheSameBytes)
{
    constexpr int kWidth = 1920, kHeight = 1080;
    SceneTestApp testApp(kWidth, kHeight);
    Vurne::IRenderDevice& device = testApp.device();
    Vurne::ITexture* target = device.CreateRenderTexture(kWidth, kHeight, 2, 0, 0, 0);
    const Vector3D orange{1, 0.5f, 0}, white{1, 1, 1}, teal{0.1f, 0.7f, 0.6f};
    std::vector<SLineSpec> lines;
    for (int i = 0; i < 14; ++i) {
        // Each line runs from height y on one side to 1080 - y on the other, so all of them pass
        // through the middle (960, 540) while the slope changes: the first goes from 0 to 1080,
        // the last from 1001 to 79.
        const float y = static_cast<float>(i) * 77.0f;
        const bool fromRight = i % 2 == 1;
        const Vector3D a{fromRight ? 1920.0f : 0.0f, y, 0}, b{fromRight ? 0.0f : 1920.0f, 1080.0f - y, 0};
        const Vector3D colourTo = i % 5 == 4 ? orange : i % 3 == 2 ? teal : white;
        // The 17 is beyond the largest thickness and comes out as 10.
        lines.push_back({.thickness = i % 4 == 3 ? 17 : 10,
                         .from = a,
                         .to = b,
                         .colourFrom = orange,
                         .colourTo = colourTo,
                         .fadeTo = i % 6 == 5 ? 0.4f : 1.0f});
    }
    // Almost upright; almost level and past the sides.
    lines.push_back({.thickness = 9,
                     .from = {1700.25f, 20, 0},
                     .to = {1720.75f, 1060, 0},
                     .colourFrom = teal,
                     .colourTo = orange});
    // Rises 20 pixels over 2600 and has both ends off the target, so its spans and gradients start
    // outside the picture.
    lines.push_back({.thickness = 12,
                     .from = {-300, 540.5f, 0},
                     .to = {2300, 560.5f, 0},
                     .colourFrom = white,
                     .colourTo = teal});
    // No camera is passed, which is allowed because none of these lines asks for one.
    ExpectTheSameBytesBothWays(device, target, 0xFF102030, lines);
    target->Release();
}

}  // namespace
