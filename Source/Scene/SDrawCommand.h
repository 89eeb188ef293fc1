#pragma once
// SDrawCommand: one queued 3D draw, a self-contained recipe handed to a
// CScene by its owner during the frame's submit step and destroyed at the end
// of the scene's render in the same frame.
//
// Exactly one of the five kind slots holds the owner's draw object (none for
// a 3D sprite that has nothing to draw yet); only null or non-null matters to
// the passes. The command owns its three callbacks and nothing else: the
// owner keeps the objects behind the slots, subset, state and constants alive
// until the scene has rendered. state is never null when the command is run.
#include <functional>

namespace Vurne {
class IConstantBufferSet;
class IDeviceState;
}  // namespace Vurne

namespace Vaskel {

class CScene;
struct SSubsetRenderState;

using SetConstantsCallback = std::function<void(CScene&, Vurne::IConstantBufferSet*)>;
using SetupStateCallback = std::function<void(CScene&, Vurne::IDeviceState*)>;
using DrawCallback = std::function<void(CScene&)>;

struct SDrawCommand {
    void* particle = nullptr;  // a particle system's batch: the particle pass
    void* sprite3D = nullptr;  // a 3D sprite's drawable: the 3D-sprite pass
    void* reserved1 = nullptr;
    void* reserved2 = nullptr;
    void* model = nullptr;                 // a mesh's vertex buffer: the model passes, by subset
    SSubsetRenderState* subset = nullptr;  // null for sprites and particles
    SetConstantsCallback setConstants;
    SetupStateCallback setupState;
    DrawCallback draw;
    Vurne::IDeviceState* state = nullptr;
    Vurne::IConstantBufferSet* constants = nullptr;  // handed to setConstants only
};

}  // namespace Vaskel
