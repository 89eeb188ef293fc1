// CLine: thickness, colours, projection, the rebuild rhythm, the camera's
// pixel scale, and a golden picture of hairlines and thick lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "../Vurne/RenderTestSupport.h"
#include "Render/CRasterizer.h"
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
    struct SLine {
        Vector4D start, end;
        uint32_t startColour, endColour;
    };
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
    void placeAndBuild()
    {
        line->updateWorldMatrix();
        line->rebuild();
    }

    SceneTestApp testApp;
    CLine* line = nullptr;
    CRecordingLineObject* recorder = nullptr;
};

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
        line->setColor(-1, 1, 1, 1, 0, 0);
        line->setColor(c.index, c.colour.x, c.colour.y, c.colour.z, 0, 0);
        placeAndBuild();
        ASSERT_EQ(recorder->lines.size(), 1u);
        EXPECT_EQ(recorder->lines[0].startColour, c.start);
        EXPECT_EQ(recorder->lines[0].endColour, c.end);
    }
    EXPECT_EQ(line->getColor(5), (Vector4D{})) << "an index of neither end reads 0";
}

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

TEST_F(LineTest, ChangeCostsTwoRebuilds)
{
    line->thickness = 1;
    std::vector<int> builds;
    for (int frame = 0; frame < 5; ++frame) {
        if (frame == 2) line->moveXY(1, 10, 10, 0, 0);
        line->updateWorldMatrix();
        line->prepareRender();
        builds.push_back(recorder->builds);
        line->update();
    }
    // Frame 0 is the first build (dirty from construction), frame 1 the
    // follow-up; the move of frame 2 again builds twice.
    EXPECT_EQ(builds, (std::vector<int>{1, 2, 3, 4, 4}));
}

TEST_F(LineTest, CameraPixelScale)
{
    Vurne::ICamera* camera = testApp.device().CreateCamera();
    struct SCase {
        const char* name;
        bool orthographic;
        float distance, fov;
        Vector3D scale;
    };
    const float atDistance =
        std::tan(90.0f * 0.008726646f) * 100.0f * 2.0f / 100.0f;  // 2 world units per pixel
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
        line->move3D(0, 10, 10, 0, 0, 0);
        placeAndBuild();
        EXPECT_TRUE(std::isfinite(line->points[0]->getWorldMatrix().m[12]))
            << "a camera's zero z scale is no 0 / 0";
    }
    line->setCamera(nullptr, 0.0f, 0.0f);
    EXPECT_EQ(camera->GetRefCount(), 1) << "the line gave its reference back";
    camera->Release();
}

