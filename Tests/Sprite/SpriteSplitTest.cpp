// Sprites divided into pieces: the division rules, the groups, the stages of
// motion with their generators and chaining, the poses and the quads drawn
// per piece.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "Sprite/SSplitActionDesc.h"
#include "Sprite/SSplitMotion.h"
#include "SpriteFixture.h"

using Vaskel::CSprite;
using Vaskel::SSplitActionDesc;
using Vaskel::SSplitMotion;
using Vaskel::SSplitPiece;
using Vurne::Vector2D;
using Vurne::Vector3D;

namespace {

// Checks how a sprite is cut into pieces and how stages of motion carry those pieces along. Each
// test works through one sequence: splitFace makes pieces and groups, pushSplitAction adds a stage
// with one motion per group, beginSplitAction sets the span to play, and prepareRender turns the
// time into poses and draw instances. The order matters, because a stage pushed before any
// division is ignored and a new division drops the stages already pushed. The tests read the
// results from the sprite's own lists, or from a recorder that keeps the instances drawn.
class SpriteSplitTest : public SpriteFixture {
protected:
    // A w x h picture sprite at the screen's centre.
    CSprite& picture(int w, int h)
    {
        // Each texel holds its own position, x in bits 8 to 15 and y in bits 0 to 7, under a full
        // alpha byte. Sizes up to 256 fit without spilling into the next byte.
        Vurne::ITexture* texture = makeTexture(w, h, [](int x, int y) { return 0xFF000000u | (x << 8) | y; });
        CSprite* sprite = addSprite(texture);
        // The test gives up its own reference here and doesn't touch the pointer again.
        texture->Release();
        sprite->move(80.0f, 60.0f, 0, 0);
        return *sprite;
    }
    // The poses after the split time has run to ms.
    void seekPoses(CSprite& sprite, float ms)
    {
        // Setting the timer comes first, since prepareRender works out the poses from it; poses
        // read before that call would belong to the earlier time.
        sprite.setSplitActionTimer(ms);
        sprite.prepareRender();
    }
};

// A stage whose groups all fly right at speed v (px/s) after delay (s).
SSplitActionDesc flyRight(float seconds, float speed, float drag = 0.0f)
{
    SSplitActionDesc desc;
    // Stage lengths are in seconds, while beginSplitAction and the timer count milliseconds: two
    // stages of 1.0 fill 2000 ms.
    desc.duration = seconds;
    // The seed can't change the speed here, as equal bounds leave the random draw nothing to
    // choose.
    desc.seed = 7;
    desc.drag = drag;
    auto& g = desc.velocity;
    g.enabled = 1;
    g.edge = Vector2D(1.0f, 1.0f);
    g.direction = Vector3D(1.0f, 0.0f, 0.0f);
    g.mask = Vector3D(0.0f, 0.0f, 0.0f);
    g.addMin = g.addMax = Vector3D(speed, 0.0f, 0.0f);  // equal bounds add the value itself
    g.mask = Vector3D(1.0f, 1.0f, 1.0f);
    return desc;
}

// A NaN or an infinity in one component is enough to fail. Such values are what normalising a zero
// vector would give, 0 divided by 0.
bool finite(const Vector3D& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// One call of splitFace and its outcome. An expectedGroups of 0 stands for a sprite drawn whole,
// which has no pieces although its row and column counts read 1.
struct SDivisionCase {
    const char* name;
    int w, h, rows, columns, mode;
    float ratio;
    int expectedRows, expectedColumns, expectedGroups;
};

// The minimum cell is 15 px: a 40 px side asked for 4 cells would get 10 px each, so it gets 40 /
// 15 = 2. A 10 px side has no room for even one such cell and falls back to 1. The ratio joins
// cells into groups: 0 leaves 16 cells as 16 groups, 0.5 turns 12 cells into 6, and 1 puts all of
// them into a single group.
const SDivisionCase kDivisions[] = {
    {"EvenFourByFour", 100, 100, 4, 4, 1, 0.0f, 4, 4, 16},
    {"OneGroup", 100, 100, 4, 4, 1, 1.0f, 4, 4, 1},
    {"FifteenPixelMinimum", 40, 40, 4, 4, 1, 0.0f, 2, 2, 4},
    {"NarrowSideDrawnWhole", 10, 100, 1, 4, 1, 0.0f, 1, 1, 0},
    {"SmallSpriteDrawnWhole", 10, 10, 4, 4, 0, 0.0f, 1, 1, 0},
    {"NegativeCountIsOne", 100, 100, -3, 4, 1, 0.0f, 1, 4, 4},
    {"BothCountsOne", 100, 100, 1, 1, 1, 0.0f, 1, 1, 0},
    {"RandomKeepsTheGrid", 120, 90, 3, 4, 0, 0.5f, 3, 4, 6},
};

TEST_F(SpriteSplitTest, DivisionRules)
{
    for (const SDivisionCase& c : kDivisions) {
        SCOPED_TRACE(c.name);
        CSprite& sprite = picture(c.w, c.h);
        sprite.splitFace(c.rows, c.columns, c.ratio, 3, c.mode);
        EXPECT_EQ(sprite.splitRows, c.expectedRows);
        EXPECT_EQ(sprite.splitColumns, c.expectedColumns);
        EXPECT_EQ(sprite.splitGroupCount, c.expectedGroups);
        // The group count decides the expected size, because 1 x 1 in the counts goes with an
        // empty list and not with one piece.
        const size_t count = c.expectedGroups ? static_cast<size_t>(c.expectedRows * c.expectedColumns) : 0u;
        ASSERT_EQ(sprite.pieces.size(), count);
        float area = 0.0f;
        std::set<int> groups;
        for (const SSplitPiece& piece : sprite.pieces) {
            area += piece.width * piece.height;
            groups.insert(piece.group);
            // A root has leader -1 and a member stores its root's index. The root's own index
            // comes from its address, which works because a vector's elements lie side by side.
            // Following the link once must end at a root, so a member that points at another
            // member fails.
            const int root =
                piece.leader < 0 ? static_cast<int>(&piece - sprite.pieces.data()) : piece.leader;
            EXPECT_EQ(sprite.pieces[static_cast<size_t>(root)].leader, -1) << "members point at their root";
            EXPECT_EQ(sprite.pieces[static_cast<size_t>(root)].group, piece.group);
        }
        if (count) {
            // The cells must tile the picture: 16 cells of 25 x 25 give 10000, the same as 100 x
            // 100. A gap or an overlap would shift the sum.
            EXPECT_EQ(area, static_cast<float>(c.w * c.h));
        }
        // Counting distinct group numbers catches a group that is included in splitGroupCount but
        // owns no piece.
        EXPECT_EQ(groups.size(), static_cast<size_t>(c.expectedGroups));
        // Drawn whole or in pieces, never a crash.
        sprite.prepareRender();
    }
}

TEST_F(SpriteSplitTest, EvenCellsAndOneGroupAboutTheCentre)
{
    CSprite& sprite = picture(100, 100);
    sprite.splitFace(4, 4, 0.0f, 1, 1);
    for (const SSplitPiece& piece : sprite.pieces) {
        EXPECT_EQ(piece.width, 25.0f);
        EXPECT_EQ(piece.height, 25.0f);
        // Even cuts leave the corners exactly on the grid, so the comparison with zero needs no
        // tolerance.
        for (const Vector2D& j : piece.jitter) EXPECT_EQ(j, Vector2D(0.0f, 0.0f));
        EXPECT_EQ(piece.memberCount, 1);
    }
    // Centres are measured from the middle of the sprite: the first cell runs from 0 to 25 px, its
    // middle is at 12.5, and 12.5 - 50 = -37.5.
    EXPECT_EQ(sprite.pieces[0].centre, Vector3D(-37.5f, -37.5f, 0.0f));

    sprite.splitFace(4, 4, 1.0f, 1, 1);
    ASSERT_EQ(sprite.splitGroupRoots, std::vector<int>{0});
    for (const SSplitPiece& piece : sprite.pieces) {
        // Every member carries the size and centre of its group, not just the root. The 16 cells
        // lie evenly about the sprite's middle, hence the centre (0, 0).
        EXPECT_EQ(piece.memberCount, 16);
        EXPECT_EQ(piece.groupCentre, Vector2D(0.0f, 0.0f));
    }
}

// Two sprites of the same size, cut with the same seed, must agree piece by piece; another seed
// must show up somewhere in the result.
TEST_F(SpriteSplitTest, RandomCutsRepeatForASeed)
{
    CSprite& a = picture(200, 150);
    CSprite& b = picture(200, 150);
    a.splitFace(6, 8, 0.3f, 42, 0);
    b.splitFace(6, 8, 0.3f, 42, 0);
    ASSERT_EQ(a.pieces.size(), b.pieces.size());
    bool jittered = false;
    for (size_t i = 0; i < a.pieces.size(); ++i) {
        const SSplitPiece& p = a.pieces[i];
        EXPECT_EQ(p.x, b.pieces[i].x);
        EXPECT_EQ(p.width, b.pieces[i].width);
        EXPECT_EQ(p.leader, b.pieces[i].leader);
        EXPECT_EQ(p.corners[3], b.pieces[i].corners[3]);
        EXPECT_GE(p.width, 5.0f) << "column cuts leave at least 5 px";
        EXPECT_GE(p.height, 1.0f);
        for (int k = 0; k < 4; ++k) {
            // At least one corner has to leave the grid, or the test would also pass for even
            // cuts, which repeat trivially.
            jittered = jittered || p.jitter[k].x != 0.0f;
            // For this 200 px wide picture the bound is 80 px.
            EXPECT_LE(std::fabs(p.jitter[k].x), 0.4f * 200.0f);
        }
        // The outer edges stay straight.
        if (p.x == 0.0f) {
            // On the left edge only x is pinned, and on the top edge only y: these are the
            // coordinates that would bend the outline.
            EXPECT_EQ(p.jitter[0].x, 0.0f);
        }
        if (p.y == 0.0f) {
            EXPECT_EQ(p.jitter[1].y, 0.0f);
        }
    }
    EXPECT_TRUE(jittered);
    a.splitFace(6, 8, 0.3f, 43, 0);
    bool differs = false;
    // Another seed may give another number of pieces, so the loop stays within the shorter list
    // and the check below accepts a different count as a difference too.
    for (size_t i = 0; i < std::min(a.pieces.size(), b.pieces.size()); ++i)
        differs = differs || a.pieces[i].corners[3] != b.pieces[i].corners[3];
    EXPECT_TRUE(differs || a.pieces.size() != b.pieces.size());
}

TEST_F(SpriteSplitTest, PieceTexturesStartAtTheSourceRectangle)
{
    Vurne::ITexture* texture = makeTexture(64, 64, [](int, int) { return 0xFFFFFFFFu; });
    const int rect[4] = {16, 8, 32, 32};
    // Built directly and not through addSprite, so the test itself has to call create and, at the
    // end, release.
    CSprite& sprite = *new CSprite(texture, rect);
    texture->Release();
    ASSERT_EQ(sprite.create(), 0);
    sprite.splitFace(2, 2, 0.0f, 1, 1);
    ASSERT_EQ(sprite.pieces.size(), 4u);
    EXPECT_EQ(sprite.pieces[0].uvs[0], Vector2D(16.0f / 64.0f, 8.0f / 64.0f));
    // The rectangle is x, y, width, height. The last piece ends at (16 + 32, 8 + 32) = (48, 40),
    // which is divided by the size of the texture, 64, and not by that of the rectangle.
    EXPECT_EQ(sprite.pieces[3].uvs[3], Vector2D(48.0f / 64.0f, 40.0f / 64.0f));
    sprite.release();
}

TEST(SplitMotion, ClosedFormWithAndWithoutDrag)
{
    SSplitMotion m;
    m.velocity = Vector3D(10.0f, 0.0f, 0.0f);
    m.acceleration = Vector3D(0.0f, 4.0f, 0.0f);
    // Without drag the position is v * t + a * t * t / 2: 10 * 2 = 20 along x and 4 * 4 / 2 = 8
    // along y.
    EXPECT_EQ(m.positionAt(2.0f), Vector3D(20.0f, 8.0f, 0.0f));
    EXPECT_EQ(m.velocityAt(2.0f), Vector3D(10.0f, 8.0f, 0.0f));
    m.acceleration = Vector3D();
    m.drag = 2.0f;
    // Drag k scales the speed by exp(-k * t), and the distance is the integral of that, v * (1 -
    // exp(-k * t)) / k. The division by k is why zero drag needs a formula of its own.
    EXPECT_NEAR(m.velocityAt(1.0f).x, 10.0f * std::exp(-2.0f), 1e-5f);
    EXPECT_NEAR(m.positionAt(1.0f).x, 10.0f * (1.0f - std::exp(-2.0f)) / 2.0f, 1e-5f);
    m.angularVelocity = Vector3D(0.0f, 0.0f, 90.0f);
    // The linear drag is still 2 here; the full 90 * 2 = 180 shows that it doesn't slow the
    // rotation.
    EXPECT_EQ(m.rotationAt(2.0f), Vector3D(0.0f, 0.0f, 180.0f)) << "no angular drag";
}

TEST_F(SpriteSplitTest, StagesChainAndTheLastOneRunsOn)
{
    CSprite& sprite = picture(100, 100);
    sprite.splitFace(2, 2, 0.0f, 1, 1);
    sprite.pushSplitAction(flyRight(1.0f, 10.0f));
    SSplitActionDesc second = flyRight(1.0f, 0.0f, 2.0f);
    second.velocity.enabled = 0;  // keeps the speed the first stage reached
    sprite.pushSplitAction(second);
    ASSERT_EQ(sprite.splitActions.size(), 2u);
    // Pushing a stage already fixes its start state from the end of the stage before, so the
    // motion can be checked before anything is played.
    const SSplitMotion& m = sprite.splitActions[1].motions[0];
    EXPECT_EQ(m.position, Vector3D(10.0f, 0.0f, 0.0f)) << "starts where the first stage ended";
    EXPECT_EQ(m.velocity, Vector3D(10.0f, 0.0f, 0.0f));

    sprite.beginSplitAction(0.0f, 1.0f, 0, 0, 0);  // at the end at once
    sprite.prepareRender();
    // 10 px from the first second, then 10 * (1 - exp(-2)) / 2, about 4.32 px, under drag: 14.32
    // in all.
    const float atEnd = 10.0f + 10.0f * (1.0f - std::exp(-2.0f)) / 2.0f;
    for (const SSplitPiece& piece : sprite.pieces) EXPECT_NEAR(piece.posePosition.x, atEnd, 1e-4f);
    sprite.beginSplitAction(0.0f, 1.0f, 2000, 0, 0);  // real time, linear
    // 2000 ms cover both one-second stages, so 500 ms lies halfway through the first one: 10 px/s
    // for 0.5 s gives 5 px.
    seekPoses(sprite, 500.0f);
    EXPECT_NEAR(sprite.pieces[0].posePosition.x, 5.0f, 1e-4f);

    // Past the last stage the pieces keep moving under its motion.
    sprite.splitContinue = 1;
    seekPoses(sprite, 3000.0f);
    // At 3000 ms the last stage has run for 2 s instead of 1, so the exponent is -2 * 2 = -4 and x
    // is about 14.91.
    EXPECT_NEAR(sprite.pieces[0].posePosition.x, 10.0f + 10.0f * (1.0f - std::exp(-4.0f)) / 2.0f, 1e-4f);
}

TEST_F(SpriteSplitTest, DelayedGroupsRestInTheirStage)
{
    CSprite& sprite = picture(100, 100);
    sprite.splitFace(2, 2, 0.0f, 1, 1);
    SSplitActionDesc desc = flyRight(0.3f, 10.0f);
    desc.delay.enabled = 1;
    desc.delay.edge = Vector2D(1.0f, 1.0f);
    // The groups are asked to wait 0.5 s in a stage that lasts only 0.3 s.
    desc.delay.min = desc.delay.max = 0.5f;
    desc.delay.mask = 1.0f;
    sprite.pushSplitAction(desc);
    for (const SSplitMotion& m : sprite.splitActions[0].motions) {
        EXPECT_FLOAT_EQ(m.delay, 0.3f) << "clamped to the stage";
        // A delay that fills the stage leaves no time to fly, so the 10 px/s asked for is not
        // given to the group.
        EXPECT_EQ(m.velocity, Vector3D()) << "rests";
    }
    // A stage of negative length clamps the delay to 0, never to a reversed range.
    desc.duration = -1.0f;
    sprite.pushSplitAction(desc);
    EXPECT_EQ(sprite.splitActions[1].motions[0].delay, 0.0f);
}

TEST_F(SpriteSplitTest, GeneratorsRepeatForASeedAndKeepZeroDirections)
{
    CSprite& a = picture(120, 120);
    CSprite& b = picture(120, 120);
    SSplitActionDesc desc;
    desc.duration = 1.0f;
    desc.seed = 99;
    auto& g = desc.velocity;
    g.enabled = 1;
    g.edge = Vector2D(1.0f, 1.0f);
    g.min = 10.0f;
    g.max = 100.0f;
    g.randomMin = 0.0f;
    g.randomMax = 20.0f;
    g.addMin = Vector3D(-5.0f, -5.0f, 0.0f);
    g.addMax = Vector3D(5.0f, 5.0f, 0.0f);
    g.mask = Vector3D(1.0f, 1.0f, 1.0f);
    g.direction = Vector3D();  // a zero direction
    for (CSprite* s : {&a, &b}) {
        // The same seed for the division matters as much as the one in desc, since the motions are
        // compared by group index.
        s->splitFace(4, 4, 0.0f, 5, 0);
        s->pushSplitAction(desc);
    }
    const auto& ma = a.splitActions[0].motions;
    const auto& mb = b.splitActions[0].motions;
    ASSERT_EQ(ma.size(), mb.size());
    for (size_t i = 0; i < ma.size(); ++i) {
        EXPECT_EQ(ma[i].velocity, mb[i].velocity);
        EXPECT_TRUE(finite(ma[i].velocity));
    }
    // A group centred on the reference point: the zero offset stays zero.
    a.splitFace(2, 2, 1.0f, 5, 1);
    a.pushSplitAction(desc);
    EXPECT_TRUE(finite(a.splitActions[0].motions[0].velocity));
}

TEST_F(SpriteSplitTest, EmptyOrInstantActionsMoveNothing)
{
    CSprite& sprite = picture(100, 100);
    sprite.splitFace(2, 2, 0.0f, 1, 1);
    // The total length is 0, so a fraction of the time taken by plain division would be NaN; the
    // comparisons with zero below would fail on it.
    sprite.pushSplitAction(SSplitActionDesc());  // length 0, no generators
    sprite.beginSplitAction(0.0f, 1.0f, 0, 0, 1);
    sprite.update();
    sprite.prepareRender();
    for (const SSplitPiece& piece : sprite.pieces) {
        EXPECT_EQ(piece.posePosition, Vector3D());
        EXPECT_EQ(piece.poseRotation, Vector3D());
    }
    sprite.pushSplitAction(flyRight(1.0f, 10.0f));
    sprite.beginSplitAction(0.0f, 0.5f, 0, 0, 0);
    sprite.prepareRender();
    // The empty stage adds no time or distance: half of 0 s + 1 s is 0.5 s, which at 10 px/s makes
    // 5 px.
    EXPECT_NEAR(sprite.pieces[0].posePosition.x, 5.0f, 1e-4f);
    // Before any division nothing is pushed.
    CSprite& whole = picture(100, 100);
    whole.pushSplitAction(flyRight(1.0f, 10.0f));
    EXPECT_TRUE(whole.splitActions.empty());
    // A new division drops the stages.
    sprite.splitFace(3, 3, 0.0f, 1, 1);
    EXPECT_TRUE(sprite.splitActions.empty());
}

TEST_F(SpriteSplitTest, OneQuadPerPieceWithBlendedCornerColours)
{
    CSprite& sprite = picture(100, 100);
    CRecordingSpriteObject* recorder = record(sprite);
    sprite.setColor(0, 1.0f, 0.0f, 0.0f, 0, 0);
    sprite.setColor(1, 0.0f, 1.0f, 0.0f, 0, 0);
    sprite.setColor(2, 0.0f, 0.0f, 1.0f, 0, 0);
    sprite.setColor(3, 0.0f, 0.0f, 0.0f, 0, 0);
    sprite.splitFace(2, 2, 0.0f, 1, 1);
    sprite.prepareRender();
    ASSERT_GE(recorder->count("SetInstanceCount"), 1);
    // The four different corner colours keep the pieces apart. In one colour, pieces at rest would
    // be drawn as a single quad.
    ASSERT_EQ(recorder->instances.size(), 4u);
    // The centre of the sprite: a quarter of each corner colour.
    const uint32_t centre = recorder->instances[0].colours[3];
    // Corner 3 of the first piece is the middle of the sprite. Red, green and blue each come from
    // one corner at full strength: 255 / 4 = 63.75, cut to 63 or 0x3F. The mask leaves out alpha.
    EXPECT_EQ(centre & 0x00FFFFFFu, 0x003F3F3Fu);
    // Pieces at rest cover the whole sprite's quad.
    const Vurne::Vector4D& topLeft = recorder->instances[0].rows[0];
    const Vurne::Vector4D& bottomRight = recorder->instances[3].rows[3];
    sprite.splitFace(1, 1, 0.0f, 1, 1);
    sprite.prepareRender();
    ASSERT_EQ(recorder->instances.size(), 1u);
    EXPECT_NEAR(recorder->instances[0].rows[0].x, topLeft.x, 1e-5f);
    EXPECT_NEAR(recorder->instances[0].rows[3].y, bottomRight.y, 1e-5f);
}

// Pieces that rest where they were cut, in one colour, draw as the sprite's
// own quad; anything that makes them look different draws every piece.
TEST_F(SpriteSplitTest, PiecesAtRestDrawAsTheWholeQuad)
{
    struct SCase {
        const char* name;
        int mode;
        void (*change)(CSprite&);
        size_t expectedInstances;
    };
    const SCase cases[] = {
        {"EvenAtRest", 1, [](CSprite&) {}, 1},
        {"JitteredAtRest", 0, [](CSprite&) {}, 1},
        {"OneColourEverywhere", 1,
         [](CSprite& s) {
             // All four corners get the same colour, and it isn't white: what counts is that the
             // corners agree.
             for (int k = 0; k < 4; ++k) s.setColor(k, 0.5f, 0.25f, 1.0f, 0, 0);
         },
         1},
        {"CornerColoursDiffer", 1, [](CSprite& s) { s.setColor(2, 0.5f, 0.5f, 0.5f, 0, 0); }, 16},
        {"CornerMoved", 1, [](CSprite& s) { s.moveVertex(3, 4.0f, 0.0f, 0, 0); }, 16},
        {"PiecesFlying", 1,
         [](CSprite& s) {
             // The change also runs on the undivided sprite, where the push does nothing, so that
             // one still draws a single quad.
             s.pushSplitAction(flyRight(1.0f, 100.0f));
             s.beginSplitAction(0.0f, 1.0f, 1000, 0, 0);
             // Halfway through the second the pieces are 50 px off their places. The timer is set
             // last, after the span has begun.
             s.setSplitActionTimer(500.0f);
         },
         16},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh pair for each case keeps colours, moved corners and stages from leaking into the
        // next one.
        CSprite& whole = picture(100, 100);
        CSprite& split = picture(100, 100);
        CRecordingSpriteObject* wholeRecorder = record(whole);
        CRecordingSpriteObject* splitRecorder = record(split);
        split.splitFace(4, 4, 0.0f, 9, c.mode);
        c.change(whole);
        // The change follows the division, as a stage needs groups to act on.
        c.change(split);
        whole.prepareRender();
        split.prepareRender();
        ASSERT_EQ(splitRecorder->instances.size(), c.expectedInstances);
        ASSERT_EQ(wholeRecorder->instances.size(), 1u);
        if (c.expectedInstances == 1) {
            // The merged quad must match the undivided sprite's instance byte for byte, so even a
            // difference in rounding fails.
            EXPECT_EQ(std::memcmp(&splitRecorder->instances[0], &wholeRecorder->instances[0],
                                  sizeof(Vaskel::SDrawInstance)),
                      0);
        }
    }
}

}  // namespace
