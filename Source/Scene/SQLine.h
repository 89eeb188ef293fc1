#pragma once
// SQLine: the script class "SQLine", the script's face of a line (CLine)
// between two ends addressed by index 0 and 1. create makes the line and
// hangs it in the owning task's frame tree; link ties an end to another
// object of the task by name; setSurface and setCamera choose the
// render-target sprite and the script camera the line is drawn for. Before
// create, and for end indices other than 0 and 1, calls change nothing and
// answer 0 or 0.0 (setColor and getColorTimer read a negative index as
// both ends and as the start).
#include <string>

#include "Script/SQRenderingObject.h"
#include "squirrel.h"

namespace Vaskel {
class CLine;
}

namespace Vaskel::Squirrel {

class SQLine : public SQRenderingObject {
public:
    explicit SQLine(const std::string& name) : SQRenderingObject(name) {}
    ~SQLine() override;

    // Defines the script class "SQLine" and its methods.
    static void registerClass(HSQUIRRELVM v);

    int create(int thickness);
    void link(int index, const char* name);
    void fade(int index, float value, int durationMs, int easing);
    void move(int index, float x, float y, int durationMs, int easing);
    void move3D(int index, float x, float y, float z, int durationMs, int easing);
    void setBlendMode(int mode);
    float getFade(int index);
    void getMove(int index);
    void setColor(int index, float r, float g, float b, int durationMs, int easing);
    void getColor(int index);
    void setTimeScale(float scale);
    void setSurface(const char* name);
    void setCamera(const char* name, float distance, float fovDegrees);
    int isFading(int index);
    int isMoving(int index);
    float getFadeTimer(int index);
    float getMoveTimer(int index);
    float getColorTimer(int index);
    void setFadeTimer(int index, float ms);
    void setMoveTimer(int index, float ms);
    void setColorTimer(int index, float ms);

    int update() override;
    int prepareRender() override;
    int render() override;
    bool isAttachedTo(Vurne::ICamera* camera) override;
    float getDepth(Vurne::ICamera* camera) override;

    float timeScale = 1.0f;
    CLine* line = nullptr;  // one reference; null until create

private:
    // The line when there is one and the index names an end.
    CLine* lineForEnd(int index) const;
};

}  // namespace Vaskel::Squirrel
