#pragma once
// CPointLight: the device-side object of a point light; it holds nothing.
#include "Vurne/IInterface.h"

namespace Vurne {

class CPointLight final : public TRefCounted<IInterface> {};

}  // namespace Vurne
