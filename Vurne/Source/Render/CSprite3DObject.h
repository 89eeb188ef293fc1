#pragma once
// CSprite3DObject: records the quad and indices of a 3D sprite; 3D
// rendering is off, so Draw only counts.
#include "Vurne/ISprite3DObject.h"
#include "Vurne/ITexture.h"

namespace Vurne {

class CSprite3DObject final : public TRefCounted<ISprite3DObject> {
public:
    explicit CSprite3DObject(ITexture* texture) : m_texture(texture)
    {
        if (m_texture) m_texture->AddRef();
    }
    ~CSprite3DObject() override { SafeRelease(m_texture); }

    void BeginEdit(int, int) override { m_record.editing = true; }
    void SetIndices(const uint16_t* indices, int count) override;
    void EndEdit() override { m_record.editing = false; }
    void SetQuad(const Matrix4x4& matrix, const Vector2D& size, uint32_t colour,
                 const float rect[4]) override;
    void Draw() override { ++m_record.drawCount; }
    const SSprite3DRecord& GetRecord() override { return m_record; }

private:
    ITexture* m_texture;
    SSprite3DRecord m_record;
};

}  // namespace Vurne
