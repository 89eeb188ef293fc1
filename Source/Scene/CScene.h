#pragma once
// CScene: the 3D scene of one render target. During a frame the target's 3D
// objects cull against it (adding shadow casters to its two directional
// shadows), the shadows fit themselves to the camera, and the objects push
// draw commands; render() then runs the scene's passes over the queue,
// empties it and resets the shadows.
//
// This executable keeps 3D rendering off (the process-wide switch is cleared
// at start-up): initialize() then builds nothing, the scene has no constant-
// buffer set, and render() discards the queued commands without running
// any of their callbacks. The queue keeps its storage from frame to frame.
#include <array>
#include <vector>

#include "Scene/CParallelLightShadow.h"
#include "Scene/SDrawCommand.h"

namespace Vurne {
class ICamera;
class IConstantBufferSet;
class IMeshBuffer;
class IParticleBatch;
class ISprite3DObject;
class ITexture;
}  // namespace Vurne

namespace Vaskel {

class CScene {
public:
    CScene();
    ~CScene();
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;

    // Stores the view rectangle and puts the camera back to its starting
    // view: from (0, 0, -512) at the origin, pi/4, near 10, far 10,000,000,
    // the aspect of the rectangle (a rectangle without height keeps the
    // previous aspect).
    void setViewport(int x, int y, int width, int height);
    // Builds the scene's constants and sizes the shadow maps, only while 3D
    // rendering is enabled.
    void initialize();
    // Frees what initialize made; the scene is no longer initialised.
    void releaseResources();
    // Runs the queued commands into output (null: the back buffer); an empty
    // queue does nothing at all, not even the shadows' reset.
    void render(Vurne::ITexture* output = nullptr);

    // Appends one command; the owner goes to the slot of its kind. The
    // callbacks are copied into the command.
    void addDrawCommand(Vurne::ISprite3DObject* owner, Vurne::IDeviceState* state,
                        Vurne::IConstantBufferSet* constantSet, const SetConstantsCallback& setConstants,
                        const SetupStateCallback& setupState, const DrawCallback& draw,
                        SSubsetRenderState* subset);
    void addDrawCommand(Vurne::IMeshBuffer* owner, Vurne::IDeviceState* state,
                        Vurne::IConstantBufferSet* constantSet, const SetConstantsCallback& setConstants,
                        const SetupStateCallback& setupState, const DrawCallback& draw,
                        SSubsetRenderState* subset);
    void addDrawCommand(Vurne::IParticleBatch* owner, Vurne::IDeviceState* state,
                        Vurne::IConstantBufferSet* constantSet, const SetConstantsCallback& setConstants,
                        const SetupStateCallback& setupState, const DrawCallback& draw,
                        SSubsetRenderState* subset);

    const std::vector<SDrawCommand>& getDrawCommands() const { return m_drawCommands; }
    // The texture being rendered into while render runs; null otherwise
    // (also for the back buffer).
    Vurne::ITexture* getOutputTarget() const { return m_outputTarget; }
    const std::array<int, 4>& getViewport() const { return m_viewport; }
    int getCounter(int index) const { return m_counters[static_cast<size_t>(index & 0xFF)]; }

    // Runs one command the way a pass does: set-up and constants callbacks,
    // Begin (a negative result ends the command's turn), the scene's own
    // constants for passes that use them, Apply, draw, End; then counts it
    // under its subset's lighting byte when the pass counts.
    void executeCommand(SDrawCommand& command, bool bindSceneConstants, bool countsSubset);

    Vurne::ICamera* camera = nullptr;  // one reference; never null while a device exists
    int initialized = 0;
    CParallelLightShadow selfShadow{CParallelLightShadow::kSelfShadow};
    CParallelLightShadow dropShadow{CParallelLightShadow::kDropShadow};
    Vurne::IConstantBufferSet* constants = nullptr;  // one reference; null unless initialised

private:
    void appendCommand(SDrawCommand& command, Vurne::IDeviceState* state,
                       Vurne::IConstantBufferSet* constantSet, const SetConstantsCallback& setConstants,
                       const SetupStateCallback& setupState, const DrawCallback& draw,
                       SSubsetRenderState* subset);
    void writeFrameConstants();

    std::array<int, 4> m_viewport{};
    std::vector<SDrawCommand> m_drawCommands;
    std::array<int, 256> m_counters{};
    Vurne::ITexture* m_outputTarget = nullptr;  // during render only; no reference
};

}  // namespace Vaskel
