/*
 * Stores the arguments of each state call in one record, which other code reads back through
 * GetRecord; nothing is drawn here. The constant-buffer set is kept outside the record because it
 * is reference counted, so CopyFrom has to carry it over separately. Texture and sampler calls
 * share one slot check and ignore a place outside the range.
 */
#include "Render/CDeviceState.h"

#include <algorithm>

namespace Vurne {

namespace {

bool ValidSlot(int place)
{
    return place >= 0 && place < SDeviceStateRecord::kSlots;
}

}  // namespace

int CDeviceState::Begin()
{
    // A failed Begin is not counted, so beginCount holds successful calls only.
    if (m_failBegin) return -1;
    ++m_record.beginCount;
    return 0;
}

void CDeviceState::SetProgram(int program, int variant)
{
    m_record.program = program;
    m_record.variant = variant;
}

void CDeviceState::SetConstantBufferSet(IConstantBufferSet* constants)
{
    // The new set gains its reference before the old one is released; when both are the same
    // object holding one reference, the opposite order would destroy it. Null just drops the
    // current set.
    if (constants) constants->AddRef();
    SafeRelease(m_constants);
    m_constants = constants;
}

void CDeviceState::SetTexture(int place, ITexture* texture)
{
    if (ValidSlot(place)) m_record.textures[place] = texture;
}

void CDeviceState::SetSampler(int place, int filter, int address, const float border[4])
{
    if (!ValidSlot(place)) return;
    SSamplerRecord& sampler = m_record.samplers[place];
    sampler.filter = filter;
    sampler.address = address;
    // A null border leaves the slot's earlier border values in place, while filter and address are
    // still replaced.
    if (border) std::copy(border, border + 4, sampler.border);
}

void CDeviceState::SetTextureSampler(int place, int filter, int address, const float border[4])
{
    SetSampler(place, filter, address, border);
}

void CDeviceState::CopyFrom(IDeviceState* other)
{
    if (other == nullptr || other == this) return;
    // The call counts belong to this object, not to the copied state: with beginCount 3 here and 7
    // in the other, it is still 3 afterwards. Everything else in the record, including the
    // finalized and depthDisabled flags, comes from the other.
    const SDeviceStateRecord counts = m_record;
    m_record = other->GetRecord();
    m_record.beginCount = counts.beginCount;
    m_record.applyCount = counts.applyCount;
    m_record.endCount = counts.endCount;
    // Both states then share one set, each with its own reference.
    SetConstantBufferSet(other->GetConstantBufferSet());
}

void CDeviceState::SetDepthState(int enable, int write, int compare)
{
    m_record.depthState[0] = enable;
    m_record.depthState[1] = write;
    m_record.depthState[2] = compare;
    // Setting a depth state undoes an earlier DisableDepth; SetDepthStencilState leaves that flag
    // alone.
    m_record.depthDisabled = false;
}

void CDeviceState::SetDepthStencilState(int depthEnable, int depthWrite, int depthCompare, int stencilEnable,
                                        int stencilWriteMask, int stencilReadMask, int stencilCompare,
                                        int stencilPassOp, int stencilFailOp)
{
    const int values[9] = {depthEnable,     depthWrite,     depthCompare,  stencilEnable, stencilWriteMask,
                           stencilReadMask, stencilCompare, stencilPassOp, stencilFailOp};
    std::copy(values, values + 9, m_record.depthStencilState);
}

void CDeviceState::SetBlendState(int enable, int colourOp, int source, int destination, int writeR,
                                 int writeG, int writeB, int writeA)
{
    const int values[8] = {enable, colourOp, source, destination, writeR, writeG, writeB, writeA};
    std::copy(values, values + 8, m_record.blendState);
}

void CDeviceState::SetBlendStateSeparate(int enable, int colourOp, int source, int destination, int alphaOp,
                                         int sourceAlpha, int destinationAlpha, int writeR, int writeG,
                                         int writeB, int writeA)
{
    // Kept apart from blendState, so a call to one blend setter does not overwrite what the other
    // recorded.
    const int values[11] = {enable,           colourOp, source, destination, alphaOp, sourceAlpha,
                            destinationAlpha, writeR,   writeG, writeB,      writeA};
    std::copy(values, values + 11, m_record.blendStateSeparate);
}

void CDeviceState::SetColorWriteMask(int r, int g, int b, int a)
{
    m_record.colorWriteMask[0] = r;
    m_record.colorWriteMask[1] = g;
    m_record.colorWriteMask[2] = b;
    m_record.colorWriteMask[3] = a;
}

}  // namespace Vurne
