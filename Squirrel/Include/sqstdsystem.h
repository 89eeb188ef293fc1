// The system library: environment, clock, calendar and file removal/renaming.
#pragma once

#include "squirrel.h"

SQRESULT sqstd_register_systemlib(HSQUIRRELVM v);
