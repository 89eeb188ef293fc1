// CText: the per-frame advance, the reveal and the drawing. A build makes a
// quad instance per visible glyph; a glyph whose place among the drawn
// glyphs, reveal alpha and effects did not change, in a frame without a
// text-level change, hands in the instance of the previous build.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <sstream>

#include "App/CApp.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Text/CText.h"
#include "Text/TextNumbers.h"
#include "Tween/CEffectShake.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ISpriteObject.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

using Vurne::Matrix4x4;
using Vurne::Vector4D;

// Serves as the starting minimum in bounds searches, so the first finite coordinate replaces it.
constexpr float kLargest = std::numeric_limits<float>::max();
// The smallest positive normal float. flushBatch compares the batch's right and bottom edges with
// it, so an edge still at its initial 0 counts as nothing drawn.
constexpr float kSmallestNormal = 1.1754944e-38f;

// The comparisons are ordered so that NaN fails the first one and gives 0, which keeps later
// float-to-integer casts in range.
float clamp01(float value)
{
    return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

// Truncates rather than rounds: 0.5 becomes 127, and only 1.0 or more reaches 255.
uint32_t colourByte(float component)
{
    return static_cast<uint32_t>(clamp01(component) * 255.0f);
}

// Writes the red, green and blue bytes of a packed colour; alpha stays.
void writeRgb(uint32_t& packed, const Vurne::Vector3D& colour)
{
    // Red sits in the lowest byte, then green, then blue. Colour (1, 0.5, 0) over a packed
    // 0xFF000000 gives 0xFF007FFF.
    packed = (packed & 0xFF000000u) | colourByte(colour.x) | (colourByte(colour.y) << 8) |
             (colourByte(colour.z) << 16);
}

// Transforms a copy, because Transform works in place and the callers still need the source corner
// for later builds.
Vector4D transformed(const Vector4D& point, const Matrix4x4& matrix)
{
    Vector4D result = point;
    result.Transform(matrix);
    return result;
}

// Clip space (y up) to target pixels (y down).
Matrix4x4 clipToPixels(float width, float height)
{
    // Halves and flips, shifts to the range 0 to 1, then scales to the target. Clip (-1, 1)
    // becomes pixel (0, 0), and (1, -1) becomes (width, height). The factors apply from left to
    // right, as in the other matrix products here.
    return Matrix4x4::Scaling(0.5f, -0.5f, 1.0f) * Matrix4x4::Translation(0.5f, 0.5f, 0.0f) *
           Matrix4x4::Scaling(width, height, 1.0f);
}

// The batch block the render pass lends: minX, minY, maxX, maxY, then the
// shadow surface still to be cleared (see beginBatch).
constexpr size_t kBatchBoundsBytes = 4 * sizeof(float);
// The pointer's bytes follow directly after the four floats, at offset 16 with 4-byte floats.
constexpr size_t kBatchBytes = kBatchBoundsBytes + sizeof(Vurne::ITexture*);

// Grows the block on first use and then leaves its size alone, so a pointer taken earlier stays
// valid across the later setPendingClear and takePendingClear calls on the same block. Anything
// that resizes the block elsewhere invalidates it.
float* batchBounds(BatchBuffer& batch)
{
    if (batch.size() < kBatchBytes) batch.resize(kBatchBytes);
    return reinterpret_cast<float*>(batch.data());
}

// Passing null means that no clear is owed. The pointer is stored as plain bytes, without any
// reference being taken here.
void setPendingClear(BatchBuffer& batch, Vurne::ITexture* texture)
{
    batchBounds(batch);
    std::memcpy(batch.data() + kBatchBoundsBytes, &texture, sizeof(texture));
}

// Reads the owed surface and erases it in one step, so of all the texts in a batch only the first
// that really draws gets a non-null result and clears the surface.
Vurne::ITexture* takePendingClear(BatchBuffer& batch)
{
    batchBounds(batch);
    Vurne::ITexture* texture = nullptr;
    std::memcpy(&texture, batch.data() + kBatchBoundsBytes, sizeof(texture));
    setPendingClear(batch, nullptr);
    return texture;
}

// Turns the unscaled fade value into 0 to 255 and serves as the visibility test of render and
// addToBatch. A fade of 0.003 gives 0.765, which truncates to 0 and counts as hidden; NaN gives 0
// as well.
int fadeByte(const CTweenValue1D& fade)
{
    const float value = fade.m_value * 255.0f;
    if (!(value > 0.0f)) return 0;
    return value >= 255.0f ? 255 : static_cast<int>(value);
}

}  // namespace

