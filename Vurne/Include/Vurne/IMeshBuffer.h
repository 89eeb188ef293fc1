#pragma once
// IMeshBuffer: the vertex and index streams of one mesh for the 3D passes.
// With 3D rendering off it keeps copies of the arrays (read back below) and
// draws nothing. Arrays are copied as given: `stride` is the size of one record.
#include <cstdint>
#include <vector>

#include "Vurne/IInterface.h"

namespace Vurne {

class IMeshBuffer : public IInterface {
public:
    virtual void SetVertexCount(int count) = 0;
    virtual void SetIndexCount(int count) = 0;
    virtual void SetPositions(const void* records, int count, int stride) = 0;    // x, y, z, colour bytes: 16
    virtual void SetIndices(const void* indices, int count, int indexBytes) = 0;  // 2 or 4
    virtual void SetNormals(const float* xyz, int count) = 0;
    virtual void SetTangents(const float* frames, int count) = 0;  // 6 floats each
    virtual void SetTexCoords(const float* uv, int count) = 0;
    virtual void SetSkinWeights(const void* records, int count, int stride) = 0;
    virtual void EnableSkinning() = 0;
    virtual void EnableMorph() = 0;
    virtual int GetMaxInfluences() = 0;  // 4
    virtual int GetMaxBones() = 0;       // 256
    virtual uint32_t GetBaseStreamSize() = 0;
    virtual uint32_t GetMorphStreamSize() = 0;  // 0 until EnableMorph
    virtual const float* GetNormals() = 0;      // x, y, z per vertex; null when none
    virtual void Build() = 0;
    virtual void SetMorphSource(const void* records, int count, int stride) = 0;
    virtual void SetMorphTarget(const void* records, int count, int stride) = 0;
    virtual void BeginDeform() = 0;
    virtual void Deform(int first, int count) = 0;
    virtual void DrawSubset(int startIndex, int faceCount) = 0;

    // Read-back: with 3D drawing off, what the mesh was given and drawn shows only here.
    virtual int GetVertexCount() = 0;
    virtual const std::vector<uint8_t>& GetPositionBytes() = 0;
    virtual const std::vector<uint8_t>& GetIndexBytes() = 0;
    virtual int GetDrawCount() = 0;
};

}  // namespace Vurne
