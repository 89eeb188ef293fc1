#pragma once
// SQPointLight: the script class "SQPointLight", which owns one point light
// (CPointLight) and forwards the script's calls to it. It draws nothing; it
// sits in its task's draw list at priority -1. Attenuation, enable and
// look-at calls are accepted and do nothing.
#include <string>

#include "Script/SQRenderingObject.h"
#include "squirrel.h"

namespace Vaskel {
class CPointLight;
}

namespace Vaskel::Squirrel {

class SQPointLight : public SQRenderingObject {
public:
    explicit SQPointLight(const std::string& name);
    ~SQPointLight() override;

    // Defines the script class "SQPointLight" and its methods.
    static void registerClass(HSQUIRRELVM v);

    int create(float x, float y, float z, float lookX, float lookY, float lookZ);
    void move(float x, float y, float z, int durationMs, int easing);
    void rotate(float x, float y, float z, int durationMs, int easing);
    void setColor(float r, float g, float b, int durationMs, int easing);
    void setPower(float value, int durationMs, int easing);
    void setTimeScale(float scale);
    void setSize(float value, int durationMs, int easing);
    void setRange(float value, int durationMs, int easing);
    void resetSpline();
    void setSpline(float x, float y, float z, int timeMs, float param);
    void beginSpline(int durationMs, int easing);
    int isMoving();
    int isRotating();
    void getMove();
    void getRotate();
    void getColor();
    float getLightSize();  // "getSize" to scripts
    float getPower();
    float getRange();
    void getLookAt();
    float getMoveTimer();
    float getRotateTimer();
    float getColorTimer();
    float getPowerTimer();
    float getSizeTimer();
    float getRangeTimer();
    float getSplineTimer();
    void setMoveTimer(float ms);
    void setRotateTimer(float ms);
    void setColorTimer(float ms);
    void setPowerTimer(float ms);
    void setSizeTimer(float ms);
    void setRangeTimer(float ms);
    void setSplineTimer(float ms);
    // The accepted calls that do nothing.
    void ignoreInt(int) {}
    void ignoreFloat(float) {}
    void ignoreThreeFloats(float, float, float) {}
    int answerZero() { return 0; }
    float answerZeroFloat() { return 0.0f; }

    int update() override;
    int prepareRender() override { return 0; }
    int render() override { return 0; }

    CPointLight* light;  // one reference; never null
    float timeScale = 1.0f;
};

}  // namespace Vaskel::Squirrel
