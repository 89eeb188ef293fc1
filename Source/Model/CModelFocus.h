#pragma once
// CModelFocus: the focus state shared by a character's eyes and face: its
// action state, the range the focus may take (kept, not read) and the
// look-at point stored on every update.
#include "Model/CModelFaceActionState.h"
#include "Vurne/Vector2D.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {

class CModelCharacter;

class CModelFocus : public CModelFaceActionState {
public:
    explicit CModelFocus(CModelCharacter* owner) : m_owner(owner) {}

    CModelCharacter* getOwner() const { return m_owner; }

    Vurne::Vector2D minimum{-1.0f, -0.1f};
    Vurne::Vector2D maximum{1.0f, 0.1f};
    Vurne::Vector3D targetPoint{0.0f, 0.0f, 0.0f};

private:
    CModelCharacter* m_owner;  // not owned
};

}  // namespace Vaskel
