#pragma once
// A picture drawn by a task: the texture it shows. (The sprite's transform,
// render object and effects belong here too and come with the sprite
// subsystem; the object model needs only the texture.)
#include "App/CRenderingTaskObject.h"

namespace Vurne {
class ITexture;
}

namespace Vaskel {

class CSprite : public CRenderingTaskObject {
public:
    CSprite() = default;
    // Shows texture; takes a reference to it (null: no texture).
    explicit CSprite(Vurne::ITexture* texture);
    ~CSprite() override;

    // The texture, or null; no reference added.
    virtual Vurne::ITexture* getTexture() { return m_texture; }

protected:
    // Takes a reference to texture and gives back the one to the previous texture.
    void setTexture(Vurne::ITexture* texture);

private:
    Vurne::ITexture* m_texture = nullptr;
};

}  // namespace Vaskel
