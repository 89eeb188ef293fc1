#pragma once
// CScene::CPass: one pass of a scene's pipeline, kept in the scene's pass
// table under an order key. Each frame the scene calls bindTargets, then
// render. The pass holds one reference to each of its targets and to its
// depth buffer; a null target stands for the output target of the render
// in progress.
#include <vector>

#include "App/CObject.h"
#include "Scene/CScene.h"

namespace Vurne {
class IDepthBuffer;
class ITexture;
}  // namespace Vurne

namespace Vaskel {

class CScene::CPass : public CObject {
public:
    CPass() = default;
    ~CPass() override;

    // The reference count; kept for the pass interface, nothing calls it.
    virtual int query() const { return getRefCount(); }
    // Called when the pass enters a scene's table; no pass does anything here.
    virtual void attach(CScene&) {}
    virtual void render(CScene& scene) = 0;
    // Binds the depth buffer (null included), then the target list.
    virtual void bindTargets(CScene& scene);

    // One reference each; null: the render's output target.
    void addTarget(Vurne::ITexture* target);
    void setDepth(Vurne::IDepthBuffer* depth);
    const std::vector<Vurne::ITexture*>& getTargets() const { return targets; }
    Vurne::IDepthBuffer* getDepth() const { return depthBuffer; }

protected:
    // Binds the target list with null entries replaced by the scene's
    // output target (no allocation: at most eight targets are bound).
    void bindTargetList(CScene& scene);

    std::vector<Vurne::ITexture*> targets;
    Vurne::IDepthBuffer* depthBuffer = nullptr;
};

}  // namespace Vaskel
