/*
 * Turns two tweened end points into coloured hairlines for the middleware's line object. The
 * setters change the points' tweens and mark the line dirty, and update advances those tweens.
 * prepareRender then has rebuild pack the colours, project the ends and fill the line object, and
 * render draws what was last built, so a frame runs update, prepareRender, render. rebuild also
 * leaves the projected ends in screenEnds, where getDepth reads them. Nothing is drawn until
 * create has obtained a line object.
 */
#include "Scene/CLine.h"

#include <algorithm>
#include <cmath>

#include "App/CApp.h"
#include "Scene/CLinePoint.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Vurne/ICamera.h"
#include "Vurne/ILineObject.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"
#include "Vurne/Matrix4x4.h"

namespace Vaskel {

namespace {

using Vurne::Matrix4x4;
using Vurne::Vector3D;
using Vurne::Vector4D;

constexpr float kRadiansPerDegree = 0.017453292f;
// Takes a full field of view in degrees straight to its half angle in radians: 60 gives about
// 0.524, which is 30 degrees.
constexpr float kHalfDegreeInRadians = 0.008726646f;
constexpr float kPi = 3.1415927f;
constexpr int kVerticesPerWidthUnit = 8;  // 4 hairlines of 2 vertices per unit

// Clamps first, so the conversion stays within a byte, then truncates: 0.5 gives 127 and 1.0 gives
// 255.
uint8_t packChannel(float value)
{
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f);
}

// A NaN channel (a non-finite script number) packs as 0 instead of reaching
// a float-to-integer conversion it cannot survive.
uint8_t packChannelSafe(float value)
{
    return std::isnan(value) ? 0 : packChannel(value);
}

}  // namespace

CLine::CLine()
{
    points[0] = new CLinePoint(this);
    points[1] = new CLinePoint(this);
}

CLine::~CLine()
{
    // The owner pointer is cleared before the release because a point that is still referenced
    // elsewhere outlives the line and must not reach back to it.
    for (CLinePoint*& p : points) {
        if (!p) continue;
        p->owner = nullptr;
        p->release();
        p = nullptr;
    }
    if (lineObject) lineObject->Release();
    lineObject = nullptr;
    if (camera) camera->Release();
    camera = nullptr;
}

CLinePoint* CLine::point(int index) const
{
    // Null for an index other than 0 or 1; the per-point methods rely on this to ignore such an
    // index.
    return index == 0 || index == 1 ? points[static_cast<size_t>(index)] : nullptr;
}

uint32_t CLine::packedWord(const std::array<uint8_t, 4>& rgba)
{
    // Red sits in the lowest byte and alpha in the highest: opaque red {255, 0, 0, 255} becomes
    // 0xFF0000FF.
    return uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16 | uint32_t(rgba[3]) << 24;
}

int CLine::create(int& requestedThickness)
{
    // 0 becomes 1 and 15 becomes 10. The upper bound also limits the vertex count: thickness 10
    // asks for 80 vertices, enough for the 40 hairlines rebuild adds.
    thickness = requestedThickness <= 0 ? 1 : std::min(requestedThickness, kMaxThickness);
    if (lineObject) lineObject->Release();
    lineObject = nullptr;
    const CApp* app = CApp::instance;
    if (app && app->renderDevice)
        lineObject = app->renderDevice->CreateLineObject(thickness * kVerticesPerWidthUnit);
    if (!lineObject) return -1;
    // A new line object starts in its own default mode: give it the line's.
    lineObject->SetBlendMode(static_cast<uint32_t>(blendMode));
    dirty = 1;
    update();
    return 0;
}

void CLine::setColor(int index, float r, float g, float b, unsigned durationMs, int easing)
{
    // A negative index passes for both ends, while an index above 1 matches neither and starts no
    // tween.
    for (int i = 0; i < 2; ++i) {
        if (index >= 0 && index != i) continue;
        CLinePoint* p = points[static_cast<size_t>(i)];
        p->colour.start(p->colour.m_value, {r, g, b}, durationMs, easing);
    }
    dirty = 1;
}

Vector4D CLine::getColor(int index)
{
    const CLinePoint* p = point(index);
    if (!p) return {};
    const Vector3D& c = p->colour.m_scaledValue;
    return {c.x, c.y, c.z, p->fade.m_scaledValue};
}

void CLine::setBlendMode(unsigned mode)
{
    // Kept even without a line object, so that create can apply it to the one it makes.
    blendMode = static_cast<int>(mode);
    if (lineObject) lineObject->SetBlendMode(mode);
}

void CLine::setCamera(Vurne::ICamera* newCamera, float distance, float fovDegrees)
{
    // The new reference is taken before the old one is dropped, so passing the camera already
    // attached cannot destroy it in between.
    if (newCamera) newCamera->AddRef();
    if (camera) camera->Release();
    camera = newCamera;
    // The fallback of one unit per pixel stays for no camera, an orthographic one, or a distance
    // that is not positive; the negated test catches NaN as well.
    scale = {1.0f, 1.0f, 0.0f};
    cameraDistance = distance;
    if (!camera || !(distance > 0.0f) || camera->IsOrthographic()) return;
    const float fov = fovDegrees > 0.0f ? fovDegrees : camera->GetFov();
    // The visible height at that distance divided by the target's height in pixels. A fov of 90 at
    // distance 100 shows 200 units, so a target 400 pixels high gives 0.5 units per pixel. It is
    // worked out only here, so a later change of fov or target size needs another call.
    const float pixel = std::tan(fov * kHalfDegreeInRadians) * distance * 2.0f / targetSize().y;
    scale = {pixel, pixel, pixel};
}

