#pragma once
// CScene: the 3D scene of one render target. During a frame the target's 3D
// objects cull against it (adding shadow casters to its two directional
// shadows), the shadows fit themselves to the camera, and the objects push
// draw commands; render() then runs the scene's passes over the queue,
// empties it and resets the shadows.
//
// With 3D rendering on, initialize() builds a deferred pipeline: six
// G-buffer targets, a light target, the shadow maps, a scene colour target,
// the passes in ascending order keys and the scene's constant-buffer set.
// This executable keeps 3D rendering off (the process-wide switch is cleared
// at start-up): initialize() then builds nothing, the scene has no constant-
// buffer set, and render() discards the queued commands without running
// any of their callbacks. The queue keeps its storage from frame to frame.
//
// The pass table and the two target maps hold one reference per entry; the
// output target of a render is borrowed for that render only.
#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "App/IRenderScene.h"
#include "Scene/CParallelLightShadow.h"
#include "Scene/SDrawCommand.h"

namespace Vurne {
class ICamera;
class IConstantBufferSet;
class IDepthBuffer;
class IMeshBuffer;
class IRenderDevice;
class IParticleBatch;
class ISprite3DObject;
class ITexture;
}  // namespace Vurne

namespace Vaskel {

class CScene final : public IRenderScene {
public:
    class CPass;  // Scene/CScenePass.h

    // Render-target and depth-buffer ids of the pipeline.
    static constexpr int kGBufferTargets = 6;  // ids 0..5
    static constexpr int kLightTarget = 8;
    static constexpr int kSelfShadowMap = 9;
    static constexpr int kFirstCascadeTarget = 10;  // + cascade
    static constexpr int kMainDepth = 0;
    static constexpr int kFirstCascadeDepth = 1;  // + cascade

    // The application's graphics device, or null without one.
    static Vurne::IRenderDevice* renderDevice();

    CScene();
    ~CScene() override;
    CScene(const CScene&) = delete;
    CScene& operator=(const CScene&) = delete;

    // Stores the view rectangle and puts the camera back to its starting
    // view: from (0, 0, -512) at the origin, pi/4, near 10, far 10,000,000,
    // the aspect of the rectangle (a rectangle without height keeps the
    // previous aspect).
    void setViewport(int x, int y, int width, int height) override;
    // Builds the targets, the passes and the constants, only while 3D
    // rendering is enabled.
    void initialize() override;
    // Frees what initialize made (the camera too); the map entries stay,
    // holding null. The scene is no longer initialised.
    void releaseResources() override;
    // Runs the passes over the queued commands into output (null: the back
    // buffer), then empties the queue and resets both shadows; an empty
    // queue does nothing at all, not even the shadows' reset.
    void render(Vurne::ITexture* output = nullptr) override;
    // Both shadows fitted to the camera (their casters are known then).
    void fitShadowsToView() override;
    CScene* asScene() override { return this; }

    // Inserts, replaces (pass not null) or removes (null) the pass of a key;
    // the table keeps one reference and tells the pass with attach.
    void setPass(uint32_t key, CPass* pass);
    // Map entries: a reference is kept; null erases the id.
    void setRenderTarget(int id, Vurne::ITexture* target);
    void setDepthBuffer(int id, Vurne::IDepthBuffer* depth);
    // No reference is added; null for an absent id.
    Vurne::ITexture* getRenderTarget(int id) const;
    Vurne::IDepthBuffer* getDepthBuffer(int id) const;
    const std::vector<std::pair<uint32_t, CPass*>>& getPasses() const { return m_passes; }
    Vurne::ITexture* getOutputTarget() const { return m_outputTarget; }
    Vurne::ITexture* getColorTarget() const { return m_colorTarget; }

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
    std::vector<SDrawCommand>& drawCommands() { return m_drawCommands; }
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
    // The steps of initialize: the targets, then the passes over them.
    Vurne::IDepthBuffer* buildTargets(Vurne::IRenderDevice& device);
    void buildPasses(Vurne::IRenderDevice& device, Vurne::IDepthBuffer* selfShadowDepth);
    void addEffectPasses();
    void releasePasses();

    Vurne::ITexture* m_outputTarget = nullptr;  // during render only; no reference
    Vurne::ITexture* m_colorTarget = nullptr;   // one reference
    std::array<int, 4> m_viewport{};
    std::vector<SDrawCommand> m_drawCommands;
    std::array<int, 256> m_counters{};
    std::vector<std::pair<uint32_t, CPass*>> m_passes;  // ascending keys
    std::unordered_map<int, Vurne::ITexture*> m_renderTargets;
    std::unordered_map<int, Vurne::IDepthBuffer*> m_depthBuffers;
};

}  // namespace Vaskel
