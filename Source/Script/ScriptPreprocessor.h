#pragma once
// The source preprocessor: converts script text to UTF-8 from its code page
// (UTF-8 when it starts with a byte-order mark, else the configured one),
// turns a run of one to six dots directly before "//" into spaces and, with
// the rewrite flag, makes every "function " a member of `CCommand`.
#include <string>

namespace Vaskel {

void preprocessSource(std::string& text, int rewriteFlag);

}  // namespace Vaskel
