// The math library: the C math functions, abs, rand/srand, PI and RAND_MAX.
#pragma once

#include "squirrel.h"

SQRESULT sqstd_register_mathlib(HSQUIRRELVM v);
