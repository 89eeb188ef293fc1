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

    Vurne::ICore* core = nullptr;  // from the middleware; null until initialised
    std::vector<CTask*> taskStack;  // active tasks, last = top; not counted
    int screenWidth = 0;
    int screenHeight = 0;

    // The task on top of the stack, or null.
    CTask* topTask() const { return taskStack.empty() ? nullptr : taskStack.back(); }
};

}  // namespace Vaskel
