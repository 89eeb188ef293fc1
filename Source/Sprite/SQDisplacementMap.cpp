/*
 * Connects script calls to one displacement map held in m_map. The map exists only after create; a
 * second create gives the old one to releaseOwnTarget before making the next, and the destructor
 * ends the same way. setSurface ties the map to a target found by object name, and render passes
 * the map to the base class's drawListOnce.
 */
#include "Sprite/SQDisplacementMap.h"

#include "Script/ScriptMathResults.h"
#include "Sprite/CSpriteDisplacementMap.h"
#include "Vurne/ITexture.h"

namespace Vaskel::Squirrel {

SQDisplacementMap::~SQDisplacementMap()
{
    // m_map is cleared before the release, so getSprite answers null while the map is being given
    // back.
    CSpriteRenderTarget* map = m_map;
    m_map = nullptr;
    releaseOwnTarget(map);
}

CSpriteRenderTarget* SQDisplacementMap::getSprite()
{
    return m_map;
}

// Sprites that took the previous map keep it until they let go.
int SQDisplacementMap::create(float width, float height)
{
    CSpriteRenderTarget* previous = m_map;
    m_map = nullptr;
    releaseOwnTarget(previous);
    m_map = new CSpriteDisplacementMap();
    m_map->createEffect(Vurne::Vector2D(width, height));
    return 0;
}

// The map's own name changes nothing: the map would render itself. Maps
// naming each other end, since a map being rendered is not rendered again.
void SQDisplacementMap::setSurface(const char* renderTargetObjectName)
{
    if (!m_map || !m_map->getEffectObject()) return;
    const bool named = renderTargetObjectName && renderTargetObjectName[0] != '\0';
    if (named && getName() == renderTargetObjectName) return;
    // Both links are cut before the new name is looked up. A null, empty or unknown name, or an
    // object whose getSprite is still null, therefore leaves no target instead of the previous
    // one.
    m_map->setRenderTarget(nullptr);
    setRenderTarget(nullptr);
    m_map->dirty = 1;
    if (!named) return;
    SQSpriteRenderTarget* object = findRenderTargetObject(renderTargetObjectName);
    CSpriteRenderTarget* target = object ? object->getSprite() : nullptr;
    if (!target) return;
    setRenderTarget(target);
    m_map->setRenderTarget(target);
}

void SQDisplacementMap::getSizeOfMap()
{
    Vurne::ITexture* texture = m_map ? m_map->getTexture() : nullptr;
    const int32_t* size = texture ? texture->GetSize() : nullptr;
    // A 256 x 128 texture gives 256, 128, 0, 0; with no map, texture or size, all four values are
    // 0.
    writeScriptValues(size ? static_cast<float>(size[0]) : 0.0f, size ? static_cast<float>(size[1]) : 0.0f,
                      0.0f, 0.0f);
}

int SQDisplacementMap::render()
{
    drawListOnce(m_map);
    return 0;
}

void SQDisplacementMap::registerClass(HSQUIRRELVM v)
{
    using T = SQDisplacementMap;
    static const SScriptMethod<T> methods[] = {
        {"setPriority", &SQRenderingObject::setPriority},
        {"getPriority", &SQRenderingObject::getPriority},
        {"setErase", &SQRenderingObject::setErase},
        {"getErase", &SQRenderingObject::getErase},
        {"create", &T::create},
        {"setSurface", &T::setSurface},
        {"getSize", &T::getSizeOfMap},
    };
    RegisterScriptClass<SQDisplacementMap>(v, "SQDisplacementMap", {methods});
}

}  // namespace Vaskel::Squirrel