int CLine::fade(int index, float value, unsigned durationMs, int easing)
{
    if (CLinePoint* p = point(index)) {
        p->fade.start(p->fade.m_value, value, durationMs, easing);
        dirty = 1;
    }
    return 0;
}

int CLine::move(int index, const Vurne::Vector2D& target, unsigned durationMs, int easing)
{
    moveXY(index, target.x, target.y, durationMs, easing);
    return 0;
}

void CLine::moveXY(int index, float x, float y, unsigned durationMs, int easing)
{
    if (CLinePoint* p = point(index)) {
        // The current z becomes the target z, so a depth change begun by move3D ends at the depth
        // reached so far.
        p->position.start(p->position.m_value, {x, y, p->position.m_scaledValue.z}, durationMs, easing);
        dirty = 1;
    }
}

void CLine::move3D(int index, float x, float y, float z, unsigned durationMs, int easing)
{
    if (CLinePoint* p = point(index)) {
        p->position.start(p->position.m_value, {x, y, z}, durationMs, easing);
        dirty = 1;
    }
}

void CLine::setTimeScale(float rate)
{
    timeScale = rate;
    for (CLinePoint* p : points) {
        p->fade.m_rate = rate;
        p->position.m_rate = rate;
        p->colour.m_rate = rate;
    }
}

float CLine::getFade(int index)
{
    const CLinePoint* p = point(index);
    return p ? p->fade.m_scaledValue : 0.0f;
}

Vector3D CLine::getMove(int index)
{
    const CLinePoint* p = point(index);
    return p ? p->position.m_scaledValue : Vector3D{};
}

int CLine::isFading(int index)
{
    const CLinePoint* p = point(index);
    return p ? p->fade.m_active : 0;
}

int CLine::isMoving(int index)
{
    const CLinePoint* p = point(index);
    return p ? p->position.m_active : 0;
}

float CLine::getFadeTimer(int index)
{
    const CLinePoint* p = point(index);
    return p ? p->fade.m_timer : 0.0f;
}

float CLine::getMoveTimer(int index)
{
    const CLinePoint* p = point(index);
    return p ? p->position.m_timer : 0.0f;
}

float CLine::getColorTimer(int index)
{
    const CLinePoint* p = point(index < 0 ? 0 : index);
    return p ? p->colour.m_timer : 0.0f;
}

void CLine::setFadeTimer(int index, float ms)
{
    if (CLinePoint* p = point(index)) {
        p->fade.setTimer(ms);
        dirty = 1;
    }
}

void CLine::setMoveTimer(int index, float ms)
{
    if (CLinePoint* p = point(index)) {
        p->position.setTimer(ms);
        dirty = 1;
    }
}

void CLine::setColorTimer(int index, float ms)
{
    if (CLinePoint* p = point(index)) {
        p->colour.setTimer(ms);
        dirty = 1;
    }
}

int CLine::update()
{
    for (CLinePoint* p : points) {
        // Every tween advances, whatever the others report.
        const int faded = p->fade.update();
        const int moved = p->position.update();
        const int tinted = p->colour.update();
        if (faded || moved || tinted) dirty = 1;
    }
    if (camera) dirty = 1;  // the camera may have moved
    return 0;
}

int CLine::prepareRender()
{
    // rebuild clears dirty, so the earlier value is saved first. After a single change dirty is 1
    // and the line is rebuilt; next frame dirty is 0 but wasDirty is 1, so it is rebuilt once
    // more; on the third frame both are 0 and the geometry is kept.
    const int dirtyBefore = dirty;
    if (dirty || dirty != wasDirty) rebuild();
    wasDirty = dirtyBefore;
    return 0;
}

Vurne::Vector2D CLine::targetSize()
{
    // A missing target, texture or size each falls through to the screen size.
    if (IRenderTarget* target = getRenderTarget()) {
        if (Vurne::ITexture* texture = target->getTexture()) {
            if (const int32_t* size = texture->GetSize())
                return {static_cast<float>(size[0]), static_cast<float>(size[1])};
        }
    }
    return screenSize();
}

