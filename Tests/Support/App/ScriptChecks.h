#pragma once
// Start scripts that check themselves inside a headless application.
// `expect(actual, wanted, what)` and `expectError(f, what)` raise a script
// error on a mismatch (which shows the error box), `frames(n)` waits n
// frames, and a checked script sets SQMATH_RET_8 once it reaches its end.
#include <string>

class CHeadlessApp;

namespace ScriptChecks {

// The helper functions above, as script source.
extern const char* const kHelpers;

// The helpers, `prelude`, then `body` followed by the end marker and an
// endless Suspend loop, so the script idles until the test stops the game.
std::string checkedScript(const std::string& prelude, const std::string& body);

// The script reached its end, and no error box was shown on the way.
void expectFinished(const CHeadlessApp& app);

}  // namespace ScriptChecks
