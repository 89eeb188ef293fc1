#include "Vurne/TestFaults.h"

#include "Util/WritableBytes.h"

namespace Vurne {

void LimitWritableBytesForTests(int64_t bytes)
{
    g_writableBytes = bytes < 0 ? -1 : bytes;
}

}  // namespace Vurne