// Advances the tweens by one frame and records what changed in dirty flags; no matrix, instance or
// sprite is touched here. prepareRender later turns the flags into colours and transition values,
// and buildInstances consumes the layout flags, so update has to run before them for a change to
// show in the same frame.
int CText::update()
{
    const int moved = moveTween.update();
    const int32_t x = saturatingTruncate(moveTween.m_scaledValue.x);
    const int32_t y = saturatingTruncate(moveTween.m_scaledValue.y);
    // The whole-pixel comparison also catches a position that was written straight into the tween,
    // as moveToPathPoint does, without the tween itself reporting movement.
    if (moved != 0 || x != lastPosition[0] || y != lastPosition[1]) {
        layoutDirty = 1;
        lastPosition[0] = x;
        lastPosition[1] = y;
    }
    if (fadeTween.update() != 0) layoutDirty = 1;
    if (scaleTween.update() != 0) layoutDirty = 1;
    if (rotateTween.update() != 0) layoutDirty = 1;
    // The paths write over the move tween's result, so they must come after moveTween.update().
    // The spline comes last, and its point stands if both paths moved in this frame.
    if (bezier.update() != 0) {
        moveTween.m_value = Vurne::Vector2D(bezier.m_point.x, bezier.m_point.y);
        moveTween.m_scaledValue = moveTween.m_value * moveTween.m_scale;
        layoutDirty = 1;
    }
    if (spline.update() != 0) {
        moveTween.m_value = Vurne::Vector2D(spline.m_value.x, spline.m_value.y);
        moveTween.m_scaledValue = moveTween.m_value * moveTween.m_scale;
        layoutDirty = 1;
    }
    // No dirty flag is needed for the reveal: buildInstances compares each glyph's new reveal
    // alpha with its previous one and rebuilds just the glyphs that differ.
    if (typingRunning != 0) typingTween.update();
    if (shake && shake->isActive() != 0) {
        shake->update();
        layoutDirty = 1;
    }
    if (transitionTween.update() != 0) transitionDirty = 1;

    // Runs one glyph's effects. The On flags keep glyphs that no effect ever touched from updating
    // their tweens, and a raised dirty flag makes the build recompute this glyph's matrix and
    // instance.
    auto advance = [](STextGlyph& glyph) {
        if (glyph.moveOn != 0 && glyph.moveTween.update() != 0) glyph.dirty = 1;
        if (glyph.fadeOn != 0 && glyph.fadeTween.update() != 0) glyph.dirty = 1;
        if (glyph.scaleOn != 0 && glyph.scaleTween.update() != 0) glyph.dirty = 1;
        if (glyph.rotateOn != 0 && glyph.rotateTween.update() != 0) glyph.dirty = 1;
        if (glyph.shake) {
            // A finished shake is dropped on the update after its last step. The glyph is still
            // marked dirty below, so that its matrix is rebuilt once without the shake offset.
            if (glyph.shake->isActive() == 0) {
                glyph.shake->release();
                glyph.shake = nullptr;
            } else {
                glyph.shake->update();
            }
            glyph.dirty = 1;
        }
        if (glyph.colorOn != 0) {
            for (int corner = 0; corner < 4; ++corner) {
                // Corners whose tween did not move keep their packed colour. A colour set with no
                // duration therefore has to be written by setGlyphColor itself.
                if (glyph.colorTweens[corner].update() == 0) continue;
                writeRgb(glyph.colors[corner], glyph.colorTweens[corner].m_scaledValue);
                glyph.dirty = 1;
            }
        }
    };
    for (STextGlyph* glyph : bodyGlyphs) advance(*glyph);
    for (STextGlyph* glyph : rubyGlyphs) advance(*glyph);

    // These tweens only raise flags; prepareRender writes the packed colours, once per frame for
    // all four corners.
    for (int corner = 0; corner < 4; ++corner) {
        if (fontColorTweens[corner].update() != 0) fontColorDirty = 1;
        if (shadowColorTweens[corner].update() != 0) shadowColorDirty = 1;
    }
    return 0;
}

