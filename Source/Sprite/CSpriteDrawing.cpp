// CSprite's geometry and drawing: the frame's matrices, the push of changed
// parameters into the sprite object, the quad instances with the afterimage
// trail, the screen corners that hit tests and depth sorting read, and the
// draw call.
//
// Spaces: script positions are target pixels from the top-left, y down; the
// world space has its origin at the target's centre, y up. A sprite's quad
// is the unit square scaled to half its size (hw, hh) about its centre.
#include <algorithm>
#include <cmath>

#include "App/CApp.h"
#include "Sprite/CSprite.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Tween/CEffectShake.h"
#include "Vurne/ICamera.h"
#include "Vurne/IMovie.h"
#include "Vurne/ISpriteObject.h"
#include "Vurne/ITexture.h"
#include "Vurne/Quaternion.h"

namespace Vaskel {

namespace {

// Near 1 this is about the gap between neighbouring floats, so the scale test is almost exact.
// Compared with a sum of squared offsets it allows a total shift of roughly 0.0003 pixels.
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kDegreesToRadians = 0.017453292f;
// The slight perspective of the alternative projection: w gains 0.001 x z.
constexpr float kCompatiblePerspective = 0.001f;

// Clip space (-1..1, y up) to target pixels (y down).
Vurne::Matrix4x4 clipToPixels(float width, float height)
{
    // Points are row vectors, so the leftmost matrix acts first: halve and flip y, shift to 0..1,
    // then stretch to pixels. For an 800 x 600 target, clip (-1, 1) becomes (0, 0) and clip (0, 0)
    // becomes (400, 300).
    return Vurne::Matrix4x4::Scaling(0.5f, -0.5f, 1.0f) * Vurne::Matrix4x4::Translation(0.5f, 0.5f, 0.0f) *
           Vurne::Matrix4x4::Scaling(width, height, 1.0f);
}

Vurne::Vector4D transformed(const Vurne::Vector4D& point, const Vurne::Matrix4x4& matrix)
{
    Vurne::Vector4D result = point;
    result.Transform(matrix);
    return result;
}

bool isWhole(float value)
{
    // fmod keeps the sign of value, hence the fabs. The remainder is measured towards zero, so 3.0
    // passes while 2.9999 leaves 0.9999 and fails.
    return std::fabs(std::fmod(value, 1.0f)) < kEpsilon;
}

// True when no piece is displaced or turned and the corners share one colour:
// the pieces then tile the sprite's own quad exactly.
bool piecesLookWhole(const CSprite& sprite)
{
    // The comparisons are exact, and a NaN channel compares unequal, which sends the sprite down
    // the piece-by-piece path.
    const Vurne::Vector3D& first = sprite.cornerColorTweens[0].m_scaledValue;
    for (int k = 1; k < 4; ++k) {
        const Vurne::Vector3D& c = sprite.cornerColorTweens[k].m_scaledValue;
        if (!(c.x == first.x && c.y == first.y && c.z == first.z)) return false;
    }
    const auto isZero = [](const Vurne::Vector3D& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; };
    return std::all_of(sprite.pieces.begin(), sprite.pieces.end(), [&](const SSplitPiece& piece) {
        return isZero(piece.posePosition) && isZero(piece.poseRotation);
    });
}

}  // namespace

Vurne::Vector2D CSprite::targetSize()
{
    IRenderTarget* target = getRenderTarget();
    if (Vurne::ITexture* targetTexture = target ? target->getTexture() : nullptr) {
        const int32_t* size = targetTexture->GetSize();
        return {static_cast<float>(size[0]), static_cast<float>(size[1])};
    }
    return screenSize();
}

Vurne::Vector3D CSprite::pivotPoint() const
{
    // Distance from the quad's centre to the pivot, y down, in camera-scaled pixels. center is a
    // fraction of the source size and pivot adds pixels: with w = 200, center.x = 0, pivot.x = 10
    // and a camera scale of 1, x is -100 + 10 = -90.
    const float w = static_cast<float>(sourceRect[2]);
    const float h = static_cast<float>(sourceRect[3]);
    return {((center.x - 0.5f) * w + pivot.x) * cameraScale.x,
            ((center.y - 0.5f) * h + pivot.y) * cameraScale.y, 0.0f};
}

int CSprite::updateWorldMatrix()
{
    using Vurne::Matrix4x4;
    // Kept so that the end of the method can mark the sprite dirty only when the matrix really
    // changed.
    const Matrix4x4 previous = worldMatrix;
    const Vurne::Vector3D c = pivotPoint();
    const Vurne::Vector3D& cs = cameraScale;
    const Vurne::Vector2D parentSize = getParentSize();
    const float W = parentSize.x;
    const float H = parentSize.y;
    const float w = static_cast<float>(sourceRect[2]);
    const float h = static_cast<float>(sourceRect[3]);

    // Scale and rotation must turn about the pivot, so it is moved to the origin first and moved
    // back after them. c is y down and the world is y up, which is why the two axes carry opposite
    // signs.
    Matrix4x4 local = Matrix4x4::Translation(-c.x, c.y, 0.0f);
    local *= Matrix4x4::Scaling(scale.m_scaledValue.x, scale.m_scaledValue.y, 1.0f);
    const Vurne::Vector3D r = rotation.m_scaledValue;
    // Both branches use the same three negated angles but compose them differently, so the order
    // matters as soon as more than one angle is nonzero.
    if (actionCompatibleMode == 1) {
        Vurne::Quaternion q;
        q.RotationAxis(-r.x, Vurne::Vector3D(1.0f, 0.0f, 0.0f));
        Vurne::Quaternion qy;
        qy.RotationAxis(-r.y, Vurne::Vector3D(0.0f, 1.0f, 0.0f));
        Vurne::Quaternion qz;
        qz.RotationAxis(-r.z, Vurne::Vector3D(0.0f, 0.0f, 1.0f));
        q.Mul(qy).Mul(qz);
        local *= Matrix4x4(q);
    } else {
        local *= Matrix4x4::RotationZXY(-r.x, -r.y, -r.z);
    }
    local *= Matrix4x4::Translation(c.x, -c.y, 0.0f);

    Vurne::Vector3D p = position.m_scaledValue;
    // Added while p is still in script space, so the shake is scaled by the camera and flipped in
    // y together with the position.
    if (shakeEffect) p += *shakeEffect->getOffset();
    if (camera) {
        // Scales the position about the middle of the parent area. With W = 800 and cs.x = 0.5,
        // p.x = 100 becomes 50 + 200 = 250, while the middle, 400, stays at 400.
        p.x = p.x * cs.x + (W - W * cs.x) * 0.5f;
        p.y = p.y * cs.y + (H - H * cs.y) * 0.5f;
        local *= Matrix4x4::Translation(p.x, -p.y, p.z);
        local *= Matrix4x4::Translation((W - w * cs.x) * -0.5f, (H - h * cs.y) * 0.5f, 0.0f);
    } else {
        local *= Matrix4x4::Translation(p.x, -p.y, p.z);
        // Moves the origin from the top-left to the centre. With W = 800, w = 200 and p.x = 0 the
        // quad's centre lands at -300, so its left edge is at -400, the left edge of the area. The
        // camera branch does the same with the scaled size.
        local *= Matrix4x4::Translation((W - w) * -0.5f, (H - h) * 0.5f, 0.0f);
    }
    localMatrix = local;

    if (CFrame* parent = getParent()) {
        worldMatrix = local * parent->getWorldMatrix();
        // Undo the parent's scale on the offset from the parent's position,
        // so a child under another camera scale stays where it is placed.
        const Matrix4x4 parentWorld = getParentWorldMatrix();
        // Elements 12 to 14 hold a matrix's translation. The ratio below is taken per axis: equal
        // scales give 1 and no shift, while own 1 against theirs 0.5 gives 2, so a P.x of 100 adds
        // another 100.
        const Vurne::Vector3D P(parentWorld[12], parentWorld[13], parentWorld[14]);
        const Vurne::Vector3D own = getScale();
        const Vurne::Vector3D theirs = parent->getScale();
        const Vurne::Vector3D s(own.x / theirs.x, own.y / theirs.y, own.z / theirs.z);
        const Vurne::Vector3D scaled(P.x * s.x, P.y * s.y, P.z * s.z);
        worldMatrix *= Matrix4x4::Translation(scaled - P);
    } else {
        worldMatrix = local;
    }
    // The flag is only raised here; buildInstances lowers it once the new matrix has reached the
    // instances.
    if (!(worldMatrix == previous)) dirty = 1;
    // Runs even when this matrix is unchanged, so children still pick up changes of their own.
    updateChildren();
    return 0;
}

namespace {

// The effect groups in push order. The first five keep their flag while
// there is no sprite object, so their values reach one made later.
struct SEffectGroup {
    // Pointer to the member flag that asks for this group to be pushed; pushEffects tests and
    // clears it.
    int CSprite::*flag;
    bool waitsForObject;
    // Whether pushEffects calls Commit on the sprite object right after the push.
    bool commits;
    void (*push)(CSprite&, Vurne::ISpriteObject&);
};

const SEffectGroup kEffectGroups[] = {
    {&CSprite::radialBlurDirty, true, true,
     [](CSprite& s, Vurne::ISpriteObject& o) { o.SetRadialBlurPower(s.radialBlurPower.m_scaledValue); }},
    {&CSprite::directionalBlurDirty, true, true,
     [](CSprite& s, Vurne::ISpriteObject& o) {
         o.SetDirectionalBlurPower(s.directionalBlurPower.m_scaledValue);
     }},
    {&CSprite::rippleDirty, true, true,
     [](CSprite& s, Vurne::ISpriteObject& o) {
         o.SetRippleFrequency(s.rippleFrequency.m_scaledValue);
         o.SetRipplePower(s.ripplePower.m_scaledValue);
         o.SetRipplePhase(s.ripplePhase);
     }},
    {&CSprite::rasterDirty, true, true,
     [](CSprite& s, Vurne::ISpriteObject& o) {
         o.SetRasterFrequency(s.rasterFrequency.m_scaledValue);
         o.SetRasterPower(s.rasterPower.m_scaledValue);
         o.SetRasterPhase(s.rasterPhase);
         o.SetRasterRotate(s.rasterRotate.m_scaledValue);
     }},
    {&CSprite::lensDirty, true, true,
     [](CSprite& s, Vurne::ISpriteObject& o) {
         o.SetLensCenter(s.lensCenter.m_scaledValue);
         o.SetLensPower(s.lensPower.m_scaledValue);
         o.SetLensRadius(s.lensRadius.m_scaledValue);
     }},
    {&CSprite::hueDirty, false, true,
     [](CSprite& s, Vurne::ISpriteObject& o) { o.SetHue(s.hue.m_scaledValue); }},
    {&CSprite::saturationDirty, false, true,
     [](CSprite& s, Vurne::ISpriteObject& o) { o.SetSaturation(s.saturation.m_scaledValue); }},
    {&CSprite::brightnessDirty, false, true,
     [](CSprite& s, Vurne::ISpriteObject& o) { o.SetBrightness(s.brightness.m_scaledValue); }},
    {&CSprite::glowDirty, false, true,
     [](CSprite& s, Vurne::ISpriteObject& o) { o.SetGlow(s.glow.m_scaledValue); }},
    {&CSprite::negaposiDirty, false, true,
     [](CSprite& s, Vurne::ISpriteObject& o) { o.SetNegaPosi(s.negaposiPower.m_scaledValue); }},
    {&CSprite::monochromeDirty, false, true,
     [](CSprite& s, Vurne::ISpriteObject& o) {
         const Vurne::Vector3D m = s.monochrome.m_scaledValue;
         o.SetMonochrome(m.x, m.y, m.z);
     }},
    {&CSprite::sepiaDirty, false, true,
     [](CSprite& s, Vurne::ISpriteObject& o) { o.SetSepia(s.sepiaPower.m_scaledValue); }},
    {&CSprite::shadingDirty, false, false,
     [](CSprite& s, Vurne::ISpriteObject& o) {
         // Limits the power to 0..1. The comparison is written so that NaN fails it and gives 0.
         const float power = s.shadingPower.m_scaledValue;
         o.SetShadingPower(power > 0.0f ? (power < 1.0f ? power : 1.0f) : 0.0f);
     }},
};

}  // namespace

void CSprite::pushEffects()
{
    // A raised flag ends in one of three ways. With a sprite object the values are pushed and the
    // flag is cleared; without one, a waiting group keeps its flag for a later call, and the other
    // groups are cleared unpushed, so a later object gets their values only if the flag is raised
    // again.
    for (const SEffectGroup& group : kEffectGroups) {
        int& flag = this->*group.flag;
        if (!flag) continue;
        if (spriteObject) {
            group.push(*this, *spriteObject);
            if (group.commits) spriteObject->Commit();
        } else if (group.waitsForObject) {
            continue;
        }
        flag = 0;
    }
}

int CSprite::prepareRender()
{
    // The steps that can raise dirty, such as the corner colours, the instance count and a changed
    // target, all come before the test that decides on buildInstances. Moved after it, their
    // change would miss this frame.
    if (!pieces.empty() && !splitActions.empty() && splitPoseDirty) updateSplitPoses();
    Vurne::IDrawObject* object = drawObject();
    if (transitionDirty) {
        if (object)
            object->SetTransition(transitionTween.m_start, transitionTween.m_end,
                                  transitionTween.m_scaledValue, transitionVague);
        // Cleared even without a draw object, so a transition set before one exists is not kept
        // for it.
        transitionDirty = 0;
    }
    // A movie refreshes its texture on each call, not only when some parameter changed.
    if (movie) {
        movie->UpdateTexture(texture);
        if (spriteObject) spriteObject->Commit();
    }
    if (colorLevelDirty) {
        if (spriteObject) {
            const Vurne::Vector3D level = colorLevel.m_scaledValue;
            spriteObject->SetColorLevel(level.x, level.y, level.z);
            spriteObject->Commit();
        }
        colorLevelDirty = 0;
    }
    pushEffects();
    pushCornerColors();
    pushColorBalance();
    pushPage();
    if (surfaceTexture && spriteObject) spriteObject->Commit();
    // One instance for each piece in the current frame and in each trail frame: 4 columns, 3 rows
    // and a trail of 2 give 4 x 3 x (2 + 1) = 36. The split poses are marked stale too, and the
    // check at the top of this method picks that up on the next call.
    if (instanceCountDirty) {
        if (object)
            object->SetInstanceCount(static_cast<uint32_t>(splitColumns) * static_cast<uint32_t>(splitRows) *
                                     (blurHistory.count + 1));
        dirty = 1;
        splitPoseDirty = 1;
        instanceCountDirty = 0;
    }
    if (CSpriteRenderTarget* target = CSpriteRenderTarget::of(getRenderTarget()))
        if (target->targetChanged) dirty = 1;
    // Copied first because buildInstances clears dirty. wasDirty then forces one more build in the
    // call after the last change.
    const int dirtyNow = dirty;
    // A camera is read afresh by each build, and the afterimage advances only inside
    // buildInstances, so both need a rebuild even while the sprite itself is still.
    if (dirty || wasDirty || camera || blurHistory.count > 0) buildInstances();
    wasDirty = dirtyNow;
    return 0;
}

void CSprite::pushCornerColors()
{
    if (!cornerColorDirty) return;
    for (int i = 0; i < 4; ++i) {
        const Vurne::Vector3D rgb = cornerColorTweens[i].m_scaledValue;
        const float channels[3] = {rgb.x, rgb.y, rgb.z};
        // Keeps the alpha byte and packs the first channel into the lowest bits. The product is
        // truncated, so (1, 0.5, 0) gives bytes 255, 127 and 0, or 0x007FFF below the alpha.
        uint32_t word = cornerColors[i] & 0xFF000000u;
        for (int k = 0; k < 3; ++k) {
            const float v = channels[k];
            const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;  // NaN gives 0
            word |= static_cast<uint32_t>(static_cast<uint8_t>(clamped * 255.0f)) << (8 * k);
        }
        cornerColors[i] = word;
    }
    cornerColorDirty = 0;
    // The colours reach the draw object only as part of the instances, so these must be rebuilt.
    dirty = 1;
}

void CSprite::pushColorBalance()
{
    if (!colorBalanceDirty) return;
    Vurne::Vector3D v = colorBalance.m_scaledValue;
    // A zero vector has no direction to normalize, so it counts as white, which is neutral.
    if (v.Length() == 0.0f) v = Vurne::Vector3D(1.0f, 1.0f, 1.0f);
    Vurne::Vector3D unit = v;
    unit.Normalize();
    Vurne::Vector3D white(1.0f, 1.0f, 1.0f);
    white.Normalize();
    // Only the proportion of the channels matters: equal ones give (1, 1, 1) at any strength. Pure
    // (1, 0, 0) has a length of 1 and white has 0.577 per channel, so the result is about (1.423,
    // 0.423, 0.423).
    const Vurne::Vector3D b = unit - white + Vurne::Vector3D(1.0f, 1.0f, 1.0f);
    if (spriteObject) {
        spriteObject->SetColorBalance(b.x, b.y, b.z, 1.0f);
        spriteObject->Commit();
    }
    colorBalanceDirty = 0;
}

void CSprite::pushPage()
{
    if (!pageDirty) return;
    if (spriteObject) {
        // The direction starts as (0, 1) and is turned by the negated angle, so an angle of 0
        // sends (0, 1) unchanged.
        Vurne::Vector4D d(0.0f, 1.0f, 0.0f, 0.0f);
        d.Transform(Vurne::Matrix4x4::RotationZ(-pageDirection.m_scaledValue));
        spriteObject->SetPageDirection(Vurne::Vector2D(d.x, d.y));
        // Sent inverted, as is the back alpha below: a pageMove of 0.25 reaches the object as
        // 0.75, and a pageBackAlpha of 0 as fully opaque.
        spriteObject->SetPageMove(1.0f - pageMove.m_scaledValue);
        spriteObject->SetPageRadius(pageRadius.m_scaledValue);
        const Vurne::Vector3D back = pageBackColor.m_scaledValue;
        spriteObject->SetPageBackColor(back.x, back.y, back.z, 1.0f - pageBackAlpha.m_scaledValue);
    }
    pageDirty = 0;
}

void CSprite::chooseFilter(float sumOfSquaredOffsets)
{
    // Uses spriteObject without a test, so the caller must have checked it. With filtering
    // switched off, only a camera turns the linear filter on.
    if (!textureFiltering) {
        spriteObject->SetLinearFilter(camera ? 1 : 0);
        return;
    }
    const Vurne::Vector2D s = scale.m_scaledValue;
    const Vurne::Vector3D r = rotation.m_scaledValue;
    // The linear filter is dropped only if the sprite is unscaled, unrotated, without a camera, at
    // a whole-number position and without corner offsets. A world x of 10.5 is enough to turn it
    // on.
    const bool pixelExact =
        std::fabs(s.x - 1.0f) < kEpsilon && std::fabs(s.y - 1.0f) < kEpsilon && std::fabs(r.x) < kEpsilon &&
        std::fabs(r.y) < kEpsilon && std::fabs(r.z) < kEpsilon && !camera && isWhole(worldMatrix[12]) &&
        isWhole(worldMatrix[13]) && isWhole(worldMatrix[14]) && sumOfSquaredOffsets <= kEpsilon;
    spriteObject->SetLinearFilter(pixelExact ? 0 : 1);
}

void CSprite::buildInstances()
{
    using Vurne::Matrix4x4;
    const uint8_t a = alphaByte();
    const Vurne::Vector2D size = targetSize();
    const float W = size.x;
    const float H = size.y;
    const float w = static_cast<float>(sourceRect[2]);
    const float h = static_cast<float>(sourceRect[3]);
    const Vurne::Vector3D& cs = cameraScale;
    const float hw = w * 0.5f * cs.x;
    const float hh = h * 0.5f * cs.y;
    const Vurne::Vector3D c = pivotPoint();

    Vurne::Vector2D offsets[4];
    // Sum of the squared corner offsets, a single number that tells whether any corner is
    // displaced. It decides on the warp, the one-quad shortcut and the filter.
    float s2 = 0.0f;
    for (int i = 0; i < 4; ++i) {
        offsets[i] = vertexOffsets[i].m_scaledValue;
        s2 += offsets[i].x * offsets[i].x + offsets[i].y * offsets[i].y;
    }
    // Replaces only the top byte, so the colours packed by pushCornerColors survive a change of
    // fade.
    for (uint32_t& colour : cornerColors) colour = (colour & 0x00FFFFFFu) | (static_cast<uint32_t>(a) << 24);

    // M grows from left to right as world, view, projection, and takes the quad's camera-scaled
    // pixels to clip space.
    Matrix4x4 M = worldMatrix;
    bool orthographicCamera = false;
    if (camera) {
        Vurne::Vector3D eye, at, up;
        camera->GetLookAt(&eye, &at, &up);
        M *= Matrix4x4::LookAt(Vurne::Vector4D(eye, 1.0f), Vurne::Vector4D(at, 1.0f),
                               Vurne::Vector4D(up, 0.0f));
        orthographicCamera = camera->IsOrthographic() != 0;
        if (orthographicCamera)
            M *= Matrix4x4::Ortho(W, H, camera->GetNear(), camera->GetFar());
        else
            M *= Matrix4x4::Perspective(camera->GetFov() * kDegreesToRadians, camera->GetNear(),
                                        camera->GetFar(), W / H);
    } else if (actionCompatibleMode == 1) {
        M *= Matrix4x4::Ortho(W, H, 0.0f, 1.0f);
        // A quad with no width or height would divide by zero here, so that axis uses 0 instead.
        const float vx = hw != 0.0f ? c.x / hw : 0.0f;
        const float vy = hh != 0.0f ? (-1.0f / hh) * c.y : 0.0f;
        const Vurne::Vector3D v = transformed(Vurne::Vector4D(vx, vy, 0.0f, 1.0f), M).XYZ();
        // The perspective is applied with v at the origin, so after the divide by w the picture
        // shrinks towards v. A point 250 deeper than v gets w = 1.25, and a distance of 100 from v
        // is drawn as 80.
        M *= Matrix4x4::Translation(-v);
        Matrix4x4 perspective;
        perspective(2, 3) = kCompatiblePerspective;
        M *= perspective;
        M *= Matrix4x4::Translation(v);
    } else {
        // Without a camera the eye sits 1000 units before the z = 0 plane, so z values from -1000
        // to 119000 fall within the depth range. The projection is orthographic, so depth does not
        // change the drawn size.
        M *= Matrix4x4::LookAt(Vurne::Vector4D(0.0f, 0.0f, -1000.0f, 1.0f),
                               Vurne::Vector4D(0.0f, 0.0f, 0.0f, 1.0f),
                               Vurne::Vector4D(0.0f, 1.0f, 0.0f, 0.0f));
        M *= Matrix4x4::Ortho(W, H, 0.0f, 120000.0f);
    }

    const uint32_t pieceCount = static_cast<uint32_t>(splitColumns) * static_cast<uint32_t>(splitRows);
    blurHistory.beginFrame(pieceCount);

    // Used as it stands when no corner is displaced, so the code relies on a default-constructed
    // matrix being the identity.
    Matrix4x4 T;
    if (s2 > kEpsilon) {
        // Corners run top-left, top-right, bottom-left, bottom-right, with the origin at the
        // top-left and y down. The colours, UVs and projected corners share this order, so a
        // change to one must be made in all.
        const Vurne::Vector2D q[4] = {{0.0f, 0.0f}, {w * cs.x, 0.0f}, {0.0f, h * cs.y}, {w * cs.x, h * cs.y}};
        Vurne::Vector2D d[4];
        for (int i = 0; i < 4; ++i) d[i] = Vurne::Vector2D(offsets[i].x * cs.x, offsets[i].y * cs.y);
        // Converts the centred, y-up quad to the space of q, warps it, and converts it back. For a
        // 200 x 100 quad, (-100, 50) is flipped to (-100, -50) and shifted to (0, 0), the first
        // point of q.
        T = Matrix4x4::Scaling(1.0f, -1.0f, 1.0f) * Matrix4x4::Translation(hw, hh, 0.0f) *
            Matrix4x4::Homographic2D(q, d) * Matrix4x4::Translation(-hw, -hh, 0.0f) *
            Matrix4x4::Scaling(1.0f, -1.0f, 1.0f);
    }
    // The warp comes first, so corners move within the sprite's own plane before it is turned or
    // projected.
    const Matrix4x4 TM = T * M;
    const Vurne::Vector4D corners[4] = {
        {-hw, hh, 0.0f, 1.0f}, {hw, hh, 0.0f, 1.0f}, {-hw, -hh, 0.0f, 1.0f}, {hw, -hh, 0.0f, 1.0f}};
    Vurne::Vector4D rows[4];
    for (int i = 0; i < 4; ++i) rows[i] = transformed(corners[i], TM);
    // Pieces that all rest where they were cut, in one colour and without
    // corner offsets, tile the sprite's own quad: one quad draws the same
    // picture without the set-up of thousands of small ones.
    if (!pieces.empty() && (spriteObject || colorObject) && !(s2 <= kEpsilon && piecesLookWhole(*this))) {
        pushPieceInstances(T, M);
    } else if (spriteObject) {
        Vurne::Vector2D uvs[4];
        if (texture) {
            // Turns source texels into texture coordinates. A UV scale of 1/256 with x0 = 64 and w
            // = 128 gives 0.25 on the left and 0.75 on the right.
            const Vurne::Vector2D uv = texture->GetUVScale();
            const float x0 = static_cast<float>(sourceRect[0]);
            const float y0 = static_cast<float>(sourceRect[1]);
            uvs[0] = {uv.x * x0, uv.y * y0};
            uvs[1] = {uv.x * (x0 + w), uv.y * y0};
            uvs[2] = {uv.x * x0, uv.y * (y0 + h)};
            uvs[3] = {uv.x * (x0 + w), uv.y * (y0 + h)};
        }
        blurHistory.pushTexturedInstance(rows, cornerColors, uvs);
    } else if (colorObject) {
        blurHistory.pushColorInstance(rows, cornerColors);
    }
    // Must follow the pushes above and precede submitHistory, which walks the draw list and the
    // stored frames.
    blurHistory.buildFrameList();

    if (spriteObject) {
        spriteObject->SetUVOffset(&uvOffset);
        chooseFilter(s2);
    }
    submitHistory();

    const Matrix4x4 S = clipToPixels(W, H);
    // Takes the unit square to target pixels. It is built from M rather than TM, so corner offsets
    // are not part of it, whereas projectedCorners below includes them.
    screenMatrix = Matrix4x4::Scaling(hw, hh, 1.0f) * M * S;
    for (int i = 0; i < 4; ++i) {
        const Vurne::Vector4D& p = rows[i];
        // S works on divided coordinates, so the divide by w comes first. On an 800-pixel-wide
        // target, x = 2 with w = 4 is clip 0.5 and pixel 600. Only an orthographic camera stores
        // the divided depth with w = 1; the other cases keep the z and w from before the divide.
        const Vurne::Vector4D e = transformed(Vurne::Vector4D(p.x / p.w, p.y / p.w, p.z / p.w, 1.0f), S);
        projectedCorners[i] =
            orthographicCamera ? Vurne::Vector4D(e.x, e.y, e.z, 1.0f) : Vurne::Vector4D(e.x, e.y, p.z, p.w);
    }
    dirty = 0;
}

void CSprite::submitHistory()
{
    Vurne::IDrawObject* object = drawObject();
    if (!object) return;
    object->BeginInstances();
    const uint32_t n = static_cast<uint32_t>(blurHistory.drawList.size());
    const size_t newest = blurHistory.frames.empty() ? 0 : blurHistory.frames.size() - 1;
    const uint32_t ownAlpha = alphaByte();
    for (uint32_t i = 0; i < n; ++i) {
        const int index = blurHistory.drawList[i];
        // Entries that do not point at a stored frame are skipped.
        if (index < 0 || static_cast<size_t>(index) >= blurHistory.frames.size()) continue;
        uint32_t alpha = ownAlpha;
        if (static_cast<size_t>(index) != newest) {
            // Older frames fade by their place i in the draw list, not by their frame index. With
            // fade 1 and a weight of 0.5 the alpha byte is 127; the newest frame keeps the
            // sprite's own alpha.
            const float value = fade.m_scaledValue * blurHistory.weightAt(i, n);
            const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
            alpha = static_cast<uint32_t>(clamped * 255.0f);
        }
        for (const SDrawInstance& instance : blurHistory.frames[static_cast<size_t>(index)]) {
            uint32_t colours[4];
            // Alpha is written into a copy, so the stored frame keeps its colours and can be
            // weighted differently in the next build.
            for (int k = 0; k < 4; ++k) colours[k] = (instance.colours[k] & 0x00FFFFFFu) | (alpha << 24);
            // Only textured instances carry UVs; without a sprite object the same corners go out
            // as plain colour.
            if (spriteObject)
                spriteObject->AddInstance(instance.rows, colours, instance.uvs);
            else
                object->AddColorInstance(instance.rows, colours);
        }
    }
    object->EndInstances();
}

int CSprite::render()
{
    Vurne::IDrawObject* object = drawObject();
    if (!object) return -1;
    // A hidden or fully faded sprite counts as success and draws nothing. The negated comparison
    // also stops a NaN fade.
    if (!visible || !(fade.m_scaledValue > 0.0f)) return 0;
    // Position and size are already in the instance corners, so the draw call adds no offset and a
    // scale of 1.
    const Vurne::Vector2D noOffset(0.0f, 0.0f);
    const float unitScale = 1.0f;
    return object->Draw(&noOffset, nullptr, &unitScale);
}

}  // namespace Vaskel
