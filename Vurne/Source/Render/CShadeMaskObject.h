/*
 * Creates one render texture at construction and keeps it until destruction, handing it out
 * through the interface and, as the concrete type, to CSpriteObject's draw setup.
 */
#pragma once
// CShadeMaskObject: owns the screen-sized texture that weights shading.
#include "Render/CTexture.h"
#include "Vurne/IShadeMaskObject.h"

namespace Vurne {

class CShadeMaskObject final : public TRefCounted<IShadeMaskObject> {
public:
    CShadeMaskObject(int width, int height) : m_texture(new CTexture(width, height, CTexture::EKind::Render))
    {
    }
    ~CShadeMaskObject() override { m_texture->Release(); }

    // No reference is added here for the caller.
    ITexture* GetTexture() override { return m_texture; }
    CTexture* texture() const { return m_texture; }

private:
    CTexture* m_texture;
};

}  // namespace Vurne
