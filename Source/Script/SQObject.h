#pragma once
// SQObject: base of the script objects that are not drawn. The object joins
// the object list of the task on top of the stack when it is made (no task:
// it joins none) and leaves it when it is destroyed; the task updates it
// every frame. The script instance owns it (ScriptCall.h, ReleaseHook).
#include <string>

#include "App/CTaskObject.h"

namespace Vaskel::Squirrel {

class SQObject : public CTaskObject {
public:
    explicit SQObject(const std::string& name);
    ~SQObject() override;
};

}  // namespace Vaskel::Squirrel
