#pragma once
// The single application object, reached through CApp::instance. It owns
// the middleware core and keeps the game's logical screen size and the
// stack of active tasks (the last one is on top).
#include <string>
#include <vector>

#include "App/CObject.h"

namespace Vurne {
class ICore;
}

namespace Vaskel {

class CTask;

class CApp : public CObject {
public:
    // The one application object; null before it is made and after it is gone.
    static CApp* instance;

    CApp(const std::string& windowName, int screenWidth, int screenHeight);
    ~CApp() override;

    Vurne::ICore* core = nullptr;   // from the middleware; null until initialised
    std::vector<CTask*> taskStack;  // active tasks, last = top; not counted
    int screenWidth = 0;
    int screenHeight = 0;

    // The task on top of the stack, or null.
    CTask* topTask() const { return taskStack.empty() ? nullptr : taskStack.back(); }

    // Timing of the current frame, as the main loop's timing update leaves it;
    // every tween advances by it. The frame step counts frames at 60 per
    // second (0..5), the elapsed time is in milliseconds (0..83.333336).
    float getFrameStep() const { return m_frameStep; }
    float getElapsedTime() const { return m_elapsedTime; }
    void setFrameTime(float frameStep, float elapsedTime)
    {
        m_frameStep = frameStep;
        m_elapsedTime = elapsedTime;
    }

private:
    float m_frameStep = 0.0f;
    float m_elapsedTime = 0.0f;
};

}  // namespace Vaskel
