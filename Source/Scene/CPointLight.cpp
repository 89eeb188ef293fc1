/*
 * Keeps a light's tweened values and advances them once per update, letting the path override the
 * position tween.
 */
#include "Scene/CPointLight.h"

#include "Scene/CScene.h"
#include "Vurne/IInterface.h"
#include "Vurne/IRenderDevice.h"

namespace Vaskel {

CPointLight::CPointLight(const std::string& name) : CRenderingTaskObject(name)
{
    position.start({}, {}, 0, 0);
    colour.start({}, {}, 0, 0);
    power.start(0.0f, 0.0f, 0, 0);
    rotation.start({}, {}, 0, 0);
    range.start(kDefaultRange, kDefaultRange, 0, 0);
    size.start(0.0f, 0.0f, 0, 0);
}

CPointLight::~CPointLight()
{
    if (lightObject) lightObject->Release();
}

int CPointLight::create(const Vurne::Vector3D& at)
{
    if (lightObject) lightObject->Release();
    Vurne::IRenderDevice* device = CScene::renderDevice();
    // Without a device the field becomes null rather than keep the released object, and update
    // then answers -1.
    lightObject = device ? device->CreatePointLight() : nullptr;
    position.start(position.m_value, at, 0, 0);
    return 0;
}

void CPointLight::followPath()
{
    position.m_value = path.m_value;
    // Recomputed by hand, because update calls this after the position tween's own step.
    position.m_scaledValue = path.m_value * position.m_scale;
}

int CPointLight::update()
{
    if (!lightObject) return -1;
    position.update();
    // Runs after position.update, so in a frame where both move the path's value stands.
    if (path.update()) followPath();
    colour.update();
    power.update();
    rotation.update();
    size.update();
    range.update();
    return 0;
}

}  // namespace Vaskel