// Builds the text's matrix from its tweens and its parent, and raises layoutDirty if the result
// differs from the last one. That comparison is how a moved or scaled parent forces the glyphs to
// be rebuilt, although none of the text's own tweens ran.
int CText::updateWorldMatrix()
{
    const Matrix4x4 previous = worldMatrix;
    // The turning point is measured from the middle of the field: with center 0 and a field 200
    // wide, px is -100, the left edge, before the pivot is added.
    const float px = (center[0] - 0.5f) * static_cast<float>(fieldWidth) + pivot.x;
    const float py = (center[1] - 0.5f) * static_cast<float>(fieldHeight) + pivot.y;
    Vurne::Vector3D offset(moveTween.m_scaledValue.x, moveTween.m_scaledValue.y, 0.0f);
    if (shake) offset += *shake->getOffset();
    const Vurne::Vector2D S = scaleTween.m_scaledValue;
    const Vurne::Vector3D R = rotateTween.m_scaledValue;
    const Vurne::Vector2D parentSize = getParentSize();

    // The order matters: the turning point goes to the origin, scale and rotation act there, and
    // it goes back before the offset is added. Text coordinates have y down and the world has y
    // up, hence the opposite signs on y and the negated angles.
    Matrix4x4 local = Matrix4x4::Identity();
    local *= Matrix4x4::Translation(-px, py, 0.0f);
    local *= Matrix4x4::Scaling(S.x, S.y, 1.0f);
    local *= Matrix4x4::RotationZXY(-R.x, -R.y, -R.z);
    local *= Matrix4x4::Translation(px, -py, 0.0f);
    local *= Matrix4x4::Translation(offset.x, -offset.y, offset.z);
    // Places the field's top left corner on the parent's. With a parent 800 wide and a field 200
    // wide the shift is -300, which puts the left edge at -300 - 100 = -400, the parent's left
    // edge.
    local *= Matrix4x4::Translation((parentSize.x - static_cast<float>(fieldWidth)) * -0.5f,
                                    (parentSize.y - static_cast<float>(fieldHeight)) * 0.5f, 0.0f);
    localMatrix = local;

    if (CFrame* parent = getParent()) {
        worldMatrix = local * parent->getWorldMatrix();
        // Elements 12 to 14 hold the translation. It is stretched by the ratio of the text's scale
        // to the parent's, and the difference is added: with q.x 10 and a ratio of 2 the text
        // moves 10 further. Equal scales add nothing.
        const Matrix4x4 parentWorld = getParentWorldMatrix();
        const Vurne::Vector3D q(parentWorld[12], parentWorld[13], parentWorld[14]);
        const Vurne::Vector3D own = getScale();
        const Vurne::Vector3D theirs = parent->getScale();
        const Vurne::Vector3D s(own.x / theirs.x, own.y / theirs.y, own.z / theirs.z);
        worldMatrix *= Matrix4x4::Translation(Vurne::Vector3D(q.x * s.x, q.y * s.y, q.z * s.z) - q);
    } else {
        worldMatrix = local;
    }
    // Compared after the parent part, so that changes from either side count.
    if (!(worldMatrix == previous)) layoutDirty = 1;
    updateChildren();
    return 0;
}

