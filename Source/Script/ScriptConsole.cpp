#include "Script/ScriptConsole.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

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

}  // namespace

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
    for (SQUnsignedInteger level = 0; level < 10; ++level) {
        for (SQUnsignedInteger index = 0;; ++index) {
            const SQChar* name = sq_getlocal(v, level, index);
            if (!name) break;
            printLocal(v, name);
            sq_pop(v, 1);
        }
    }
}

SQInteger scriptErrorHandler(HSQUIRRELVM v)
{
    if (sq_gettop(v) < 1) return 0;
    consolePrintf("エラーの詳細：");
    const SQChar* message = nullptr;
    if (sq_gettop(v) >= 2 && sq_gettype(v, 2) == OT_STRING && SQ_SUCCEEDED(sq_getstring(v, 2, &message))) {
        consolePrintf("%s", message);
    } else {
        consolePrintf("%s", "不明");
    }
    dumpCallStack(v);
    return 0;
}

void compileErrorHandler(HSQUIRRELVM, const SQChar* description, const SQChar* source, SQInteger line,
                         SQInteger column)
{
    consolePrintf("\nスクリプトのコンパイルに失敗しました");
    consolePrintf("\n%s %d行、%d文字目 : error %s", shownSource(source), static_cast<int>(line),
                  static_cast<int>(column), description ? description : "");
}

}  // namespace Vaskel
