#pragma once
// SQNull3D: the script class "SQNull3D", an invisible node of the 3D frame
// tree. Scripts place, move and turn it (degrees, Z-X-Y order), send it
// along a Bezier path or a timed spline, and link other objects to it by
// name; it draws nothing. Its translation is scaled by its parent's scale
// before the parent's world matrix applies. Starting one path stops the
// other; when both run in a frame, the spline decides the position.
#include <string>

#include "Script/SQObject.h"
#include "Tween/CBezier.h"
#include "Tween/CTimedNouniformSpline.h"
#include "Tween/CTweenValue.h"
#include "Vurne/Vector3D.h"
#include "squirrel.h"

namespace Vaskel::Squirrel {

class SQNull3D : public SQObject {
public:
    explicit SQNull3D(const std::string& name);

    // Defines the script class "SQNull3D" and its methods.
    static void registerClass(HSQUIRRELVM v);

    int create();
    void link(const char* name);
    void move(float x, float y, float z, int durationMs, int easing);
    void rotate(float x, float y, float z, int durationMs, int easing);
    void resetSpline() { spline.reset(); }
    void setSpline(float x, float y, float z, int timeMs, float param);
    void beginSpline(int durationMs, int easing);
    void setTimeScale(float scale);
    void getMove();
    void getRotate();
    int isMoving();
    int isRotating() { return rotation.m_active ? 1 : 0; }
    void resetBezier();
    void setBezier3D(float x, float y, float z) { bezier.addPoint({x, y, z}); }
    void beginBezier(int durationMs, int easing);
    float getMoveTimer() { return position.m_timer; }
    float getRotateTimer() { return rotation.m_timer; }
    float getSplineTimer() { return spline.m_progress.m_timer; }
    float getBezierTimer() { return bezier.m_progress.m_timer; }
    void setMoveTimer(float ms) { position.setTimer(ms); }
    void setRotateTimer(float ms) { rotation.setTimer(ms); }
    void setSplineTimer(float ms);
    void setBezierTimer(float ms);

    int updateWorldMatrix() override;
    Vurne::Vector2D getSize() override { return {0.0f, 0.0f}; }
    Vurne::Vector3D getScale() override;
    int update() override;

    CTweenValue3D position;
    CTweenValue3D rotation;
    float timeScale = 1.0f;
    CBezier<Vurne::Vector3D> bezier;
    CTimedNouniformSpline<Vurne::Vector3D> spline;

private:
    // The position takes a path's current point (its tween's timer and
    // active flag stay as they are).
    void follow(const Vurne::Vector3D& point);
};

}  // namespace Vaskel::Squirrel