// Settles everything the build depends on, then builds. The matrix, colour and blur steps may each
// raise a layout or instance flag, and buildInstances clears those flags at its end, so these
// steps must stay ahead of it.
int CText::prepareRender()
{
    // The task's frame tree places the texts it holds before drawing; a text
    // that no frame holds (one never linked) is placed here, at the same
    // point of the frame, so that its tweens, shake and paths still move it.
    if (!getParent()) updateWorldMatrix();
    // The packed font colours are baked into the instances, so a change needs a full rebuild and
    // not just the new colour values.
    if (fontColorDirty != 0) {
        for (int corner = 0; corner < 4; ++corner)
            writeRgb(fontColor[corner], fontColorTweens[corner].m_scaledValue);
        fontColorDirty = 0;
        instancesDirty = 1;
    }
    if (shadowColorDirty != 0) {
        for (int corner = 0; corner < 4; ++corner)
            writeRgb(shadowColor[corner], shadowColorTweens[corner].m_scaledValue);
        shadowColorDirty = 0;
        instancesDirty = 1;
    }
    // The transition is a sprite setting and not part of the instances, so it raises no rebuild
    // flag.
    if (transitionDirty != 0) {
        const CTweenValue1D& t = transitionTween;
        if (bodySprite) bodySprite->SetTransition(t.m_start, t.m_end, t.m_scaledValue, transitionVague);
        if (rubySprite) rubySprite->SetTransition(t.m_start, t.m_end, t.m_scaledValue, transitionVague);
        transitionDirty = 0;
    }
    // The number of remembered frames changed, so the sprites need their new capacity before the
    // build adds instances to them.
    if (blurDirty != 0) {
        setInstanceCapacity();
        layoutDirty = 1;
        blurDirty = 0;
    }
    buildInstances();
    return 0;
}

// Reserves room for the newest frame plus the remembered ones: 20 glyphs with a history of 3 need
// 80 instances. A negative glyph count is treated as 0, which keeps the unsigned cast from
// wrapping.
void CText::setInstanceCapacity()
{
    const auto capacity = [](int32_t glyphCount, const SBlurHistory& history) {
        return static_cast<uint32_t>(std::max(glyphCount, 0)) * (history.count + 1u);
    };
    if (bodySprite) bodySprite->SetInstanceCount(capacity(bodyGlyphCount, blur[0]));
    if (rubySprite) rubySprite->SetInstanceCount(capacity(rubyGlyphCount, blur[1]));
}

// Gives the size of the render target's texture or, without one, of the application's screen.
// Without an application both sizes are 0.
void CText::targetSize(float& width, float& height)
{
    IRenderTarget* target = getRenderTarget();
    Vurne::ITexture* texture = target ? target->getTexture() : nullptr;
    if (texture) {
        width = static_cast<float>(texture->GetSize()[0]);
        height = static_cast<float>(texture->GetSize()[1]);
        return;
    }
    CApp* app = CApp::instance;
    width = app ? static_cast<float>(app->screenWidth) : 0.0f;
    height = app ? static_cast<float>(app->screenHeight) : 0.0f;
}

