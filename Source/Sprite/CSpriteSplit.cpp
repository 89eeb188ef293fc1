// CSprite's pieces and split actions: dividing the source rectangle into a
// grid of jittered cells joined into groups, the stages of motion that the
// groups follow, the per-frame poses and one drawn quad per piece.
//
// Every random draw goes through one Vurne::CRandom seeded from the caller's
// seed, so the same seed repeats the same division and the same motions.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Sprite/CSprite.h"
#include "Vurne/CRandom.h"
#include "Vurne/ISpriteObject.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

// Cells are at least this many pixels wide and high.
constexpr int kMinCellSize = 15;
// Random cuts leave at least this much on the far side; narrower ends merge.
constexpr int kMinCut = 5;
// Lower bounds for a random cut in cutLengths. Rows may be cut as thin as 1, but a narrow end
// below kMinCut is merged afterwards.
constexpr int kLowestColumnCut = 5;
constexpr int kLowestRowCut = 1;
// Share of a neighbouring cell by which a grid point may move. It must stay below one half, or two
// points moving towards each other could cross and turn a cell inside out.
constexpr float kJitterFraction = 0.4f;

// Fisher-Yates over the generator's inclusive integer draws.
template <class T>
void shuffle(std::vector<T>& items, Vurne::CRandom& random)
{
    for (int i = static_cast<int>(items.size()) - 1; i > 0; --i)
        std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(random.GetInt(0, i))]);
}

// Integer widths summing to total: even ones, or count - 1 random cuts of
// the widest width, with the narrow ends merged into their neighbours.
std::vector<int> cutLengths(int total, int count, int lowestCut, bool even, Vurne::CRandom& random)
{
    std::vector<int> lengths;
    if (even) {
        // The remainder is spread one by one over the first cells: 100 in 3 gives 34, 33, 33. This
        // path makes no random draw.
        for (int i = 0; i < count; ++i) lengths.push_back(total / count + (i < total % count ? 1 : 0));
        return lengths;
    }
    lengths.push_back(total);
    for (int i = 0; i < count - 1; ++i) {
        const int first = lengths[0];
        // The list is kept in descending order, so lengths[0] is the widest. divideIntoPieces
        // allows at most one cell per 15 pixels, so the widest is at least 15 here and the range
        // is never empty. For example, 100 cut at 30 gives 70, 30; cutting the 70 at 20 then gives
        // 50, 30, 20.
        const int cut = random.GetInt(lowestCut, first - kMinCut);
        lengths[0] = cut;
        lengths.push_back(first - cut);
        std::sort(lengths.begin(), lengths.end(), std::greater<int>());
    }
    std::erase(lengths, 0);
    // Walks from the narrowest end and stops at the first length that is wide enough: 20, 4, 3
    // becomes 20, 7. The total is kept but the count can shrink, so callers must take the count
    // from the result.
    for (size_t i = lengths.size(); i-- > 1;) {
        if (lengths[i] >= kMinCut) break;
        lengths[i - 1] += lengths[i];
        lengths[i] = 0;
    }
    std::erase(lengths, 0);
    // Without this the cells would run from widest to narrowest across the sprite.
    shuffle(lengths, random);
    return lengths;
}

float finiteOrZero(float value)
{
    // NaN is handled first because clamp would hand it back unchanged; infinities become the
    // largest finite value of their sign.
    if (std::isnan(value)) return 0.0f;
    constexpr float kMax = std::numeric_limits<float>::max();
    return std::clamp(value, -kMax, kMax);
}

Vurne::Vector3D finiteOrZero(const Vurne::Vector3D& v)
{
    return Vurne::Vector3D(finiteOrZero(v.x), finiteOrZero(v.y), finiteOrZero(v.z));
}

// Out-of-range script values (huge or infinite) must not put NaN into a piece.
void keepFinite(SSplitMotion& m)
{
    Vurne::Vector3D* vectors[] = {&m.position, &m.velocity,        &m.acceleration,
                                  &m.rotation, &m.angularVelocity, &m.angularAcceleration};
    for (Vurne::Vector3D* v : vectors) *v = finiteOrZero(*v);
    m.delay = finiteOrZero(m.delay);
    m.drag = finiteOrZero(m.drag);
    m.angularDrag = finiteOrZero(m.angularDrag);
}

