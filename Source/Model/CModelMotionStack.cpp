/*
 * Balances the references of queued motions: push takes one per entry, and clear, also run on
 * destruction, gives them back.
 */
#include "Model/CModelMotionStack.h"

#include "Model/CModelAnimation.h"

namespace Vaskel {

CModelMotionStack::~CModelMotionStack()
{
    clear();
}

void CModelMotionStack::push(CModelAnimation* motion, int32_t holdTime)
{
    if (motion) motion->addRef();
    entries.push_back({motion, holdTime, 0});
}

void CModelMotionStack::clear()
{
    // Entries may hold a null motion, which has no reference to release.
    for (SMotionQueueEntry& entry : entries)
        if (entry.motion) entry.motion->release();
    entries.clear();
    index = 0;
}

}  // namespace Vaskel