// Walks the glyphs once and, for each visible one, either hands in last build's instance or makes
// a new one, then submits the blur histories and updates the text's bounds. Body and ruby glyphs
// share one running index but go to separate histories.
void CText::buildInstances()
{
    if (shadowSprite) shadowSprite->SetLinearFilter(linearFilter);
    if (bodySprite) bodySprite->SetLinearFilter(linearFilter);
    if (rubySprite) rubySprite->SetLinearFilter(linearFilter);

    float tw = 0.0f;
    float th = 0.0f;
    targetSize(tw, th);
    blur[0].beginFrame(static_cast<uint32_t>(std::max(bodyGlyphCount, 0)));
    blur[1].beginFrame(static_cast<uint32_t>(std::max(rubyGlyphCount, 0)));
    glyphRectCount = 0;
    const float halfW = static_cast<float>(fieldWidth) * 0.5f;
    const float halfH = static_cast<float>(fieldHeight) * 0.5f;

    // Despite its name this product also contains the world matrix. Any change to it therefore
    // affects every glyph, which is why updateWorldMatrix raises layoutDirty.
    const Matrix4x4 VP =
        worldMatrix *
        Matrix4x4::LookAt(Vector4D(0.0f, 0.0f, -1000.0f, 1.0f), Vector4D(0.0f, 0.0f, 0.0f, 1.0f),
                          Vector4D(0.0f, 1.0f, 0.0f, 0.0f)) *
        Matrix4x4::Ortho(tw, th, 0.0f, 120000.0f);
    // lastBuildDirty forces one more full build after the last text-level change.
    const bool rebuildAll = layoutDirty != 0 || lastBuildDirty != 0 || instancesDirty != 0;

    // Maps the range 0 to end onto threshold to end. With end 1000 and threshold 200, a progress
    // of 500 becomes 800 * 500 / 1000 + 200 = 600. An end of 0 would divide by zero and takes the
    // threshold directly.
    float progress = typingTween.m_scaledValue;
    if (typingThreshold >= 0) {
        const float end = typingTween.m_end;
        const float threshold = static_cast<float>(typingThreshold);
        // The threshold is reached at once, the end at the end.
        progress = end != 0.0f ? (end - threshold) * progress / end + threshold : threshold;
    }
    const Vurne::Vector2D uvScale = atlas ? atlas->GetUVScale() : Vurne::Vector2D(0.0f, 0.0f);

    int32_t k = 0;
    for (STextGlyph& glyph : glyphs) {
        // typingOffset staggers the glyphs along the shared progress; the result is a reveal level
        // capped at 255.
        const float h = typingDone != 0 ? 255.0f : std::min(glyph.typingOffset + progress, 255.0f);
        SBlurHistory& history = blur[glyph.isRuby != 0 ? 1 : 0];
        const bool sameAlpha =
            (saturatingTruncate(glyph.typingAlpha) & 0xFF) == (saturatingTruncate(h) & 0xFF);
        // Reuse demands the same index as last time, because the glyph's rectangle is not written
        // again: glyphRects at slot k must still hold this glyph's own rectangle. If an earlier
        // glyph appears or disappears, all later indices shift and those glyphs are rebuilt.
        if (glyph.drawIndex == k && !rebuildAll && sameAlpha && glyph.dirty == 0) {
            history.pushInstance(glyph.instance);
            glyphRectCount += 1;
            k += 1;
            continue;
        }
        glyph.typingAlpha = h;
        float a = 0.0f;
        // Without a threshold the glyph fades in with its level; with one it switches from hidden
        // to full once the level reaches the threshold.
        if (typingThreshold < 0)
            a = clamp01(h / 255.0f);
        else
            a = h >= static_cast<float>(typingThreshold) ? 1.0f : 0.0f;
        const float alpha = clamp01(glyph.fadeTween.m_scaledValue * a);
        // A hidden glyph takes no index. Its dirty flag is left standing, so effects that ran
        // meanwhile reach its matrix when it becomes visible, and the index -1 rules out reuse
        // until then.
        if (alpha <= 0.0f) {
            glyph.drawIndex = -1;
            continue;
        }

        // The matrix depends on the glyph's own effects alone, so a glyph rebuilt just for its
        // alpha or index keeps it.
        if (glyph.dirty != 0 || rebuildAll) {
            const Vurne::Vector2D p = glyph.pivot;
            Vurne::Vector3D O(glyph.moveTween.m_scaledValue.x, glyph.moveTween.m_scaledValue.y, 0.0f);
            if (glyph.shake) O += *glyph.shake->getOffset();
            const Vurne::Vector2D S = glyph.scaleTween.m_scaledValue;
            const Vurne::Vector3D R = glyph.rotateTween.m_scaledValue;
            // Scales and rotates about the glyph's pivot. The way back and the move offset are
            // then added directly to the translation elements, with y negated.
            glyph.matrix = Matrix4x4::Translation(-p.x, p.y, 0.0f) * Matrix4x4::Scaling(S.x, S.y, 1.0f) *
                           Matrix4x4::RotationZXY(-R.x, -R.y, -R.z);
            glyph.matrix[12] += p.x + O.x;
            glyph.matrix[13] += -(p.y + O.y);
            glyph.matrix[14] += O.z;
        }
        const Matrix4x4 M = glyph.matrix * VP;
        SDrawInstance& instance = glyph.instance;
        // The glyph's alpha replaces the alpha byte of the font or glyph colour. The text's own
        // fade is left out here and comes in with submitHistories.
        const uint32_t alphaBits = static_cast<uint32_t>(alpha * 255.0f) << 24;
        for (int corner = 0; corner < 4; ++corner) {
            instance.rows[corner] = transformed(glyph.corners[corner], M);
            const uint32_t colour = glyph.colorOn != 0 ? glyph.colors[corner] : fontColor[corner];
            instance.colours[corner] = (colour & 0x00FFFFFFu) | alphaBits;
        }
        // Atlas pixels become texture coordinates. The corners run top left, top right, bottom
        // left, bottom right, in step with the rows.
        const float u0 = static_cast<float>(glyph.atlasX) * uvScale.x;
        const float v0 = static_cast<float>(glyph.atlasY) * uvScale.y;
        const float u1 = static_cast<float>(glyph.atlasX + glyph.atlasWidth) * uvScale.x;
        const float v1 = static_cast<float>(glyph.atlasY + glyph.atlasHeight) * uvScale.y;
        instance.uvs[0] = {u0, v0};
        instance.uvs[1] = {u1, v0};
        instance.uvs[2] = {u0, v1};
        instance.uvs[3] = {u1, v1};
        history.pushInstance(instance);

        // Projects the corners to target pixels with y down. The maxima start at 0, so a right or
        // bottom edge is never recorded below 0.
        float minX = kLargest, minY = kLargest, maxX = 0.0f, maxY = 0.0f;
        for (const Vector4D& row : instance.rows) {
            const float x = (row.x / row.w * 0.5f + 0.5f) * tw;
            const float y = (-(row.y / row.w) * 0.5f + 0.5f) * th;
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
        const Vector4D rect(minX, minY, maxX - minX, maxY - minY);
        // Overwrites slots left from the last build and grows the list if it is too short; the
        // surplus is cut off after the loop.
        if (static_cast<size_t>(glyphRectCount) < glyphRects.size())
            glyphRects[static_cast<size_t>(glyphRectCount)] = rect;
        else
            glyphRects.push_back(rect);
        glyphRectCount += 1;
        glyph.drawIndex = k;
        k += 1;
        glyph.dirty = 0;
    }

    // Both frame lists must be complete before they are submitted, since submitHistories reads
    // drawList.
    blur[0].buildFrameList();
    blur[1].buildFrameList();
    submitHistories();

    glyphRects.resize(static_cast<size_t>(glyphRectCount));
    // The minima need a pass of their own, because the widths are measured from them. Rectangles
    // at x 10 with width 20 and x 40 with width 15 give left 10 and width 45. Without glyphs the
    // starting values are replaced by zeros.
    float bounds[4] = {kLargest, kLargest, 0.0f, 0.0f};
    for (const Vector4D& rect : glyphRects) {
        bounds[0] = std::min(bounds[0], rect.x);
        bounds[1] = std::min(bounds[1], rect.y);
    }
    for (const Vector4D& rect : glyphRects) {
        bounds[2] = std::max(bounds[2], rect.x + rect.z - bounds[0]);
        bounds[3] = std::max(bounds[3], rect.y + rect.w - bounds[1]);
    }
    if (glyphRects.empty() || bounds[2] < 0.0f || bounds[3] < 0.0f) std::fill(bounds, bounds + 4, 0.0f);
    std::copy(bounds, bounds + 4, drawnBounds);

    lastBuildDirty = layoutDirty != 0 || instancesDirty != 0 ? 1 : 0;
    // Set after the glyphs were built, so the final progress is drawn once before the next build
    // takes 255 for all glyphs.
    if (typingDone != 0 || typingTween.m_active == 0) typingDone = 1;
    instancesDirty = layoutDirty = 0;

    const Matrix4x4 pixels = clipToPixels(tw, th);
    // Takes the square from -1 to 1 to the field's place in target pixels.
    fieldMatrix = Matrix4x4::Scaling(halfW, halfH, 1.0f) * VP * pixels;
    const Vector4D fieldCorner[4] = {{-halfW, halfH, 0.0f, 1.0f},
                                     {halfW, halfH, 0.0f, 1.0f},
                                     {-halfW, -halfH, 0.0f, 1.0f},
                                     {halfW, -halfH, 0.0f, 1.0f}};
    for (int corner = 0; corner < 4; ++corner) {
        // Divides by w before the pixel matrix, so the stored corners are plain pixel positions
        // with w 1.
        const Vector4D clip = transformed(fieldCorner[corner], VP);
        const Vector4D divided(clip.x / clip.w, clip.y / clip.w, clip.z / clip.w, 1.0f);
        fieldCorners[corner] = transformed(divided, pixels);
    }
}

// Fills both sprites anew from the histories, reused glyphs included, since the instance lists
// start over with each build.
void CText::submitHistories()
{
    if (bodySprite) bodySprite->BeginInstances();
    if (rubySprite) rubySprite->BeginInstances();
    const float m = clamp01(fadeTween.m_scaledValue * fadeTween.m_scale);
    Vurne::ISpriteObject* targets[2] = {bodySprite, rubySprite};
    for (int b = 0; b < 2; ++b) {
        SBlurHistory& history = blur[b];
        Vurne::ISpriteObject* sprite = targets[b];
        if (!sprite) continue;
        const uint32_t c = static_cast<uint32_t>(history.drawList.size());
        const size_t newest = history.frames.empty() ? 0 : history.frames.size() - 1;
        for (uint32_t i = 0; i < c; ++i) {
            const int index = history.drawList[i];
            if (index < 0 || static_cast<size_t>(index) >= history.frames.size()) continue;
            // Older frames take the history's weight; the weight of the first
            // listed frame comes out below 0 without the order flag, which
            // hides it.
            const float factor =
                static_cast<size_t>(index) == newest ? m : clamp01(m * history.weightAt(i, c));
            for (const SDrawInstance& instance : history.frames[static_cast<size_t>(index)]) {
                // The faded colours go into a local copy. The stored frames must keep their full
                // alpha, because later builds submit them again with other weights: a byte of 200
                // at factor 0.5 is submitted as 100 and stays 200 in the history.
                uint32_t colours[4];
                for (int corner = 0; corner < 4; ++corner) {
                    const float alpha = static_cast<float>(instance.colours[corner] >> 24) * factor;
                    colours[corner] =
                        (instance.colours[corner] & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha) << 24);
                }
                sprite->AddInstance(instance.rows, colours, instance.uvs);
            }
        }
    }
    if (bodySprite) bodySprite->EndInstances();
    if (rubySprite) rubySprite->EndInstances();
}

