#include "Sprite/CSprite.h"

#include "Vurne/ITexture.h"

namespace Vaskel {

CSprite::CSprite(Vurne::ITexture* texture)
{
    setTexture(texture);
}

CSprite::~CSprite()
{
    setTexture(nullptr);
}

void CSprite::setTexture(Vurne::ITexture* texture)
{
    if (texture == m_texture) return;
    if (texture) texture->AddRef();
    Vurne::ITexture* previous = m_texture;
    m_texture = texture;
    if (previous) previous->Release();
}

}  // namespace Vaskel
