// The system library: environment variables, processor and calendar time,
// and removing or renaming files. `system` is present for scripts that name it
// but never runs a command: nothing in the engine needs a shell, and a script
// must not be able to start one.
#include "sqstdsystem.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "sqstdutils.h"

namespace {

SQInteger system_getenv(HSQUIRRELVM v)
{
    const SQChar* name = nullptr;
    sq_getstring(v, 2, &name);
    const char* value = std::getenv(name);
    if (value == nullptr) {
        sq_pushnull(v);
    } else {
        sq_pushstring(v, value, -1);
    }
    return 1;
}

SQInteger system_system(HSQUIRRELVM v)
{
    sq_pushinteger(v, -1);  // refused: the result a failed command gives
    return 1;
}

// clock(): processor time used, in seconds.
SQInteger system_clock(HSQUIRRELVM v)
{
    sq_pushfloat(v, static_cast<SQFloat>(static_cast<double>(std::clock()) / CLOCKS_PER_SEC));
    return 1;
}

// time(): seconds since 1970 (the script integer's 32 bits).
SQInteger system_time(HSQUIRRELVM v)
{
    sq_pushinteger(v, static_cast<SQInteger>(std::time(nullptr)));
    return 1;
}

SQInteger system_remove(HSQUIRRELVM v)
{
    const SQChar* path = nullptr;
    sq_getstring(v, 2, &path);
    if (std::remove(path) != 0) return sq_throwerror(v, "remove() failed");
    return 0;
}

SQInteger system_rename(HSQUIRRELVM v)
{
    const SQChar* from = nullptr;
    const SQChar* to = nullptr;
    sq_getstring(v, 2, &from);
    sq_getstring(v, 3, &to);
    if (std::rename(from, to) != 0) return sq_throwerror(v, "rename() failed");
    return 0;
}

void setIntegerSlot(HSQUIRRELVM v, const SQChar* name, SQInteger value)
{
    sq_pushstring(v, name, -1);
    sq_pushinteger(v, value);
    sq_newslot(v, -3, SQFalse);
}

// date([time [, 'u' | 'l']]): the calendar fields of a time, in UTC with 'u'
// and local time otherwise; month counts from 0, wday from Sunday.
SQInteger system_date(HSQUIRRELVM v)
{
    SQInteger seconds = static_cast<SQInteger>(std::time(nullptr));
    SQInteger format = 'l';
    if (sq_gettop(v) > 1) sq_getinteger(v, 2, &seconds);
    if (sq_gettop(v) > 2) sq_getinteger(v, 3, &format);
    std::time_t t = seconds;
    std::tm fields{};
    bool ok = format == 'u' ? gmtime_r(&t, &fields) != nullptr : localtime_r(&t, &fields) != nullptr;
    if (!ok) return sq_throwerror(v, "crt api failure");
    sq_newtable(v);
    setIntegerSlot(v, "sec", fields.tm_sec);
    setIntegerSlot(v, "min", fields.tm_min);
    setIntegerSlot(v, "hour", fields.tm_hour);
    setIntegerSlot(v, "day", fields.tm_mday);
    setIntegerSlot(v, "month", fields.tm_mon);
    setIntegerSlot(v, "year", fields.tm_year + 1900);
    setIntegerSlot(v, "wday", fields.tm_wday);
    setIntegerSlot(v, "yday", fields.tm_yday);
    return 1;
}

const SQRegFunction systemGlobals[] = {
    {"getenv", system_getenv, 2, ".s"},  {"system", system_system, 2, ".s"},
    {"date", system_date, -1, ".nn"},    {"clock", system_clock, 1, "."},
    {"time", system_time, 1, "."},       {"remove", system_remove, 2, ".s"},
    {"rename", system_rename, 3, ".ss"}, {nullptr, nullptr, 0, nullptr},
};

}  // namespace

SQRESULT sqstd_register_systemlib(HSQUIRRELVM v)
{
    sqstd_registerfunctions(v, systemGlobals);
    return SQ_OK;
}