TEST_F(LineTest, PerEndOperationsAndTimers)
{
    line->fade(0, 0.0f, 1000, 0);
    line->setColor(0, 0, 0, 0, 400, 0);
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
    line->setTimeScale(0.5f);
    EXPECT_EQ(line->points[1]->colour.m_rate, 0.5f);
    line->setBlendMode(3);
    EXPECT_EQ(recorder->blendMode, 3u);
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
    camera->SetPerspective(0.7853982f, 1.5f, 10.0f, 1000.0f);
    struct SLineSpec {
        int thickness;
        Vector3D from, to;
        Vector3D colourFrom, colourTo;
        bool withCamera;
    };
    const SLineSpec specs[] = {
        {1, {4, 4, 0}, {44, 28, 0}, {1, 0, 0}, {0, 1, 0}, false},
        {1, {4, 28, 0}, {44, 4, 0}, {1, 1, 1}, {1, 1, 1}, false},
        {4, {8, 44, 0}, {40, 56, 0}, {0, 0.5f, 1}, {1, 1, 0}, false},
        {1, {56, 8, 0}, {88, 8, 200}, {1, 1, 1}, {1, 0, 1}, true},
        {3, {56, 40, 0}, {88, 56, -50}, {1, 0.5f, 0}, {0, 1, 1}, true},
    };
    for (const SLineSpec& spec : specs) {
        CLine* line = new CLine();
        int thickness = spec.thickness;
        ASSERT_EQ(line->create(thickness), 0);
        if (spec.withCamera) line->setCamera(camera, 200.0f, 0.0f);
        line->move3D(0, spec.from.x, spec.from.y, spec.from.z, 0, 0);
        line->move3D(1, spec.to.x, spec.to.y, spec.to.z, 0, 0);
        line->setColor(0, spec.colourFrom.x, spec.colourFrom.y, spec.colourFrom.z, 0, 0);
        line->setColor(1, spec.colourTo.x, spec.colourTo.y, spec.colourTo.z, 0, 0);
        line->updateWorldMatrix();
        line->prepareRender();
        line->render();
        line->release();
    }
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
        Vector3D from, to;
        Vector3D colourFrom, colourTo;
        float fadeTo;
        unsigned blend;
        bool withCamera;
    };
    const Vector3D gold{1, 0.8f, 0.1f}, white{1, 1, 1}, blue{0, 0.2f, 1};
    const SCase cases[] = {
        {"shallow", {5, 20, 0}, {190, 41, 0}, gold, blue, 1, 1, false},
        {"steep", {40, 3, 0}, {57, 96, 0}, white, gold, 1, 1, false},
        {"horizontal", {10, 50.5f, 0}, {180, 50.5f, 0}, gold, gold, 1, 1, false},
        {"vertical", {100, 5, 0}, {100, 90, 0}, blue, white, 1, 1, false},
        {"right to left", {180, 90, 0}, {20, 60, 0}, gold, blue, 1, 1, false},
        {"degenerate", {60, 60, 0}, {60, 60, 0}, gold, blue, 1, 1, false},
        {"almost a point", {60, 60, 0}, {60.01f, 60.02f, 0}, gold, blue, 1, 1, false},
        {"clipped", {-80, -40, 0}, {260, 150, 0}, gold, blue, 1, 1, false},
        {"half faded", {5, 80, 0}, {195, 10, 0}, gold, blue, 0.5f, 1, false},
        {"opaque blend", {5, 80, 0}, {195, 10, 0}, gold, blue, 0.5f, 0, false},
        {"additive", {15, 5, 0}, {150, 95, 0}, gold, blue, 1, 2, false},
        {"perspective", {-60, 30, 0}, {70, -30, 300}, gold, blue, 1, 1, true},
        {"past the near plane", {-40, 20, -150}, {60, -10, 400}, white, blue, 1, 1, true},
    };
    const uint32_t ground = 0xFF405060;
    auto draw = [&](const SCase& c, int requested, bool merged) {
        Vurne::CRasterizer::setMergedRowsEnabled(merged);
        device.ClearTexture(target, &ground);
        device.SetRenderTarget(target);
        CLine* line = new CLine();
        int thickness = requested;
        line->create(thickness);
        line->setBlendMode(c.blend);
        if (c.withCamera) line->setCamera(camera, 200.0f, 0.0f);
        line->move3D(0, c.from.x, c.from.y, c.from.z, 0, 0);
        line->move3D(1, c.to.x, c.to.y, c.to.z, 0, 0);
        line->setColor(0, c.colourFrom.x, c.colourFrom.y, c.colourFrom.z, 0, 0);
        line->setColor(1, c.colourTo.x, c.colourTo.y, c.colourTo.z, 0, 0);
        line->fade(1, c.fadeTo, 0, 0);
        line->updateWorldMatrix();
        line->prepareRender();
        line->render();
        line->release();
        device.SetRenderTarget(nullptr);
        return RenderTest::PixelsOf(target);
    };
    device.ClearTexture(target, &ground);
    const std::vector<uint8_t> groundOnly = RenderTest::PixelsOf(target);
    for (const SCase& c : cases) {
        for (int thickness = 1; thickness <= 12; ++thickness) {
            SCOPED_TRACE(testing::Message() << c.name << ", thickness " << thickness);
            const std::vector<uint8_t> reference = draw(c, thickness, false);
            const std::vector<uint8_t> merged = draw(c, thickness, true);
            ASSERT_EQ(merged.size(), reference.size());
            size_t differing = 0;
            for (size_t i = 0; i < merged.size(); ++i) differing += merged[i] != reference[i];
            EXPECT_EQ(differing, 0u);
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
    Vurne::CRasterizer::setMergedRowsEnabled(true);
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
    std::mt19937 random(48);
    auto unit = [&] { return static_cast<float>(random() >> 8) / 16777216.0f; };
    auto between = [&](float low, float high) { return low + (high - low) * unit(); };
    struct SRandomLine {
        int thickness;
        unsigned blend;
        bool withCamera;
        Vector3D from, to, colourFrom, colourTo;
        float fadeFrom, fadeTo;
    };
    auto makeLine = [&](int index) {
        SRandomLine l;
        l.thickness = 1 + static_cast<int>(random() % 20);
        l.blend = index % 3 == 0 ? static_cast<unsigned>(random() % 6) : 1;
        l.withCamera = index % 4 == 3;
        const float reach = l.withCamera ? 120.0f : 1.0f;
        const float x0 = l.withCamera ? -reach : -40.0f, x1 = l.withCamera ? reach : kWidth + 40.0f;
        const float y0 = l.withCamera ? -reach : -40.0f, y1 = l.withCamera ? reach : kHeight + 40.0f;
        l.from = {between(x0, x1), between(y0, y1), l.withCamera ? between(-100, 300) : 0.0f};
        l.to = {between(x0, x1), between(y0, y1), l.withCamera ? between(-100, 300) : 0.0f};
        if (!l.withCamera && index % 3 != 0) {
            // Ends on whole, half and quarter pixels, where pixel centres
            // fall on the hairlines' edges.
            for (Vector3D* end : {&l.from, &l.to}) {
                end->x = std::floor(end->x) + 0.25f * static_cast<float>(random() % 4);
                end->y = std::floor(end->y) + 0.25f * static_cast<float>(random() % 4);
            }
        }
        switch (index % 8) {
            case 1:  // level
                l.to.y = l.from.y;
                break;
            case 2:  // upright
                l.to.x = l.from.x;
                break;
            case 3:  // 45 degrees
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
        l.fadeFrom = index % 6 == 0 ? unit() : 1.0f;
        l.fadeTo = index % 6 == 0 ? unit() : index % 9 == 0 ? 0.5f : 1.0f;
        return l;
    };
    auto draw = [&](const std::vector<SRandomLine>& lines, bool merged) {
        Vurne::CRasterizer::setMergedRowsEnabled(merged);
        const uint32_t ground = 0xFF405060;
        device.ClearTexture(target, &ground);
        device.SetRenderTarget(target);
        for (const SRandomLine& l : lines) {
            CLine* line = new CLine();
            int thickness = l.thickness;
            line->create(thickness);
            line->setBlendMode(l.blend);
            if (l.withCamera) line->setCamera(camera, 200.0f, 0.0f);
            line->move3D(0, l.from.x, l.from.y, l.from.z, 0, 0);
            line->move3D(1, l.to.x, l.to.y, l.to.z, 0, 0);
            line->setColor(0, l.colourFrom.x, l.colourFrom.y, l.colourFrom.z, 0, 0);
            line->setColor(1, l.colourTo.x, l.colourTo.y, l.colourTo.z, 0, 0);
            line->fade(0, l.fadeFrom, 0, 0);
            line->fade(1, l.fadeTo, 0, 0);
            line->updateWorldMatrix();
            line->prepareRender();
            line->render();
            line->release();
        }
        device.SetRenderTarget(nullptr);
        return RenderTest::PixelsOf(target);
    };
    for (int picture = 0; picture < 24; ++picture) {
        SCOPED_TRACE(testing::Message() << "picture " << picture);
        std::vector<SRandomLine> lines;
        for (int i = 0; i < 24; ++i) lines.push_back(makeLine(i));
        const std::vector<uint8_t> reference = draw(lines, false);
        const std::vector<uint8_t> merged = draw(lines, true);
        ASSERT_EQ(merged.size(), reference.size());
        size_t differing = 0;
        for (size_t i = 0; i < merged.size(); ++i) differing += merged[i] != reference[i];
        EXPECT_EQ(differing, 0u);
    }
    Vurne::CRasterizer::setMergedRowsEnabled(true);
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
    struct SWideLine {
        int thickness;
        Vector3D from, to, colourFrom, colourTo;
        float fadeTo;
    };
    const Vector3D orange{1, 0.5f, 0}, white{1, 1, 1}, teal{0.1f, 0.7f, 0.6f};
    std::vector<SWideLine> lines;
    for (int i = 0; i < 14; ++i) {
        const float y = static_cast<float>(i) * 77.0f;
        const bool fromRight = i % 2 == 1;
        const Vector3D a{fromRight ? 1920.0f : 0.0f, y, 0}, b{fromRight ? 0.0f : 1920.0f, 1080.0f - y, 0};
        const Vector3D colourTo = i % 5 == 4 ? orange : i % 3 == 2 ? teal : white;
        lines.push_back({i % 4 == 3 ? 17 : 10, a, b, orange, colourTo, i % 6 == 5 ? 0.4f : 1.0f});
    }
    lines.push_back({9, {1700.25f, 20, 0}, {1720.75f, 1060, 0}, teal, orange, 1.0f});  // almost upright
    lines.push_back(
        {12, {-300, 540.5f, 0}, {2300, 560.5f, 0}, white, teal, 1.0f});  // almost level, past the sides
    auto draw = [&](bool merged) {
        Vurne::CRasterizer::setMergedRowsEnabled(merged);
        const uint32_t ground = 0xFF102030;
        device.ClearTexture(target, &ground);
        device.SetRenderTarget(target);
        for (const SWideLine& l : lines) {
            CLine* line = new CLine();
            int thickness = l.thickness;
            line->create(thickness);
            line->move3D(0, l.from.x, l.from.y, l.from.z, 0, 0);
            line->move3D(1, l.to.x, l.to.y, l.to.z, 0, 0);
            line->setColor(0, l.colourFrom.x, l.colourFrom.y, l.colourFrom.z, 0, 0);
            line->setColor(1, l.colourTo.x, l.colourTo.y, l.colourTo.z, 0, 0);
            line->fade(1, l.fadeTo, 0, 0);
            line->updateWorldMatrix();
            line->prepareRender();
            line->render();
            line->release();
        }
        device.SetRenderTarget(nullptr);
        return RenderTest::PixelsOf(target);
    };
    const std::vector<uint8_t> reference = draw(false);
    const std::vector<uint8_t> merged = draw(true);
    ASSERT_EQ(merged.size(), reference.size());
    size_t differing = 0;
    for (size_t i = 0; i < merged.size(); ++i) differing += merged[i] != reference[i];
    EXPECT_EQ(differing, 0u);
    Vurne::CRasterizer::setMergedRowsEnabled(true);
    target->Release();
}

}  // namespace
