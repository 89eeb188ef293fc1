#pragma once
// CDisplacementObject: owns the render texture that holds a displacement
// map. SetSize resizes that texture in place, because sprites and render
// targets hold the texture object itself.
#include "Render/CTexture.h"
#include "Vurne/IDisplacementObject.h"

namespace Vurne {

class CDisplacementObject final : public TRefCounted<IDisplacementObject> {
public:
    CDisplacementObject(int width, int height)
        : m_texture(new CTexture(width, height, CTexture::EKind::Render))
    {
    }
    ~CDisplacementObject() override { m_texture->Release(); }

    ITexture* GetTexture() override { return m_texture; }
    void SetSize(const int32_t size[2]) override;
    CTexture* texture() const { return m_texture; }

private:
    CTexture* m_texture;
};

}  // namespace Vurne
