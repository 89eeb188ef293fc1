#pragma once
// A task object that is drawn into a render target: its own, or else its
// task's default target. The object holds one reference to its own target.
// The virtual operations below are what the task's render pass calls on
// every drawn object; the defaults draw nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "App/CTaskObject.h"

namespace Vaskel {

class CScene;
class IRenderTarget;

// Bytes the render pass lends to one run of batched objects.
using BatchBuffer = std::vector<uint8_t>;

class CRenderingTaskObject : public CTaskObject {
public:
    CRenderingTaskObject() = default;
    explicit CRenderingTaskObject(const std::string& name) : CTaskObject(name) {}
    ~CRenderingTaskObject() override;

    // The texture size of the object's own render target, else the screen size.
    Vurne::Vector2D getSize() override;
    // No parent: the screen size. A parent with a parent: the parent's size.
    // A root parent (a task): the own render target's size as in getSize.
    Vurne::Vector2D getParentSize() override;

    virtual bool is3DObject() { return false; }
    virtual int cull(CScene*) { return 0; }
    virtual int submitToScene(CScene*) { return 0; }
    // Takes a reference to target and gives back the one to the previous target.
    virtual void setRenderTarget(IRenderTarget* target);
    // The own target, else the owner task's default target, else null; no reference added.
    virtual IRenderTarget* getRenderTarget();
    virtual int render() { return 0; }
    virtual int prepareRender() { return 0; }
    virtual int beginBatch(BatchBuffer&) { return 0; }
    virtual int addToBatch(BatchBuffer&) { return 0; }
    virtual int flushBatch(BatchBuffer&) { return 0; }
    virtual bool isAttachedTo(Vurne::ICamera*) { return false; }
    virtual float getDepth(Vurne::ICamera*) { return 0.0f; }
    virtual bool isBatchable() { return false; }
    virtual std::string getBatchKey() { return {}; }
    virtual bool needsCapture() { return false; }
    virtual int capture() { return 0; }

protected:
    // The own render target (counted), or null.
    IRenderTarget* ownRenderTarget() const { return m_renderTarget; }

private:
    // The own target's texture size, or the screen size.
    Vurne::Vector2D renderTargetSize() const;

    IRenderTarget* m_renderTarget = nullptr;
};

}  // namespace Vaskel
