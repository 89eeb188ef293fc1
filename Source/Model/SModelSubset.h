#pragma once
// SModelSubset: one drawable range of a mesh with one material. It owns one
// reference to each of its draw states and to its constant-buffer set, so it
// can be moved but not copied: a move hands the references over and leaves
// the source empty, and each object is released once.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Model/SSubsetBound.h"
#include "Scene/SSubsetRenderState.h"

namespace Vurne {
class IDeviceState;
class IConstantBufferSet;
}  // namespace Vurne

namespace Vaskel {

struct SModelSubset {
    SModelSubset() = default;
    ~SModelSubset();
    SModelSubset(SModelSubset&& other) noexcept;
    SModelSubset& operator=(SModelSubset&& other) noexcept;
    SModelSubset(const SModelSubset&) = delete;
    SModelSubset& operator=(const SModelSubset&) = delete;

    int32_t kind = 1;
    uint32_t startIndex = 0;  // first index of the range: three per triangle
    uint32_t faceCount = 0;
    std::string materialName;
    Vurne::IDeviceState* gbufferState = nullptr;
    Vurne::IDeviceState* deviceState = nullptr;
    Vurne::IDeviceState* backFaceState = nullptr;
    std::array<Vurne::IDeviceState*, 5> passStates{};
    Vurne::IConstantBufferSet* constants = nullptr;
    std::array<SSubsetRenderState, 6> renderStates{};
    std::vector<SSubsetBound> bounds;
    int32_t visible = 1;

private:
    void releaseAll();
    void takeFrom(SModelSubset& other);
};

}  // namespace Vaskel
