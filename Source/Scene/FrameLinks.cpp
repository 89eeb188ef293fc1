#include "Scene/FrameLinks.h"

#include "App/CTask.h"
#include "App/CTaskObject.h"

namespace Vaskel {

CFrame* linkFrameByName(CFrame& frame, const CTask* task, const std::string& name, CFrame* fallback)
{
    CFrame* parent = fallback;
    if (!name.empty() && task) {
        if (CTaskObject* found = task->findObject(name)) {
            CFrame* engineObject = found->getEngineObject();
            if (!engineObject || !frame.isSelfOrDescendant(engineObject)) parent = engineObject;
        }
    }
    // A fallback below the frame would loop as well: then the frame is a root.
    if (parent && frame.isSelfOrDescendant(parent)) parent = nullptr;
    frame.setParent(parent);
    return parent;
}

}  // namespace Vaskel
