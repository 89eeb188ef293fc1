/*
 * Hands the byte limit to a shared counter, and the Begin failure to the state object after a
 * checked downcast.
 */
#include "Vurne/TestFaults.h"

#include "Render/CDeviceState.h"
#include "Util/WritableBytes.h"

namespace Vurne {

void LimitWritableBytesForTests(int64_t bytes)
{
    g_writableBytes = bytes < 0 ? -1 : bytes;
}

void SetBeginFailureForTests(IDeviceState* state, int fail)
{
    if (auto* own = dynamic_cast<CDeviceState*>(state)) own->SetBeginFailure(fail);
}

}  // namespace Vurne
