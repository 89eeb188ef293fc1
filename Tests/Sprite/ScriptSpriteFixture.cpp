/*
 * Runs script text on the application's script host, hands outcomes back as strings, and draws
 * single frames of the main task. results() builds an expression for eval(), which has run() store
 * its text in the root table and then reads it from there.
 */
#include "ScriptSpriteFixture.h"

#include "App/CTask.h"
#include "RunScriptText.h"
#include "Script/CSquirrel.h"

namespace {

constexpr const char* kHelpers = R"(
function show(value) { return value == null ? "null" : value.tostring() }
function fails(f) { try { f(); return "no error" } catch (e) { return e } }
)";

}  // namespace

std::string ScriptSpriteFixture::run(const std::string& source)
{
    return Harness::runScriptText(app().scriptHost->vm, std::string(kHelpers) + source);
}

std::string ScriptSpriteFixture::eval(const std::string& setup, const std::string& expression)
{
    const std::string error = run(setup + "\n::result <- show(" + expression + ")");
    if (!error.empty()) return "error: " + error;
    HSQUIRRELVM v = app().scriptHost->vm;
    const SQInteger top = sq_gettop(v);
    sq_pushroottable(v);
    sq_pushstring(v, "result", -1);
    std::string text = "<missing>";
    const SQChar* value = nullptr;
    if (SQ_SUCCEEDED(sq_get(v, -2)) && SQ_SUCCEEDED(sq_getstring(v, -1, &value))) text = value;
    // Putting the old top back clears the stack whether or not the lookup pushed a value.
    sq_settop(v, top);
    return text;
}

std::string ScriptSpriteFixture::results(const std::string& setup, int count)
{
    std::string expression = "\"\"";
    // The leading empty string turns the sum into text: a count of 2 gives "" + SQMATH_RET_1 + ","
    // + SQMATH_RET_2.
    for (int i = 1; i <= count; ++i)
        expression += std::string(i > 1 ? " + \",\"" : "") + " + SQMATH_RET_" + std::to_string(i);
    return eval(setup, expression);
}

Vurne::ITexture* ScriptSpriteFixture::frame()
{
    device().BeginScene();
    const uint32_t black = 0xFF000000u;
    device().Clear(1, &black);
    Vaskel::CTask& task = mainTask();
    task.updateWorldMatrix();
    task.buildDrawLists();
    task.render();
    // Objects step after the render, so the picture shows the state before this step.
    task.updateObjects();
    nextFrame(16);
    return device().GetBackBuffer();
}
