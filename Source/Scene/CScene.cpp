#include "Scene/CScene.h"

namespace Vaskel {

void CScene::initialize()
{
    // Render passes exist only with 3D rendering enabled, which this
    // executable never does: the scene keeps none.
    m_hasPasses = false;
}

void CScene::render() {}

}  // namespace Vaskel
