#pragma once
// SquirrelError: the one exception the script binding layer throws. It keeps
// its own copy of the text, so the message stays valid after the machine's
// stack changes. Native entry points of the binding turn it into an ordinary
// script error before control returns to the machine (see ScriptCall.h).
#include <string>

#include "squirrel.h"

namespace Vaskel::Squirrel {

class SquirrelError {
public:
    explicit SquirrelError(std::string message) : text(std::move(message)) {}
    // The machine's last error: its text when it is a string, else "unknown error".
    // The machine's stack is left as it was.
    static SquirrelError fromMachine(HSQUIRRELVM v);

    const std::string& message() const { return text; }

private:
    std::string text;
};

}  // namespace Vaskel::Squirrel
