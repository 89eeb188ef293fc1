#pragma once
// SQCamera: the script class "SQCamera", the script's 3D camera. It owns one
// middleware camera and drives it from its own model: a perspective or
// orthographic projection; a position and a rotation (degrees) that tween,
// follow a Bezier path or play keyed timelines; a fixed look-at mode or a
// free mode that looks along the rotated forward axis and moves by half the
// move delta, in camera space, on every apply; and a shake. Apply pushes
// projection and view into the camera; it runs before drawing, after the
// update and after most methods.
//
// Its saved state is the shake alone: an end word, a check word and the
// shake kind (0 none, 1 shake, 2 random shake), then for a shake a second
// check word and the shake's own record.
#include <string>

#include "Script/SQRenderingObject.h"
#include "Tween/CBezier.h"
#include "Tween/CTimedNouniformSpline.h"
#include "Tween/CTweenValue.h"
#include "Vurne/Vector3D.h"
#include "squirrel.h"

namespace Vurne {
class ICamera;
}

namespace Vaskel {
class CEffectShake;
class CFile;
}  // namespace Vaskel

namespace Vaskel::Squirrel {

class SquirrelObject;

class SQCamera : public SQRenderingObject {
public:
    explicit SQCamera(const std::string& name);
    ~SQCamera() override;

    static void registerClass(HSQUIRRELVM v);

    // Script methods.
    int create(float fovDegrees, float aspectRatio, float nearZ, float farZ);
    int createOrtho(float width, float height, float nearZ, float farZ);
    void lookAt(float x, float y, float z);
    void move3D(float x, float y, float z, int durationMs, int easing);
    void rotate(float x, float y, float z, int durationMs, int easing);
    void shake(int periodMs, int mode, int durationMs, int easing, int swingEasing);
    void randomShake(int periodMs, int mode, int durationMs, int easing, int swingEasing);
    void setTimeScale(float scale);
    void getMove();
    void getRotate();
    void setMoveDelta(float x, float y, float z);
    float getFov() { return fov; }
    int isMoving();
    int isRotating();
    void setSceneCamera();
    void resetBezier();
    void setBezier3D(float x, float y, float z);
    void beginBezier(int durationMs, int easing);
    void resetTimeline();
    void setTimeline(SquirrelObject position, SquirrelObject rotation, float fovDegrees, int frame,
                     float extra);
    void beginTimeline(int durationMs, int easing);
    void setFixedLookAt(int flag);
    int isFixedLookAt() { return fixedLookAt; }
    void getLookAt();
    void calcScreenSize(float distance);
    float getMoveTimer() { return position.m_timer; }
    float getRotateTimer() { return rotation.m_timer; }
    float getTimelineTimer() { return positionTimeline.m_progress.m_timer; }
    float getBezierTimer() { return bezier.m_progress.m_timer; }
    float getShakeTimer();
    void setMoveTimer(float ms);
    void setRotateTimer(float ms);
    void setTimelineTimer(float ms);
    void setBezierTimer(float ms);
    void setShakeTimer(float ms);
    int serialize(const char* fileObjectName) override;
    int deserialize(const char* fileObjectName) override;

    // The save record itself, on an open file (1 / 0).
    int writeRecord(CFile& file);
    int readRecord(CFile& file);

    // Pushes projection and view into the camera object; 0.
    int apply();

    bool isCamera() override { return true; }
    Vurne::ICamera* getCamera() override { return camera; }
    int update() override;
    int prepareRender() override { return apply(); }

    Vurne::ICamera* camera = nullptr;  // one reference
    float fov = 0.0f;
    float aspect = 0.0f;
    float nearClip = 0.0f;
    float farClip = 0.0f;
    Vurne::Vector3D moveDelta;
    int orthographic = 0;
    float orthoWidth = 0.0f;
    float orthoHeight = 0.0f;
    Vurne::Vector3D lookAtPoint;
    CTweenValue3D position;
    CTweenValue3D rotation;
    float timeScale = 1.0f;
    int fixedLookAt = 0;
    CBezier<Vurne::Vector3D> bezier;
    CTimedNouniformSpline<Vurne::Vector3D> positionTimeline;
    CTimedNouniformSpline<Vurne::Vector3D> rotationTimeline;
    CTimedNouniformSpline<float> fovTimeline;
    CEffectShake* shakeEffect = nullptr;  // one reference

private:
    void startShake(CEffectShake* effect, int periodMs, int mode, int durationMs, int easing,
                    int swingEasing);
    void dropShake();
    void takePosition(const Vurne::Vector3D& value);
    void takeRotation(const Vurne::Vector3D& value);
    Vurne::Vector3D activeShakeOffset() const;
};

}  // namespace Vaskel::Squirrel
