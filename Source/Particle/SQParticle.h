#pragma once
// SQParticle: the script class "SQParticle". Each instance owns at most one
// particle system, made from a definition file (create) or a parameter
// table (createFromTable) and started with begin. Every frame the instance
// advances its tweens, hands the resulting fade, colour and transform to
// the system and advances the system by the frame's milliseconds; it draws
// nothing itself but forwards the draw calls to its system, in 2D or in
// 3D mode as created.
#include <string>

#include "Script/SQRenderingObject.h"
#include "Tween/CTimedNouniformSpline.h"
#include "Tween/CTweenValue.h"
#include "squirrel.h"

namespace Vaskel {
class CParticle;
}

namespace Vaskel::Squirrel {

class SQParticle : public SQRenderingObject {
public:
    explicit SQParticle(const std::string& name);
    ~SQParticle() override;

    static void registerClass(HSQUIRRELVM v);

    // 0, or -1 when there is no definition of that name or it makes no
    // system (the object then has none: an earlier system is released first).
    int create(const char* definitionName, int mode3D);
    // The same from a parameter table; -1 for a value that is not a table.
    int createFromTable(SquirrelObject table, int mode3D);
    void begin();
    void end();
    void reset();
    // Hands fade, colour and transform to the system: 0, or -1 without one.
    int applyState();

    void link(const char* name);
    void linkEmitter(const char* name);

    // Tweens from the current values (durations in ms, easing curves).
    void startFade(float alpha, int durationMs, int easing);
    void startMove(float x, float y, float z, int durationMs, int easing);
    void startScale(float x, float y, float z, int durationMs, int easing);
    void startRotate(float x, float y, float z, int durationMs, int easing);
    void setFrequency(float value, int durationMs, int easing);
    void setColor(float r, float g, float b, int durationMs, int easing);

    void resetSpline();
    void setSpline(float x, float y, float z, int timeMs, float velocityScale);
    void beginSpline(int durationMs, int easing);

    // Sets the rate of the fade, move, scale and rotate tweens and of the
    // spline; the colour and frequency tweens keep theirs.
    void setTimeScale(float scale);
    // In 2D only: the render target of a render-target object of that name
    // (none for any other name).
    void setSurface(const char* name);
    // In 2D only: the camera of a camera object of that name (none for any
    // other name).
    void setCamera(const char* name, float distance, float fovDegrees);
    void setDither(int enable, int width, int height, const char* textureName);
    void seek(float ms);

    int isFading() { return fade.m_active ? 1 : 0; }
    int isMoving() { return move.m_active ? 1 : 0; }
    int isScaling() { return scale.m_active ? 1 : 0; }
    int isRotating() { return rotate.m_active ? 1 : 0; }
    float getFade() { return fade.m_scaledValue; }
    float getFrequency() { return frequency.m_scaledValue; }
    // The vector results go to the script's math registers.
    void getMoveValue();
    void getScaleValue();
    void getRotateValue();
    void getColorValue();
    // 1 while the system runs (or a child of it does).
    int isActivle();

    float getFadeTimer() { return fade.m_timer; }
    float getMoveTimer() { return move.m_timer; }
    float getScaleTimer() { return scale.m_timer; }
    float getRotateTimer() { return rotate.m_timer; }
    float getSplineTimer() { return spline.m_progress.m_timer; }
    float getFrequencyTimer() { return frequency.m_timer; }
    float getColorTimer() { return colour.m_timer; }
    void setFadeTimer(float ms) { fade.setTimer(ms); }
    void setMoveTimer(float ms) { move.setTimer(ms); }
    void setScaleTimer(float ms) { scale.setTimer(ms); }
    void setRotateTimer(float ms) { rotate.setTimer(ms); }
    void setSplineTimer(float ms);
    void setFrequencyTimer(float ms) { frequency.setTimer(ms); }
    void setColorTimer(float ms) { colour.setTimer(ms); }

    // The system's definition as a parameter table, or null without one.
    SquirrelObject getParameterTable();
    // createFromTable with the current 3D flag, then 0 whether or not the
    // table made a system; -1 for a value that is not a table (the system
    // is then kept).
    int setParameterTable(SquirrelObject table);

    // One state record around the system's state; 1 when the system's state
    // was written or read whole. The tweens, spline, time scale and 3D flag
    // are not part of it.
    int serialize(const char* fileObjectName) override;
    int deserialize(const char* fileObjectName) override;

    CTaskObject* getEngineObject() override;
    int update() override;
    bool is3DObject() override { return m_3DMode != 0; }
    int prepareRender() override;
    int render() override;
    int submitToScene(CScene* scene) override;

    CParticle* system() const { return m_system; }

    CTweenValue1D fade;
    CTweenValue3D move;
    CTweenValue3D scale;
    CTweenValue3D rotate;
    CTweenValue3D colour;
    CTweenValue1D frequency;
    CTimedNouniformSpline<Vurne::Vector3D> spline;
    float timeScale = 1.0f;

private:
    // The move tween takes the spline's point.
    void followSpline();
    int adopt(CParticle* system, int mode3D);
    void releaseSystem();

    CParticle* m_system = nullptr;  // one reference
    int m_3DMode = 0;
};

}  // namespace Vaskel::Squirrel