// redraw runs before the visibility test, so a faded-out text still goes through it.
int CText::render()
{
    redraw();
    if (fadeByte(fadeTween) <= 0) return 0;
    const Vurne::Vector2D origin(0.0f, 0.0f);
    const float scale = 1.0f;
    if (bodySprite) bodySprite->Draw(&origin, nullptr, &scale);
    if (rubySprite) rubySprite->Draw(&origin, nullptr, &scale);
    return 0;
}

// Starts a shadow batch with inverted bounds, so the first text's rectangle replaces them. The
// batch calls run in the order beginBatch, addToBatch for the texts, flushBatch.
int CText::beginBatch(BatchBuffer& batch)
{
    if (shadowType == 0) return 0;
    float* bounds = batchBounds(batch);
    bounds[0] = bounds[1] = kLargest;
    bounds[2] = bounds[3] = 0.0f;
    // The shadow surface is cleared when the first text of the batch draws
    // into it: a batch of hidden texts (a title's fading in) then costs no
    // pass over the surface, and leaves nothing drawn from it.
    setPendingClear(batch, shadowTexture);
    return 0;
}

// Draws this text's shadow copies into the shadow surface and widens the batch bounds. The early
// returns come before takePendingClear, so a hidden text leaves the clear owed to the next one.
int CText::addToBatch(BatchBuffer& batch)
{
    if (shadowType == 0) return 0;
    redraw();
    if (fadeByte(fadeTween) <= 0) return 0;
    CApp* app = CApp::instance;
    Vurne::IRenderDevice* device = app ? app->renderDevice : nullptr;
    if (!device || !shadowTexture) return 0;
    if (Vurne::ITexture* surface = takePendingClear(batch)) {
        const uint32_t transparentWhite = 0x00FFFFFFu;
        device->ClearTexture(surface, &transparentWhite);
    }
    // The previous target is kept and put back at the end, so the drawing that follows does not
    // land in the shadow surface.
    Vurne::ITexture* previous = device->GetRenderTarget(0);
    device->SetRenderTarget(shadowTexture);
    // The copies are drawn in white with just the weight as alpha; the shadow colour is applied
    // once, by the quad in flushBatch.
    const float rubyColour[4] = {1.0f, 1.0f, 1.0f, rubyShadowWeight};
    const float bodyColour[4] = {1.0f, 1.0f, 1.0f, shadowWeight};
    if (rubySprite) {
        for (const Vurne::Vector2D& offset : rubyShadowOffsets)
            rubySprite->Draw(&offset, rubyColour, &shadowScale);
    }
    if (bodySprite) {
        for (const Vurne::Vector2D& offset : shadowOffsets)
            bodySprite->Draw(&offset, bodyColour, &shadowScale);
    }
    float* bounds = batchBounds(batch);
    bounds[0] = std::min(bounds[0], drawnBounds[0]);
    bounds[1] = std::min(bounds[1], drawnBounds[1]);
    // drawnBounds holds position and size while the batch holds edges, hence the additions.
    bounds[2] = std::max(bounds[2], drawnBounds[0] + drawnBounds[2]);
    bounds[3] = std::max(bounds[3], drawnBounds[1] + drawnBounds[3]);
    device->SetRenderTarget(previous);
    return 0;
}