void stopMoving(SSplitMotion& m, const SSplitMotion* from)
{
    // With no earlier motion the rates come from a default-built one. Position, rotation, delay
    // and drag are left as they are.
    const SSplitMotion rest;
    const SSplitMotion& source = from ? *from : rest;
    m.velocity = source.velocity;
    m.acceleration = source.acceleration;
    m.angularVelocity = source.angularVelocity;
    m.angularAcceleration = source.angularAcceleration;
}

}  // namespace

void CSprite::splitFace(int rows, int columns, float ratio, int seed, int mode)
{
    // A count below 1 means no division along that side.
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    // Compares with the counts the last division settled on, which can be lower than the ones
    // asked for.
    if (rows == splitRows && columns == splitColumns && ratio == splitRatio && seed == splitSeed &&
        mode == splitMode)
        return;
    splitRows = rows;
    splitColumns = columns;
    splitRatio = ratio;
    splitSeed = seed;
    splitMode = mode;
    splitExtraTime = 0.0f;
    instanceCountDirty = 1;
    divideIntoPieces(seed, mode);
}

void CSprite::divideIntoPieces(int seed, int mode)
{
    // Stages hold one motion per group number, so they cannot outlive the groups they were made
    // for and are cleared together with the pieces.
    splitGroupCount = 0;
    pieces.clear();
    splitActions.clear();
    splitGroupRoots.clear();
    dirty = 1;
    const int w = sourceRect[2];
    const int h = sourceRect[3];
    if (w > 0 && h > 0) {
        // Lowers the count until cells average at least kMinCellSize: 100 pixels in 10 columns
        // would give 10 each, so 100 / 15 leaves 6 columns. splitFace has already raised both
        // counts to 1 or more, which keeps the division valid.
        if (w / splitColumns < kMinCellSize) splitColumns = std::max(w / kMinCellSize, 1);
        if (h / splitRows < kMinCellSize) splitRows = std::max(h / kMinCellSize, 1);
    }
    // Too small to divide: drawn whole.
    if (w <= 0 || h <= 0 || (splitRows == 1 && splitColumns == 1)) {
        // With no pieces and a group count of 0, pushSplitAction also returns at once.
        splitRows = 1;
        splitColumns = 1;
        return;
    }
    Vurne::CRandom random;
    // Widths, heights, corner jitter and groups draw from this generator in that order. Reordering
    // the steps, or adding a draw to one of them, changes the division that a given seed yields.
    random.Seed(static_cast<uint32_t>(seed));
    const bool even = mode != 0;
    const std::vector<int> widths = cutLengths(w, splitColumns, kLowestColumnCut, even, random);
    const std::vector<int> heights = cutLengths(h, splitRows, kLowestRowCut, even, random);
    // Merging in cutLengths may have removed cells, and the layout indexes its grid by these
    // counts.
    splitColumns = static_cast<int>(widths.size());
    splitRows = static_cast<int>(heights.size());
    layOutCells(widths, heights, even, random);
    formGroups(random);
}

