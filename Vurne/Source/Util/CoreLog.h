#pragma once
// The core's one failure path: the reason goes to standard error (the log of
// a process without a console), the caller returns the code.
#include <string>

namespace Vurne {

// Writes "vurne: <reason>" and returns -1, so each failure is one line:
//   if (w <= 0) return ReportFailure("screen width must be positive");
int ReportFailure(const std::string& reason);

// `text` made fit for such a line: control characters become '?' and a text
// longer than 60 bytes is cut (on a character boundary) and ends in "...",
// so an outside value can neither break the line nor flood the log.
std::string ShortForLog(const std::string& text);
// The same in single quotes.
std::string QuoteForLog(const std::string& text);

}  // namespace Vurne
