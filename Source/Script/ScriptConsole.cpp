/*
 * Turns script errors into two texts: a report with a shortened call stack, and console text with
 * the full one. Run-time errors arrive through scriptErrorHandler or reportUnhandledScriptError,
 * which share one writer; compile errors have their own handler. The console buffer also works as
 * a flag: once it holds text, no new report is accepted and the unhandled path returns at once.
 * Each error must therefore write its report before its console text.
 */
#include "Script/ScriptConsole.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "App/FileReplacement.h"

namespace Vaskel {

namespace {

// A source name that stands for text typed at a console prints as this (empty).
const std::string& consoleSourceName()
{
    static const std::string name;
    return name;
}

const char* shownSource(const SQChar* source)
{
    if (!source) return "unknown";
    return std::strcmp(source, "console_buffer") == 0 ? consoleSourceName().c_str() : source;
}

void printLocal(HSQUIRRELVM v, const char* name)
{
    // The value stays on the stack for the caller to pop. A type without a case prints nothing.
    switch (sq_gettype(v, -1)) {
        case OT_NULL:
            consolePrintf("\n[%s] NULL\n", name);
            break;
        case OT_INTEGER: {
            SQInteger value = 0;
            sq_getinteger(v, -1, &value);
            consolePrintf("\n[%s] %d", name, static_cast<int>(value));
            break;
        }
        case OT_FLOAT: {
            SQFloat value = 0;
            sq_getfloat(v, -1, &value);
            consolePrintf("\n[%s] %.14g", name, static_cast<double>(value));
            break;
        }
        case OT_BOOL: {
            SQBool value = SQFalse;
            sq_getbool(v, -1, &value);
            consolePrintf("\n[%s] %s", name, value ? "true" : "false");
            break;
        }
        case OT_STRING: {
            const SQChar* value = "";
            sq_getstring(v, -1, &value);
            consolePrintf("\n[%s] \"%s\"", name, value);
            break;
        }
        case OT_USERPOINTER:
            consolePrintf("\n[%s] USERPOINTER", name);
            break;
        case OT_TABLE:
            consolePrintf("\n[%s] TABLE", name);
            break;
        case OT_ARRAY:
            consolePrintf("\n[%s] ARRAY", name);
            break;
        case OT_CLOSURE:
            consolePrintf("\n[%s] CLOSURE", name);
            break;
        case OT_NATIVECLOSURE:
        case OT_GENERATOR:
            consolePrintf("\n[%s] NATIVECLOSURE", name);
            break;
        case OT_USERDATA:
            consolePrintf("\n[%s] USERDATA", name);
            break;
        case OT_THREAD:
            consolePrintf("\n[%s] THREAD", name);
            break;
        case OT_CLASS:
            consolePrintf("\n[%s] CLASS", name);
            break;
        case OT_INSTANCE:
            consolePrintf("\n[%s] INSTANCE", name);
            break;
        case OT_WEAKREF:
            consolePrintf("\n[%s] WEAKREF", name);
            break;
        default:
            break;
    }
}

// The locals of the call levels below this one are left out of both texts.
constexpr SQUnsignedInteger kLocalLevels = 10;

std::string& errorReport()
{
    // Allocated once and never freed, so the string can still be used while static objects are
    // being destroyed at exit.
    static std::string* report = new std::string;
    return *report;
}

// The value on top of the stack as the report shows it.
std::string describeValue(HSQUIRRELVM v)
{
    switch (sq_gettype(v, -1)) {
        case OT_NULL:
            return "null";
        case OT_INTEGER: {
            SQInteger value = 0;
            sq_getinteger(v, -1, &value);
            return std::to_string(value);
        }
        case OT_FLOAT: {
            SQFloat value = 0;
            sq_getfloat(v, -1, &value);
            char text[32];
            // The longest form, such as -1.2345678901234e-308, takes 21 characters and a
            // terminating zero, so 32 bytes are enough.
            std::snprintf(text, sizeof text, "%.14g", static_cast<double>(value));
            return text;
        }
        case OT_BOOL: {
            SQBool value = SQFalse;
            sq_getbool(v, -1, &value);
            return value ? "true" : "false";
        }
        case OT_STRING:
            // The report gives just the length of a string; its contents appear in the console
            // text, through printLocal.
            return "a string of " + std::to_string(sq_getsize(v, -1)) + " bytes";
        case OT_TABLE:
            return "a table";
        case OT_ARRAY:
            return "an array";
        case OT_CLOSURE:
            return "a function";
        case OT_NATIVECLOSURE:
            return "a native function";
        case OT_GENERATOR:
            return "a generator";
        case OT_CLASS:
            return "a class";
        case OT_INSTANCE:
            return "an instance";
        case OT_THREAD:
            return "a thread";
        case OT_WEAKREF:
            return "a weak reference";
        default:
            return "a native value";
    }
}

// A runaway recursion leaves its thousands of call levels: the report shows
// the innermost and the outermost ones and says how many it left out.
constexpr SQInteger kInnermostLevelsShown = 10;
constexpr SQInteger kOutermostLevelsShown = 10;

// Level 0 is the function running now, so the count starts at level 1, as the loop in
// describeCallStack does. The two must start alike, or the gap would be worked out for the wrong
// number of levels.
SQInteger countCallLevels(HSQUIRRELVM v)
{
    SQStackInfos info;
    SQInteger count = 0;
    while (SQ_SUCCEEDED(sq_stackinfos(v, count + 1, &info))) ++count;
    return count;
}

// Each call level from the innermost outward, with its locals.
std::string describeCallStack(HSQUIRRELVM v)
{
    std::string text;
    SQStackInfos info;
    const SQInteger levels = countCallLevels(v);
    // With 25 levels leftOut is 5: levels 1 to 10 are shown, level 11 becomes the gap line, and
    // the jump to 15 plus the loop's own increment goes on at 16, which leaves 16 to 25. With 20
    // levels or fewer there is no gap.
    const SQInteger leftOut = std::max<SQInteger>(0, levels - kInnermostLevelsShown - kOutermostLevelsShown);
    for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(v, level, &info)); ++level) {
        if (leftOut > 0 && level == kInnermostLevelsShown + 1) {
            text += "  ... " + std::to_string(leftOut) + " call levels left out ...\n";
            level += leftOut - 1;
            continue;
        }
        const std::string function = info.funcname ? info.funcname : "unknown";
        // Squirrel gives a native function the line -1, and it has no script locals to list.
        if (info.line < 0) {
            text += "  in native function '" + function + "'\n";
            continue;
        }
        text += "  in function '" + function + "' at " + shownSource(info.source) + " line " +
                std::to_string(info.line) + "\n";
        // Locals are listed for levels 1 to 9; levels further out show their function and line
        // alone.
        if (static_cast<SQUnsignedInteger>(level) >= kLocalLevels) continue;
        for (SQUnsignedInteger index = 0;; ++index) {
            const SQChar* name = sq_getlocal(v, static_cast<SQUnsignedInteger>(level), index);
            if (!name) break;
            text += std::string("      ") + name + " = " + describeValue(v) + "\n";
            // sq_getlocal pushes the value whenever it returns a name, so each one must be popped
            // or the stack would grow with every local.
            sq_pop(v, 1);
        }
    }
    return text;
}

}  // namespace