void CSprite::layOutCells(const std::vector<int>& widths, const std::vector<int>& heights, bool even,
                          Vurne::CRandom& random)
{
    const int columns = splitColumns;
    const int rows = splitRows;
    // Corner jitter on the inner grid points; the outer edges stay straight.
    std::vector<Vurne::Vector2D> jitter(static_cast<size_t>((columns + 1) * (rows + 1)));
    auto at = [columns](int i, int j) { return static_cast<size_t>(j * (columns + 1) + i); };
    if (!even) {
        for (int j = 0; j <= rows; ++j) {
            for (int i = 0; i <= columns; ++i) {
                Vurne::Vector2D& p = jitter[at(i, j)];
                // An inner point moves by at most 0.4 of the cell on either side: between widths
                // 20 and 30 the range is -8 to 12. Points on the left and right edges get no x
                // shift, but can still slide along the edge in y.
                if (i > 0 && i < columns)
                    p.x = static_cast<float>(random.GetInt(static_cast<int>(widths[i - 1] * -kJitterFraction),
                                                           static_cast<int>(widths[i] * kJitterFraction)));
                if (j > 0 && j < rows)
                    p.y =
                        static_cast<float>(random.GetInt(static_cast<int>(heights[j - 1] * -kJitterFraction),
                                                         static_cast<int>(heights[j] * kJitterFraction)));
            }
        }
    }
    const float w = static_cast<float>(sourceRect[2]);
    const float h = static_cast<float>(sourceRect[3]);
    const Vurne::Vector2D uvScale = texture ? texture->GetUVScale() : Vurne::Vector2D(0.0f, 0.0f);
    const Vurne::Vector2D origin(static_cast<float>(sourceRect[0]), static_cast<float>(sourceRect[1]));
    pieces.resize(static_cast<size_t>(rows * columns));
    float top = 0.0f;
    for (int j = 0; j < rows; ++j) {
        float left = 0.0f;
        for (int i = 0; i < columns; ++i) {
            SSplitPiece& piece = pieces[static_cast<size_t>(j * columns + i)];
            piece.x = left;
            piece.y = top;
            piece.width = static_cast<float>(widths[i]);
            piece.height = static_cast<float>(heights[j]);
            // Measured from the middle of the sprite with y downwards: in a sprite 100 wide, a
            // cell from 20 to 50 has its centre at x = -15.
            piece.centre = Vurne::Vector3D(left + piece.width * 0.5f - w * 0.5f,
                                           top + piece.height * 0.5f - h * 0.5f, 0.0f);
            const Vurne::Vector2D plain[4] = {{left, top},
                                              {left + piece.width, top},
                                              {left, top + piece.height},
                                              {left + piece.width, top + piece.height}};
            // Same corner order as plain: top-left, top-right, bottom-left, bottom-right. Adjacent
            // cells read the same grid points, so their shifted corners coincide and no gap opens
            // between them.
            const size_t grid[4] = {at(i, j), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)};
            for (int k = 0; k < 4; ++k) {
                piece.jitter[k] = jitter[grid[k]];
                piece.corners[k] = plain[k] + piece.jitter[k];
                // Measured in the texture: the source rectangle's origin first.
                if (texture)
                    piece.uvs[k] = Vurne::Vector2D((origin.x + piece.corners[k].x) * uvScale.x,
                                                   (origin.y + piece.corners[k].y) * uvScale.y);
            }
            left += piece.width;
        }
        top += static_cast<float>(heights[j]);
    }
}

