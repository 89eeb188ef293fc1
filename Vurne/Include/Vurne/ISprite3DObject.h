#pragma once
// ISprite3DObject: a textured quad of the 3D passes. With 3D rendering off
// it records what it is given and draws nothing.
#include <cstdint>
#include <vector>

#include "Vurne/IInterface.h"
#include "Vurne/Matrix4x4.h"
#include "Vurne/Vector2D.h"

namespace Vurne {

struct SSprite3DRecord {
    std::vector<uint16_t> indices;
    float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float size[2] = {0, 0};
    uint32_t colour = 0;
    float rect[4] = {0, 0, 0, 0};
    bool editing = false;
    int drawCount = 0;
};

class ISprite3DObject : public IInterface {
public:
    virtual void BeginEdit(int vertices, int indices) = 0;
    virtual void SetIndices(const uint16_t* indices, int count) = 0;
    virtual void EndEdit() = 0;
    virtual void SetQuad(const Matrix4x4& matrix, const Vector2D& size, uint32_t colour,
                         const float rect[4]) = 0;
    virtual void Draw() = 0;
    virtual const SSprite3DRecord& GetRecord() = 0;
};

}  // namespace Vurne
