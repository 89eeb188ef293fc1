#pragma once
// The math types the renderer works with.
#include "Vurne/ColorF.h"
#include "Vurne/Matrix4x4.h"
#include "Vurne/Vector2D.h"
#include "Vurne/Vector3D.h"
#include "Vurne/Vector4D.h"