// Leaders by ratio (the rest of the pieces join them), groups grown from
// assigned neighbours, then group numbers and group centres.
void CSprite::formGroups(Vurne::CRandom& random)
{
    const int n = static_cast<int>(pieces.size());
    const int columns = splitColumns;
    // Ratio 0 makes each piece its own group, and ratio 1 joins them all into one. With 16 pieces,
    // 0.75 leaves 0.25 * 16 = 4 leaders.
    const float keep = 1.0f - std::clamp(splitRatio, 0.0f, 1.0f);  // NaN: no leaders
    const int leaders =
        std::clamp(static_cast<int>(static_cast<float>(n) * (keep >= 0.0f ? keep : 0.0f)), 0, n);
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
    shuffle(order, random);
    std::vector<char> assigned(static_cast<size_t>(n), 0);
    for (int k = 0; k < leaders; ++k) assigned[static_cast<size_t>(order[static_cast<size_t>(k)])] = 1;
    // The growth below needs at least one assigned piece to start from; without a leader the first
    // piece takes that role.
    if (leaders == 0) assigned[0] = 1;

    int left = n - std::max(leaders, 1);
    // Ends because the grid is connected and something is already assigned, so each pass joins at
    // least one piece. Pieces joined during a pass count as neighbours for those after them in the
    // same pass.
    while (left > 0) {
        for (int p = 0; p < n; ++p) {
            if (assigned[static_cast<size_t>(p)]) continue;
            const int i = p % columns;
            int near[4];
            int count = 0;
            // inside is tested before the index is used, so positions beyond the grid are never
            // read.
            auto consider = [&](bool inside, int q) {
                if (inside && assigned[static_cast<size_t>(q)]) near[count++] = q;
            };
            // The column tests stop a piece from joining across the row's end: with 5 columns,
            // piece 5 starts the second row and must not take piece 4 as its left neighbour.
            consider(i > 0, p - 1);
            consider(i < columns - 1, p + 1);
            consider(p >= columns, p - columns);
            consider(p + columns < n, p + columns);
            if (count == 0) continue;
            // A single neighbour is taken without a random draw. For now leader names that
            // neighbour, which need not be the group's root.
            pieces[static_cast<size_t>(p)].leader = near[count >= 2 ? random.GetInt(0, count - 1) : 0];
            assigned[static_cast<size_t>(p)] = 1;
            --left;
        }
    }

    for (int p = 0; p < n; ++p) {
        SSplitPiece& piece = pieces[static_cast<size_t>(p)];
        if (piece.leader != -1) continue;
        // Group numbers follow piece order, so splitGroupRoots[g] is the root of group g;
        // pushSplitAction relies on this.
        piece.group = splitGroupCount++;
        splitGroupRoots.push_back(p);
    }
    for (SSplitPiece& piece : pieces) {
        if (piece.leader == -1) continue;
        int root = piece.leader;
        // Follows the chain of neighbours to the piece with leader -1. It cannot loop, because
        // each piece joined one that was assigned before it.
        while (pieces[static_cast<size_t>(root)].leader != -1)
            root = pieces[static_cast<size_t>(root)].leader;
        piece.leader = root;
        SSplitPiece& rootPiece = pieces[static_cast<size_t>(root)];
        piece.group = rootPiece.group;
        ++rootPiece.memberCount;
        rootPiece.groupCentre += Vurne::Vector2D(piece.centre.x, piece.centre.y);
    }
    // The sums so far hold the joined pieces only; the root's own centre is added before dividing.
    // The average counts pieces equally, whatever their size.
    for (const int root : splitGroupRoots) {
        SSplitPiece& rootPiece = pieces[static_cast<size_t>(root)];
        rootPiece.groupCentre += Vurne::Vector2D(rootPiece.centre.x, rootPiece.centre.y);
        rootPiece.groupCentre *= 1.0f / static_cast<float>(rootPiece.memberCount);
    }
    // Copied to the members because pushPieceInstances reads the centre from each piece and not
    // from its root.
    for (SSplitPiece& piece : pieces) {
        if (piece.leader == -1) continue;
        const SSplitPiece& rootPiece = pieces[static_cast<size_t>(piece.leader)];
        piece.groupCentre = rootPiece.groupCentre;
        piece.memberCount = rootPiece.memberCount;
    }
}

