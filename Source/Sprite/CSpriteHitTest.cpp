// CSprite's hit tests, pixel hit mask and camera depth. They read what the
// last buildInstances left: screenMatrix (the unit quad -1..1 to target
// pixels, projection included) and the projected corners. Corner offsets and
// pieces do not move the hit area.
#include <limits>

#include "App/CApp.h"
#include "App/CTask.h"
#include "Sprite/CSprite.h"
#include "Vurne/CLine3D.h"
#include "Vurne/CPlane.h"
#include "Vurne/IMouse.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

// Texture kind whose pixels can be read.
constexpr int kReadableTexture = 2;
constexpr int kBytesPerTexel = 4;

}  // namespace

int CSprite::setPixelHit(int flag)
{
    pixelHit = texture ? flag : 0;
    return pixelHit;
}

void CSprite::buildHitMask()
{
    const int w = sourceRect[2];
    const int h = sourceRect[3];
    // An empty rectangle has no pixels to test: rectangle hits stay.
    if (w <= 0 || h <= 0 || !texture || texture->GetKind() != kReadableTexture || texture->Lock(6, 0) < 0) {
        pixelHit = 0;
        return;
    }
    const int32_t* size = texture->GetSize();
    const int tw = size[0];
    const int th = size[1];
    hitMask.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
    const uint8_t* data = texture->GetData();
    const int64_t pitch = texture->GetPitch();
    for (int i = 0; i < h; ++i) {
        const int64_t y = static_cast<int64_t>(sourceRect[1]) + i;
        if (y < 0 || y >= th) continue;
        for (int j = 0; j < w; ++j) {
            const int64_t x = static_cast<int64_t>(sourceRect[0]) + j;
            if (x < 0 || x >= tw) continue;
            hitMask[static_cast<size_t>(i) * static_cast<size_t>(w) + static_cast<size_t>(j)] =
                data[pitch * y + x * kBytesPerTexel + 3];
        }
    }
    texture->Unlock();
}

bool CSprite::hitTest(const Vurne::Vector2D& screenPoint, Vurne::Vector2D& spritePoint)
{
    // An empty sprite covers no point (its matrix has no inverse).
    if (sourceRect[2] <= 0 || sourceRect[3] <= 0) return false;
    const Vurne::Matrix4x4 inverse = screenMatrix.Inverse();
    Vurne::Vector4D a(screenPoint.x, screenPoint.y, -1.0f, 1.0f);
    Vurne::Vector4D b(screenPoint.x, screenPoint.y, 1.0f, 1.0f);
    a.TransformCoord(inverse);
    b.TransformCoord(inverse);
    Vurne::CPlane plane;
    plane.FromNormal(Vurne::Vector3D(0.0f, 0.0f, 0.0f), Vurne::Vector3D(0.0f, 0.0f, -1.0f));
    Vurne::Vector3D hit;
    if (!Vurne::Collision::Line_Plane(Vurne::CLine3D(a.XYZ(), b.XYZ()), plane, hit)) return false;
    // Written so that NaN falls outside.
    if (!(hit.x >= -1.0f && hit.x <= 1.0f && hit.y >= -1.0f && hit.y <= 1.0f)) return false;
    spritePoint = Vurne::Vector2D((hit.x + 1.0f) * 0.5f, (hit.y - 1.0f) * -0.5f);
    return true;
}

bool CSprite::isOver()
{
    if (!clickable || !visible) return false;
    Vurne::IMouse* mouse = nullptr;
    if (CTask* task = getTask())
        mouse = task->getMouse(false);
    else if (CApp* app = CApp::instance)
        mouse = app->mouse;
    if (!mouse) return false;
    const Vurne::Vector2D point(static_cast<float>(mouse->GetX()), static_cast<float>(mouse->GetY()));
    Vurne::Vector2D inside;
    if (!hitTest(point, inside)) return false;
    if (hitMask.empty() || !pixelHit) return true;
    const int w = sourceRect[2];
    const int h = sourceRect[3];
    auto clampTo = [](float value, int limit) {
        const float top = static_cast<float>(limit - 1);
        return value > 0.0f ? (value < top ? value : top) : 0.0f;
    };
    const int x = static_cast<int>(clampTo(static_cast<float>(w) * inside.x, w));
    const int y = static_cast<int>(clampTo(static_cast<float>(h) * inside.y, h));
    const size_t index = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
    return index < hitMask.size() && hitMask[index] > hitAlphaThreshold;
}

bool CSprite::isAttachedTo(Vurne::ICamera* other)
{
    return camera && camera == other;
}

float CSprite::getDepth(Vurne::ICamera* other)
{
    if (!isAttachedTo(other)) return 0.0f;
    float depth = -std::numeric_limits<float>::max();
    for (const Vurne::Vector4D& corner : projectedCorners) {
        if (corner.z > depth) depth = corner.z;
    }
    return depth;
}

}  // namespace Vaskel
