#pragma once
// IParticleBatch: textured particle quads and trail strips. DrawWithMatrix
// draws them with the 2D renderer (vertices x matrix = clip space); Draw
// belongs to the 3D passes and only counts.
#include <cstdint>

#include "Vurne/IInterface.h"
#include "Vurne/Matrix4x4.h"
#include "Vurne/Vector2D.h"

namespace Vurne {

class ITexture;

struct SParticleVertex {
    float position[3];
    uint8_t rgba[4];
    float uv[2];
};

class IParticleBatch : public IInterface {
public:
    virtual void Begin(int a, int b) = 0;
    // Corners (-w/2, h/2), (w/2, h/2), (-w/2, -h/2), (w/2, -h/2) x local; UVs
    // from the source rectangle (x, y, w, h in pixels) over the texture size.
    virtual void AddQuad(const Matrix4x4& local, const Vector2D& size, const uint8_t rgba[4],
                         const float rect[4]) = 0;
    virtual void AddVertices(const SParticleVertex* vertices, int count) = 0;
    virtual void AddIndices(const uint16_t* indices, int count) = 0;
    virtual uint32_t GetVertexCount() = 0;
    virtual void End() = 0;
    virtual void DrawWithMatrix(const Matrix4x4& matrix) = 0;
    virtual void Draw() = 0;
    virtual void SetBlendMode(int mode) = 0;  // the 2D modes; 6 to 20 as alpha
    virtual void SetColorMode(int mode) = 0;  // 4 multiply, 2 add RGB, 3 replace RGB keeping texel alpha
    virtual void SetCullMode(int mode) = 0;   // recorded
    virtual void SetDither(ITexture* pattern, const Vector2D& scale) = 0;
};

}  // namespace Vurne