void CSprite::pushSplitAction(const SSplitActionDesc& desc)
{
    if (splitGroupCount == 0) return;
    const bool chained = !splitActions.empty();
    SSplitAction stage;
    stage.duration = desc.duration;
    stage.motions.resize(static_cast<size_t>(splitGroupCount));
    // A stage of negative length holds every delay at 0.
    const float longest = std::max(stage.duration, 0.0f);
    const float w = static_cast<float>(sourceRect[2]);
    const float h = static_cast<float>(sourceRect[3]);
    Vurne::CRandom random;
    random.Seed(static_cast<uint32_t>(desc.seed));
    for (int g = 0; g < splitGroupCount; ++g) {
        SSplitMotion& m = stage.motions[static_cast<size_t>(g)];
        // A chained stage starts from the previous stage's motion, so settings that are not
        // enabled carry over, including the delay. Both drags are always replaced.
        if (chained) m = splitActions.back().motions[static_cast<size_t>(g)];
        m.drag = desc.drag;
        m.angularDrag = desc.angularDrag;
        const Vurne::Vector2D centre =
            pieces[static_cast<size_t>(splitGroupRoots[static_cast<size_t>(g)])].groupCentre;
        const Vurne::Vector3D gc(centre.x, centre.y, 0.0f);
        if (desc.velocity.enabled) m.velocity = desc.velocity.generate(gc, w, h, random);
        if (desc.acceleration.enabled) m.acceleration = desc.acceleration.generate(gc, w, h, random);
        if (desc.angularVelocity.enabled) m.angularVelocity = desc.angularVelocity.generate(gc, w, h, random);
        if (desc.angularAcceleration.enabled)
            m.angularAcceleration = desc.angularAcceleration.generate(gc, w, h, random);
        if (desc.delay.enabled) m.delay = desc.delay.generate(gc, w, h, random);
        // Must come before the clamp on the delay, which would let NaN through.
        keepFinite(m);
        m.delay = std::clamp(m.delay, 0.0f, longest);
    }
    for (int g = 0; g < splitGroupCount; ++g) {
        SSplitMotion& r = stage.motions[static_cast<size_t>(g)];
        // The delay fills the whole stage, so the group does not start its new motion within it.
        // This holds for all groups when the duration is zero or negative, since their delays are
        // then 0.
        const bool resting = r.delay >= stage.duration;
        if (!chained) {
            if (resting) stopMoving(r, nullptr);
            continue;
        }
        // Continue from where the stage before has brought the group when this
        // stage starts to move it.
        const SSplitAction& before = splitActions.back();
        const SSplitMotion& s = before.motions[static_cast<size_t>(g)];
        if (resting) stopMoving(r, &s);
        // How long the earlier motion has run when this one takes over. With an earlier stage of 2
        // s and delay 0.5, and a new delay of 0.3, that is 0.3 + 2 - 0.5 = 1.8 s.
        const float t = std::max(r.delay + before.duration - s.delay, 0.0f);
        r.position = s.positionAt(t);
        r.rotation = s.rotationAt(t);
        // An enabled velocity replaces the old one at the takeover; otherwise the group goes on
        // with the velocity it has reached.
        if (!desc.velocity.enabled) r.velocity = s.velocityAt(t);
        if (!desc.angularVelocity.enabled) r.angularVelocity = s.angularVelocityAt(t);
        keepFinite(r);
    }
    // Comes after the last use of the previous stage's motions, because growing the vector may
    // move them.
    splitActions.push_back(std::move(stage));
}

void CSprite::beginSplitAction(float from, float to, unsigned durationMs, int easing, int continueFlag)
{
    float total = 0.0f;
    // from and to are fractions of the length of all stages together, in seconds until scaled to
    // milliseconds. Stages of 2 s and 1 s give 3000, so 0 to 0.5 runs the clock from 0 to 1500.
    // durationMs sets how long that takes, and from above to plays backwards.
    for (const SSplitAction& stage : splitActions) total += stage.duration;
    total *= 1000.0f;
    splitTime.start(total * from, total * to, durationMs, easing);
    splitContinue = continueFlag;
    splitExtraTime = 0.0f;
    splitPoseDirty = 1;
}

void CSprite::updateSplitPoses()
{
    // Needs at least one stage. The time is turned into seconds and reduced by each finished
    // stage: with stages of 2 s and 1 s, 2500 ms lands 0.5 s into the second. The last stage is
    // never left, so its motion goes on past its duration.
    float T = (splitTime.m_scaledValue + splitExtraTime) * 0.001f;
    size_t i = 0;
    while (i + 1 < splitActions.size() && splitActions[i].duration < T) {
        T -= splitActions[i].duration;
        ++i;
    }
    const SSplitAction& stage = splitActions[i];
    for (SSplitPiece& piece : pieces) {
        const SSplitMotion* m = &stage.motions[static_cast<size_t>(piece.group)];
        float t = T - m->delay;
        // Before this stage moves the group, the one before still does.
        if (t < 0.0f && i > 0) {
            const SSplitAction& before = splitActions[i - 1];
            m = &before.motions[static_cast<size_t>(piece.group)];
            // Uses the same time base as the takeover in pushSplitAction, so the pose does not
            // jump when the delay ends. At 0.5 s into a stage with delay 0.8, after a 2 s stage
            // with delay 0.2, the earlier motion is evaluated at 2 + 0.5 - 0.2 = 2.3 s.
            t = before.duration + T - m->delay;
        }
        t = t > 0.0f ? t : 0.0f;  // NaN: at the start
        piece.posePosition = finiteOrZero(m->positionAt(t));
        piece.poseRotation = finiteOrZero(m->rotationAt(t));
    }
    dirty = 1;
}

