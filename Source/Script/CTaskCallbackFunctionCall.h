#pragma once
// A task's close callback that calls a script function (with the root table
// as `this`). It holds one counted reference to the script value; a value
// that cannot be called fails when the callback runs, through the script
// error handler.
#include "App/ITaskCallback.h"
#include "Script/SquirrelObject.h"

class CTaskCallbackFunctionCall : public Vaskel::ITaskCallback {
public:
    explicit CTaskCallbackFunctionCall(const Vaskel::Squirrel::SquirrelObject& function) : closure(function)
    {
    }

    void execute() override;

    Vaskel::Squirrel::SquirrelObject closure;
};