// Draws the collected shadows to the current target in one go, using this text's colour and
// shading for the whole batch, and then resets the bounds to 0.
int CText::flushBatch(BatchBuffer& batch)
{
    if (shadowType == 0) return 0;
    float* bounds = batchBounds(batch);
    // Written as a negated test so that NaN edges also end here.
    if (!(bounds[2] >= kSmallestNormal && bounds[3] >= kSmallestNormal) || !shadowSprite) {
        std::fill(bounds, bounds + 4, 0.0f);
        return 0;
    }
    // The quad covers the target from -1 to 1 and takes the first corner's shadow colour for all
    // four corners. It is kept between flushes until the flag is raised.
    if (shadowParamsDirty != 0) {
        const uint32_t alpha = static_cast<uint32_t>(clamp01(shadowAlpha) * 255.0f);
        const uint32_t colour = (shadowColor[0] & 0x00FFFFFFu) | (alpha << 24);
        const uint32_t colours[4] = {colour, colour, colour, colour};
        const Vector4D corners[4] = {{-1.0f, 1.0f, 0.0f, 1.0f},
                                     {1.0f, 1.0f, 0.0f, 1.0f},
                                     {-1.0f, -1.0f, 0.0f, 1.0f},
                                     {1.0f, -1.0f, 0.0f, 1.0f}};
        const Vurne::Vector2D uvs[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
        shadowSprite->BeginInstances();
        shadowSprite->AddQuad(Matrix4x4::Identity(), corners, colours, uvs);
        shadowSprite->EndInstances();
        shadowSprite->SetShadingParameter(shadingLevel, shadingDensity);
        shadowSprite->SetShadingPower(shadingPower);
        shadowParamsDirty = 0;
    }
    // Leaves a margin of 8 pixels on each side: edges 100 and 300 give a start of 92 and a width
    // of 216.
    const float rect[4] = {bounds[0] - 8.0f, bounds[1] - 8.0f, bounds[2] - bounds[0] + 16.0f,
                           bounds[3] - bounds[1] + 16.0f};
    shadowSprite->SetDrawRect(rect);
    shadowSprite->SetShadingParameter(shadingLevel, shadingDensity);
    shadowSprite->SetShadingPower(shadingPower);
    shadowSprite->Commit();
    const Vurne::Vector2D origin(0.0f, 0.0f);
    const float scale = 1.0f;
    shadowSprite->Draw(&origin, nullptr, &scale);
    std::fill(bounds, bounds + 4, 0.0f);
    return 0;
}

// Collects values that flushBatch draws a whole batch with, so texts that differ in them get
// different keys.
std::string CText::getBatchKey()
{
    std::ostringstream key;
    // Hex applies to everything written after it, so the colour must stay last for the other
    // values to remain decimal. It is padded to eight digits, for example 00FF8040.
    key << "CText:" << shadingPower << "_" << shadingLevel << "_" << shadingDensity << "_" << blendMode << "_"
        << std::uppercase << std::hex << std::setw(8) << std::setfill('0') << shadowColor[0];
    return key.str();
}

}  // namespace Vaskel
