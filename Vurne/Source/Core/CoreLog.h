#pragma once
// The core's one failure path: the reason goes to standard error (the log of
// a process without a console), the caller returns the code.
#include <string>

namespace Vurne {

// Writes "vurne: <reason>" and returns -1, so each failure is one line:
//   if (w <= 0) return ReportFailure("screen width must be positive");
int ReportFailure(const std::string& reason);

}  // namespace Vurne
