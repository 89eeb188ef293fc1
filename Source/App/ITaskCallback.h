#pragma once
// What a task runs when the window's close button is pressed (the script's
// close callback implements it).
#include "App/CObject.h"

namespace Vaskel {

class ITaskCallback : public CObject {
public:
    virtual void execute() = 0;
};

}  // namespace Vaskel