const std::string& scriptErrorReport()
{
    return errorReport();
}

void reportScriptError(const std::string& text)
{
    // Any console text closes the report to later errors, which keeps the first one, often the
    // cause of the rest. A caller must report before it prints.
    if (consoleBuffer().empty()) errorReport() = text;
}

void clearScriptErrorReport()
{
    // The console text is left alone, and as long as there is some, reportScriptError still drops
    // new reports.
    errorReport().clear();
}

std::string& consoleBuffer()
{
    static std::string* buffer = new std::string;
    return *buffer;
}

void consolePrintf(const char* format, ...)
{
    char text[2048];
    va_list arguments;
    va_start(arguments, format);
    // One call adds at most 2047 bytes; longer text is cut at that length.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    consoleBuffer() += text;
}

void dumpCallStack(HSQUIRRELVM v)
{
    SQStackInfos info;
    for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(v, level, &info)); ++level) {
        consolePrintf("\nスクリプトファイル：%s\nfunction名：%s %d行目", shownSource(info.source),
                      info.funcname ? info.funcname : "unknown", static_cast<int>(info.line));
    }
    consolePrintf("\nLOCALS");
    // Counting from 0 takes in the running function too. sq_getlocal returns null after the last
    // local, for a native function and for a level that does not exist, so a shallow stack needs
    // no check of its own.
    for (SQUnsignedInteger level = 0; level < kLocalLevels; ++level) {
        for (SQUnsignedInteger index = 0;; ++index) {
            const SQChar* name = sq_getlocal(v, level, index);
            if (!name) break;
            printLocal(v, name);
            sq_pop(v, 1);
        }
    }
}

