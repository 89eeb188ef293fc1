#pragma once
// CLine: a line between two points drawn in its task's ordinary draw list
// (not a 3D-scene object): a hairline, or a band of 4t hairlines t width
// units wide whose ends follow a half sine, so that it has rounded ends.
// Each end is a CLinePoint child frame with its own position, fade and
// colour tweens. The line is projected through an attached camera, else
// through a fixed orthographic view of the render target (pixels, origin
// top left, y down). The geometry is rebuilt in prepareRender when dirty,
// and once more the frame after, and drawn by the middleware's line object.
//
// Per-point operations take the index 0 (start) or 1 (end); another index
// changes nothing and reads 0, except where an operation says otherwise.
#include <array>
#include <cstdint>

#include "App/CRenderingTaskObject.h"
#include "Vurne/Vector2D.h"
#include "Vurne/Vector3D.h"
#include "Vurne/Vector4D.h"

namespace Vurne {
class ICamera;
class ILineObject;
}  // namespace Vurne

namespace Vaskel {

class CLinePoint;

class CLine : public CRenderingTaskObject {
public:
    static constexpr int kMaxThickness = 10;

    CLine();
    ~CLine() override;

    // Thickness 1..10 (0 or less: 1); replaces the line object. 0, or -1
    // when the device gives none.
    virtual int create(int& requestedThickness);
    virtual bool isCreated() const { return lineObject != nullptr; }
    virtual void rebuild();
    virtual void markDirty() { dirty = 1; }
    // Index < 0: both ends.
    virtual void setColor(int index, float r, float g, float b, unsigned durationMs, int easing);
    // (r, g, b, fade) of the end.
    virtual Vurne::Vector4D getColor(int index);
    virtual void setBlendMode(unsigned mode);
    virtual int getBlendMode() { return blendMode; }
    // Attaches a camera (null detaches). With a perspective camera and a
    // positive distance, one pixel becomes the world size of a pixel at that
    // distance (fov 0 or less: the camera's).
    virtual void setCamera(Vurne::ICamera* newCamera, float distance, float fovDegrees);
    virtual int fade(int index, float value, unsigned durationMs, int easing);
    virtual int move(int index, const Vurne::Vector2D& target, unsigned durationMs, int easing);
    virtual void moveXY(int index, float x, float y, unsigned durationMs, int easing);
    virtual void move3D(int index, float x, float y, float z, unsigned durationMs, int easing);
    virtual void setTimeScale(float rate);
    virtual float getFade(int index);
    virtual Vurne::Vector3D getMove(int index);
    virtual int isFading(int index);
    virtual int isMoving(int index);
    virtual float getFadeTimer(int index);
    virtual float getMoveTimer(int index);
    // Index < 0 reads the start; above 1 reads 0.
    virtual float getColorTimer(int index);
    virtual void setFadeTimer(int index, float ms);
    virtual void setMoveTimer(int index, float ms);
    virtual void setColorTimer(int index, float ms);

    Vurne::Vector3D getScale() override { return scale; }
    int update() override;
    int prepareRender() override;
    int render() override;
    bool isAttachedTo(Vurne::ICamera* other) override { return camera && camera == other; }
    float getDepth(Vurne::ICamera* other) override;

    // The render target's texture size, else the screen size.
    Vurne::Vector2D targetSize();

    std::array<CLinePoint*, 2> points{};
    std::array<std::array<uint8_t, 4>, 2> packedColours{};  // R, G, B, A per end
    std::array<Vurne::Vector4D, 2> screenEnds{};
    Vurne::ILineObject* lineObject = nullptr;
    int blendMode = 1;
    int dirty = 1;
    int wasDirty = 1;
    float timeScale = 1.0f;
    int thickness = 2;
    Vurne::ICamera* camera = nullptr;  // one reference
    Vurne::Vector3D scale{1.0f, 1.0f, 1.0f};
    float cameraDistance = -1.0f;

private:
    CLinePoint* point(int index) const;
    static uint32_t packedWord(const std::array<uint8_t, 4>& rgba);
};

}  // namespace Vaskel
