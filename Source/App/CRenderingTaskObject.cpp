/*
 * Keeps the counted reference to an object's own render target and derives its sizes.
 * getRenderTarget falls back to the task's default target, but the sizes do not: without an own
 * target's texture size they use the screen size.
 */
#include "App/CRenderingTaskObject.h"

#include "App/CTask.h"
#include "App/IRenderTarget.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

CRenderingTaskObject::~CRenderingTaskObject()
{
    IRenderTarget* target = m_renderTarget;
    // Cleared before the release, so code run by it finds no target here.
    m_renderTarget = nullptr;
    if (target) target->release();
}

void CRenderingTaskObject::setRenderTarget(IRenderTarget* target)
{
    if (target == m_renderTarget) return;
    // The new target is counted before the old one is released, in case the old one's destruction
    // would let go of the new.
    if (target) target->addRef();
    IRenderTarget* previous = m_renderTarget;
    m_renderTarget = target;
    if (previous) previous->release();
}

IRenderTarget* CRenderingTaskObject::getRenderTarget()
{
    if (m_renderTarget) return m_renderTarget;
    const CTask* task = getTask();
    return task ? task->getDefaultRenderTarget() : nullptr;
}

Vurne::Vector2D CRenderingTaskObject::renderTargetSize() const
{
    if (m_renderTarget) {
        if (Vurne::ITexture* texture = m_renderTarget->getTexture()) {
            const int32_t* size = texture->GetSize();
            if (size) return {static_cast<float>(size[0]), static_cast<float>(size[1])};
        }
    }
    return screenSize();
}

Vurne::Vector2D CRenderingTaskObject::getSize()
{
    return renderTargetSize();
}

Vurne::Vector2D CRenderingTaskObject::getParentSize()
{
    CFrame* parent = getParent();
    if (!parent) return screenSize();
    if (parent->getParent()) return parent->getSize();
    return renderTargetSize();
}

}  // namespace Vaskel
