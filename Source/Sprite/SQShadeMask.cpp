/*
 * Connects script calls to one shade mask held in m_mask and made by create. Without a mask,
 * setters have nothing to forward to and getters answer 0. The time scale is the exception: it is
 * also stored in this object, so it can be set before create and carries over to each new mask.
 */
#include "Sprite/SQShadeMask.h"

#include "Sprite/CSpriteShadeMask.h"

namespace Vaskel::Squirrel {

SQShadeMask::~SQShadeMask()
{
    CSpriteRenderTarget* mask = m_mask;
    m_mask = nullptr;
    releaseOwnTarget(mask);
}

CSpriteRenderTarget* SQShadeMask::getSprite()
{
    return m_mask;
}

int SQShadeMask::create()
{
    // Same order as in the destructor: the member is null before the old mask is released, so
    // getSprite cannot return a mask on its way out.
    CSpriteRenderTarget* previous = m_mask;
    m_mask = nullptr;
    releaseOwnTarget(previous);
    m_mask = new CSpriteShadeMask();
    m_mask->create();
    // After setTimeScale(0.5) and then create, the new mask starts at 0.5; without this line the
    // stored value would not reach it.
    m_mask->setTimeScale(maskTimeScale);
    return 0;
}

void SQShadeMask::setShadingParameter(int level, float density)
{
    if (m_mask) m_mask->setShadingParameter(level, density);
}

void SQShadeMask::setShadingPower(float power, int durationMs, int easing)
{
    if (m_mask) m_mask->setShadingPower(power, static_cast<unsigned>(durationMs), easing);
}

float SQShadeMask::getShadingPower()
{
    return m_mask ? m_mask->getShadingPower() : 0.0f;
}

int SQShadeMask::getShadingLevel()
{
    return m_mask ? m_mask->getShadingLevel() : 0;
}

float SQShadeMask::getShadingDensity()
{
    return m_mask ? m_mask->getShadingDensity() : 0.0f;
}

float SQShadeMask::getShadingPowerTimer()
{
    return m_mask ? m_mask->shadingPower.m_timer : 0.0f;
}

void SQShadeMask::setShadingPowerTimer(float ms)
{
    if (m_mask) m_mask->setShadingPowerTimer(ms);
}

void SQShadeMask::setTimeScale(float scale)
{
    maskTimeScale = scale;
    if (m_mask) m_mask->setTimeScale(scale);
}

int SQShadeMask::update()
{
    if (m_mask) m_mask->update();
    return 0;
}

int SQShadeMask::render()
{
    if (!m_mask) return 0;
    // The mask's own list is drawn first, so the shading below works with this frame's content.
    // Erasing the object skips only the shading; the list is still drawn.
    drawListOnce(m_mask);
    if (!getErase()) m_mask->render();
    return 0;
}

void SQShadeMask::registerClass(HSQUIRRELVM v)
{
    using T = SQShadeMask;
    static const SScriptMethod<T> methods[] = {
        {"setPriority", &SQRenderingObject::setPriority},
        {"getPriority", &SQRenderingObject::getPriority},
        {"setErase", &SQRenderingObject::setErase},
        {"getErase", &SQRenderingObject::getErase},
        {"create", &T::create},
        {"setShadingParameter", &T::setShadingParameter},
        {"setShadingPower", &T::setShadingPower},
        {"getShadingPower", &T::getShadingPower},
        {"getShadingLevel", &T::getShadingLevel},
        {"getShadingDensity", &T::getShadingDensity},
        {"getShadingPowerTimer", &T::getShadingPowerTimer},
        {"setShadingPowerTimer", &T::setShadingPowerTimer},
        {"setTimeScale", &T::setTimeScale},
    };
    RegisterScriptClass<SQShadeMask>(v, "SQShadeMask", {methods});
}

}  // namespace Vaskel::Squirrel
