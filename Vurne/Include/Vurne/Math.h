#pragma once
// Every math type of the middleware.
#include "Vurne/CBoxAABB.h"
#include "Vurne/CBoxOBB.h"
#include "Vurne/CLine3D.h"
#include "Vurne/CPlane.h"
#include "Vurne/ColorF.h"
#include "Vurne/Matrix4x4.h"
#include "Vurne/Quaternion.h"
#include "Vurne/Rect2D.h"
#include "Vurne/Vector2D.h"
#include "Vurne/Vector3D.h"
#include "Vurne/Vector4D.h"
