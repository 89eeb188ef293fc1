/*
 * Releases a subset's draw states and constants on destruction and hands them over on a move. As
 * takeFrom overwrites pointers without releasing them, move assignment calls releaseAll first,
 * while the move constructor starts from null members.
 */
#include "Model/SModelSubset.h"

#include <utility>

#include "Vurne/IConstantBufferSet.h"
#include "Vurne/IDeviceState.h"

namespace Vaskel {

SModelSubset::~SModelSubset()
{
    releaseAll();
}

SModelSubset::SModelSubset(SModelSubset&& other) noexcept
{
    takeFrom(other);
}

SModelSubset& SModelSubset::operator=(SModelSubset&& other) noexcept
{
    if (this != &other) {
        releaseAll();
        takeFrom(other);
    }
    return *this;
}

void SModelSubset::releaseAll()
{
    Vurne::SafeRelease(gbufferState);
    Vurne::SafeRelease(deviceState);
    Vurne::SafeRelease(backFaceState);
    // Taken by reference, so that SafeRelease works on the slot itself and not on a copy of the
    // pointer.
    for (Vurne::IDeviceState*& state : passStates) Vurne::SafeRelease(state);
    Vurne::SafeRelease(constants);
}

void SModelSubset::takeFrom(SModelSubset& other)
{
    kind = other.kind;
    startIndex = other.startIndex;
    faceCount = other.faceCount;
    materialName = std::move(other.materialName);
    gbufferState = std::exchange(other.gbufferState, nullptr);
    deviceState = std::exchange(other.deviceState, nullptr);
    backFaceState = std::exchange(other.backFaceState, nullptr);
    // The empty braces put null in all five slots of the source, so its destructor releases none
    // of the moved states.
    passStates = std::exchange(other.passStates, {});
    constants = std::exchange(other.constants, nullptr);
    renderStates = other.renderStates;
    bounds = std::move(other.bounds);
    visible = other.visible;
}

}  // namespace Vaskel
