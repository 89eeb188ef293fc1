#pragma once
// SPassCall: one call of the 3D passes on the graphics device, as the
// device's call log keeps it for tests (SetPassCallLogForTests in
// TestRender.h); render textures made while the log is on are logged too.
// With 3D rendering off these calls draw nothing, so the log is how the
// passes' bindings, clears and resources are checked.
#include <string>
#include <vector>

#include "Vurne/ColorF.h"

namespace Vurne {

enum class EPassCall {
    SetRenderTargets,         // objects: the targets, in order
    SetDepthBuffer,           // objects: the buffer (null included)
    ClearDepth,               // objects: the buffer
    ClearRenderTarget,        // objects: the target; colour
    ResetState,               //
    CopyRenderTarget,         // objects: source (null: the bound target), destination
    CreatePassRenderTexture,  // objects: the texture made; values: index, width, height, format
    CreateRenderTexture,      // objects: the texture made; values: width, height, format
    CreateDepthBuffer,        // objects: the buffer made; values: width, height
    LoadEffect,               // objects: the effect made (null when the file is missing); path
};

struct SPassCall {
    EPassCall call = EPassCall::ResetState;
    std::vector<const void*> objects;
    int values[4] = {0, 0, 0, 0};
    ColorF colour{};
    std::string path;
};

}  // namespace Vurne
