/*
 * Builds scripts that check themselves and reads their verdict back from the recorded boxes and
 * one math register.
 */
#include "ScriptChecks.h"

#include <gtest/gtest.h>

#include "App/CApp.h"
#include "CHeadlessApp.h"
#include "Script/CSquirrel.h"
#include "Script/ScriptConsole.h"

namespace ScriptChecks {

const char* const kHelpers =
    "function expect(actual, wanted, what) {\n"
    "  if (actual != wanted) throw what + \": got \" + actual + \", wanted \" + wanted\n"
    "}\n"
    "function expectError(f, what) {\n"
    "  try { f() } catch (e) { expect(e, \"Incorrect function argument\", what); return }\n"
    "  throw what + \": no error\"\n"
    "}\n"
    "function frames(n) { for (local i = 0; i < n; i++) Suspend() }\n";

std::string checkedScript(const std::string& prelude, const std::string& body)
{
    // Nothing separates prelude from body, so prelude must end its own last line; the newline
    // after body keeps a closing line comment from swallowing the marker.
    return kHelpers + prelude + body + "\nSQMATH_RET_8 = 1.0\nwhile (true) Suspend()\n";
}

void expectFinished(const CHeadlessApp& app)
{
    // Both checks are needed: a script still waiting in Suspend has shown no box either, but has
    // not set the register.
    EXPECT_TRUE(app.boxes().empty()) << Vaskel::consoleBuffer();
    ASSERT_NE(Vaskel::CApp::instance, nullptr);
    EXPECT_EQ(Vaskel::CApp::instance->scriptHost->mathRegisters[Vaskel::Squirrel::SMathRegisters::RET_8],
              1.0f)
        << "the script did not reach its end";
}

}  // namespace ScriptChecks