namespace {

// The report and the console text of a run-time error; `message` is null
// when the error is no string.
void reportRunTimeError(HSQUIRRELVM v, const SQChar* message)
{
    // This has to come before the console text below, which would make reportScriptError drop the
    // report.
    reportScriptError(std::string("run-time error: ") + (message ? message : "(no message)") + "\n" +
                      describeCallStack(v));
    consolePrintf("エラーの詳細：");
    // The message is passed as an argument, so a percent sign in it is not read as a format.
    consolePrintf("%s", message ? message : "不明");
    dumpCallStack(v);
}

}  // namespace

// An error that reaches here stops the game. The frames it leaves next
// would let go of a save the script still holds open, and so finish it:
// the saves still open are discarded first, as each holds only a part.
SQInteger scriptErrorHandler(HSQUIRRELVM v)
{
    discardOpenSaves();
    if (sq_gettop(v) < 1) return 0;
    const SQChar* message = nullptr;
    // Squirrel calls an error handler with `this` in slot 1 and the thrown value in slot 2.
    // Scripts can throw values of other types, and those are reported without a message.
    const bool hasMessage =
        sq_gettop(v) >= 2 && sq_gettype(v, 2) == OT_STRING && SQ_SUCCEEDED(sq_getstring(v, 2, &message));
    reportRunTimeError(v, hasMessage ? message : nullptr);
    return 0;
}

void reportUnhandledScriptError(HSQUIRRELVM v)
{
    // Console text is taken to mean that the error has been reported already, as when
    // scriptErrorHandler ran for it; a second pass would append the same details again.
    if (!consoleBuffer().empty()) return;
    discardOpenSaves();
    const SQInteger top = sq_gettop(v);
    try {
        sq_getlasterror(v);
    } catch (const std::bad_alloc&) {
        // No room to take the error onto the stack: memory is what ran out.
        reportScriptError("run-time error: out of memory\n");
        consolePrintf("エラーの詳細：out of memory");
        return;
    }
    const SQChar* message = nullptr;
    if (sq_gettype(v, -1) != OT_STRING || SQ_FAILED(sq_getstring(v, -1, &message))) message = nullptr;
    // The message stays on the stack, and so alive, while it is written.
    reportRunTimeError(v, message);
    sq_settop(v, top);
}

void compileErrorHandler(HSQUIRRELVM, const SQChar* description, const SQChar* source, SQInteger line,
                         SQInteger column)
{
    // The report goes first here too. If several compile errors follow one another, it keeps the
    // first while the console text collects them all.
    reportScriptError(std::string("compile error in ") + shownSource(source) + " line " +
                      std::to_string(line) + ", column " + std::to_string(column) + ": " +
                      (description ? description : "") + "\n");
    consolePrintf("\nスクリプトのコンパイルに失敗しました");
    consolePrintf("\n%s %d行、%d文字目 : error %s", shownSource(source), static_cast<int>(line),
                  static_cast<int>(column), description ? description : "");
}

}  // namespace Vaskel