// One quad per piece: each group turns about its centre and moves by its
// pose; corner colours are the sprite's corner colours at the piece's corners.
void CSprite::pushPieceInstances(const Vurne::Matrix4x4& cornerMatrix, const Vurne::Matrix4x4& view)
{
    using Vurne::Matrix4x4;
    const float w = static_cast<float>(sourceRect[2]);
    const float h = static_cast<float>(sourceRect[3]);
    const float hw2 = w * 0.5f;
    const float hh2 = h * 0.5f;
    const Vurne::Vector3D& cs = cameraScale;
    Vurne::Vector3D colours[4];
    for (int k = 0; k < 4; ++k) colours[k] = cornerColorTweens[k].m_scaledValue;
    for (const SSplitPiece& piece : pieces) {
        // Piece coordinates grow downwards and the quad's upwards, hence the negated y here, in
        // the translation and in the corner rows.
        const Vurne::Vector3D g(piece.groupCentre.x * cs.x, -piece.groupCentre.y * cs.y, 0.0f);
        const Vurne::Vector3D& r = piece.poseRotation;
        Matrix4x4 local = cornerMatrix;
        // The group centre is moved to the origin, turned and moved back before cornerMatrix
        // applies. A group without rotation skips these products.
        if (r.x != 0.0f || r.y != 0.0f || r.z != 0.0f)
            local = Matrix4x4::Translation(-g) * Matrix4x4::RotationZXY(-r.x, -r.y, -r.z) *
                    Matrix4x4::Translation(g) * cornerMatrix;
        const Vurne::Vector3D& p = piece.posePosition;
        // The pose's shift follows cornerMatrix, so the sprite's own transform does not turn it. x
        // and y are scaled by the camera scale, z is not.
        const Matrix4x4 matrix = local * Matrix4x4::Translation(p.x * cs.x, -p.y * cs.y, p.z) * view;
        const float xs[4] = {piece.x, piece.x + piece.width, piece.x, piece.x + piece.width};
        const float ys[4] = {piece.y, piece.y, piece.y + piece.height, piece.y + piece.height};
        Vurne::Vector4D rows[4];
        uint32_t words[4];
        for (int k = 0; k < 4; ++k) {
            // Applies the jitter that also went into the texture coordinates, so the picture is
            // cut along the shifted edges and not stretched to them.
            rows[k] = Vurne::Vector4D((xs[k] - hw2 + piece.jitter[k].x) * cs.x,
                                      (hh2 - ys[k] - piece.jitter[k].y) * cs.y, 0.0f, 1.0f);
            rows[k].Transform(matrix);
            words[k] = blendedCornerColour(colours, piece.corners[k].x / w, piece.corners[k].y / h);
        }
        if (spriteObject)
            blurHistory.pushTexturedInstance(rows, words, piece.uvs);
        else
            blurHistory.pushColorInstance(rows, words);
    }
}

// Bilinear over the corners (top-left, top-right, bottom-left,
// bottom-right) at (u, v); opaque, the alpha is set when drawing.
uint32_t CSprite::blendedCornerColour(const Vurne::Vector3D corners[4], float u, float v)
{
    // v runs down the left and right edges and u across between them, both as fractions of the
    // source rectangle.
    const Vurne::Vector3D leftEdge = corners[0] + (corners[2] - corners[0]) * v;
    const Vurne::Vector3D rightEdge = corners[1] + (corners[3] - corners[1]) * v;
    const Vurne::Vector3D c = leftEdge + (rightEdge - leftEdge) * u;
    const float channels[3] = {c.x, c.y, c.z};
    uint32_t word = 0xFF000000u;
    for (int k = 0; k < 3; ++k) {
        // Written so that NaN fails the first test and gives 0.
        const float value = channels[k] > 0.0f ? (channels[k] < 1.0f ? channels[k] : 1.0f) : 0.0f;
        // The first channel goes into the lowest byte, and fractions are cut off: (1, 0.5, 0)
        // gives 0xFF007FFF, as 0.5 * 255 becomes 127.
        word |= static_cast<uint32_t>(static_cast<uint8_t>(value * 255.0f)) << (8 * k);
    }
    return word;
}

}  // namespace Vaskel
