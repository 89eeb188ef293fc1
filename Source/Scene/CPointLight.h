#pragma once
// CPointLight: the animated state of one point light (position, rotation in
// degrees, colour, power, size and range, each a tween; a timed spline that
// can drive the position) and the device's light object. Nothing lights
// anything with it yet: scripts set, tween and read its values. Until
// create has made the light object, update leaves everything as it is.
#include <string>

#include "App/CRenderingTaskObject.h"
#include "Tween/CTimedNouniformSpline.h"
#include "Tween/CTweenValue.h"
#include "Vurne/Vector3D.h"

namespace Vurne {
class IInterface;
}

namespace Vaskel {

class CPointLight : public CRenderingTaskObject {
public:
    static constexpr float kDefaultRange = 360.0f;

    explicit CPointLight(const std::string& name);
    ~CPointLight() override;

    // Replaces the light object and jumps to the position; 0.
    int create(const Vurne::Vector3D& at);
    // -1 without a light object, else 0.
    int update() override;
    // The position takes the path's current value.
    void followPath();

    Vurne::IInterface* lightObject = nullptr;  // one reference
    CTweenValue3D position;
    CTweenValue3D colour;
    CTweenValue1D power;
    CTweenValue3D rotation;
    CTweenValue1D range;
    CTweenValue1D size;
    CTimedNouniformSpline<Vurne::Vector3D> path;
};

}  // namespace Vaskel