void CLine::rebuild()
{
    for (size_t i = 0; i < 2; ++i) {
        const CLinePoint& p = *points[i];
        packedColours[i] = {packChannelSafe(p.colour.m_scaledValue.x),
                            packChannelSafe(p.colour.m_scaledValue.y),
                            packChannelSafe(p.colour.m_scaledValue.z), packChannelSafe(p.fade.m_scaledValue)};
    }
    const Vurne::Vector2D size = targetSize();
    Matrix4x4 viewProjection;
    bool orthographic = true;
    if (camera) {
        Vector3D eye, at, upVector;
        camera->GetLookAt(&eye, &at, &upVector);
        const Matrix4x4 view =
            Matrix4x4::LookAt(Vector4D(eye, 1.0f), Vector4D(at, 1.0f), Vector4D(upVector, 0.0f));
        orthographic = camera->IsOrthographic() != 0;
        viewProjection =
            view * (orthographic
                        ? Matrix4x4::Ortho(size.x, size.y, camera->GetNear(), camera->GetFar())
                        : Matrix4x4::Perspective(camera->GetFov() * kRadiansPerDegree, camera->GetNear(),
                                                 camera->GetFar(), size.x / size.y));
    } else {
        // The eye stands at z -1000 looking towards the origin, so with near 0 and far 120000 the
        // visible depths run from z -1000 to 119000.
        viewProjection =
            Matrix4x4::LookAt(Vector4D(0, 0, -1000, 1), Vector4D(0, 0, 0, 1), Vector4D(0, 1, 0, 0)) *
            Matrix4x4::Ortho(size.x, size.y, 0.0f, 120000.0f);
    }
    if (lineObject) {
        lineObject->Begin();
        const Vector3D start = points[0]->getWorldMatrix().GetPosition();
        const Vector3D end = points[1]->getWorldMatrix().GetPosition();
        // World positions for now: AddLine projects them itself, and they are turned into pixels
        // only after End.
        screenEnds[0] = Vector4D(start, 1.0f);
        screenEnds[1] = Vector4D(end, 1.0f);
        Vector3D direction = end - start;
        direction.Normalize();
        Vector3D side;
        // Perpendicular to the line within the xy plane: a line along x gets its side along y. The
        // band is spread along this vector.
        side.Cross({0.0f, 0.0f, 1.0f}, direction);
        const uint32_t startColour = packedWord(packedColours[0]);
        const uint32_t endColour = packedWord(packedColours[1]);
        if (thickness <= 1) {
            lineObject->AddLine(viewProjection, screenEnds[0], startColour, screenEnds[1], endColour);
        } else {
            const float t = static_cast<float>(thickness);
            // World size of one pixel as set by setCamera, so the thickness counts in pixels at
            // the camera distance given there.
            const float unit = scale.x;
            const Vector3D pixelCentre = Vector3D{0.5f, 0.5f, 0.0f} * unit;
            // The first hairline lies half the width to one side, and each step moves a quarter of
            // a unit across. Thickness 2 with unit 1 covers the offsets -1 to 0.75.
            Vector3D from = start - side * (t * 0.5f * unit) + pixelCentre;
            Vector3D to = end - side * (t * 0.5f * unit) + pixelCentre;
            const Vector3D step = side * (unit * 0.25f);
            // Thickness 2 gives 8 hairlines. Number 0 gets no extra length, while number 4 reaches
            // sin(pi / 2) * 1 = 1 unit beyond each end, half the band's width.
            const int hairlines = 4 * thickness;
            for (int i = 0; i < hairlines; ++i) {
                // Shorter towards both edges of the band: rounded ends.
                const float o =
                    std::sin(kPi / static_cast<float>(hairlines) * static_cast<float>(i)) * (t * 0.5f * unit);
                lineObject->AddLine(viewProjection, Vector4D(from - direction * o, 1.0f), startColour,
                                    Vector4D(to + direction * o, 1.0f), endColour);
                from += step;
                to += step;
            }
        }
        lineObject->End();
        // Applied left to right: -1..1 is halved, shifted to 0..1 and stretched to the target
        // size, with y flipped. On a 1280 by 720 target, (0, 0) lands on (640, 360) and (-1, 1) on
        // (0, 0).
        const Matrix4x4 toPixels = Matrix4x4::Scaling(0.5f, -0.5f, 1.0f) *
                                   Matrix4x4::Translation(0.5f, 0.5f, 0.0f) *
                                   Matrix4x4::Scaling(size.x, size.y, 1.0f);
        for (Vector4D& e : screenEnds) {
            e.Transform(viewProjection);
            Vector4D q(e.x / e.w, e.y / e.w, e.z / e.w, 1.0f);
            q.Transform(toPixels);
            // x and y are pixels either way. Under perspective, z and w keep their values from
            // before the divide, so getDepth then compares undivided z.
            e = orthographic ? Vector4D(q.x, q.y, q.z, 1.0f) : Vector4D(q.x, q.y, e.z, e.w);
        }
    }
    dirty = 0;
}

int CLine::render()
{
    // One end with a non-zero packed alpha is enough to draw. A fade below 1/255 packs to 0 and
    // counts as invisible.
    if (lineObject && (packedColours[0][3] != 0 || packedColours[1][3] != 0)) lineObject->Draw();
    return 0;
}

float CLine::getDepth(Vurne::ICamera* other)
{
    // The depth means something only for the camera the line was projected with; another one reads
    // 0. The larger z of the two ends comes from the last rebuild.
    if (!camera || other != camera) return 0.0f;
    return std::max(screenEnds[0].z, screenEnds[1].z);
}

}  // namespace Vaskel
