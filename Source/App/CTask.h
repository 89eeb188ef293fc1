#pragma once
// A scene layer of the game: the root frame of the objects made while it
// is on top of the application's task stack, with the render target they
// draw into unless they name their own.
#include <string>

#include "App/CFrame.h"

namespace Vaskel {

class CSpriteRenderTarget;

class CTask : public CFrame {
public:
    explicit CTask(const std::string& name = {}) : CFrame(name, nullptr) {}

    // The task's default render target (no reference added), or null.
    CSpriteRenderTarget* getDefaultRenderTarget() const { return defaultRenderTarget; }

protected:
    CSpriteRenderTarget* defaultRenderTarget = nullptr;
};

}  // namespace Vaskel
