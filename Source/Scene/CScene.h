#pragma once
// CScene: the 3D scene of one render target. It collects the draw commands
// of the target's 3D objects and, when 3D rendering is enabled, draws them
// through its ordered render passes. This executable disables 3D
// rendering: the scene builds no passes and discards its queue each frame.
#include <vector>

namespace Vaskel {

class CScene {
public:
    // Builds the render passes; nothing while 3D rendering is disabled.
    void initialize();
    bool hasPasses() const { return m_hasPasses; }
    // Renders the queued draw commands (none without passes) and empties the queue.
    void render();

private:
    bool m_hasPasses = false;
};

}  // namespace Vaskel
