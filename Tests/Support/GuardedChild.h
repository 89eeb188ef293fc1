#pragma once
// Runs a part of a test in a child process with a guard: a part that would
// wait for ever (an open of a FIFO without a writer) is ended by an alarm
// after TestGuard's time and the test fails, instead of hanging the whole
// run. The guard only bounds a fault; a part that works, however busy the
// machine, ends long before it.
#include <functional>
#include <string>

#include "TestGuard.h"

namespace GuardedChild {

// The text `part` returned in the child, or "killed by signal N" when it
// did not return (14, SIGALRM: it waited past the guard). The child ends
// without running this process's exit handlers.
std::string run(const std::function<std::string()>& part);

}  // namespace GuardedChild
