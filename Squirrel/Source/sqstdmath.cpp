// The math library. Functions compute in double precision on the script's
// float arguments and return floats.
//
// rand()/srand() reproduce the C runtime generator of the platform the game
// scripts were written for, so that seeded sequences come out as they did there:
// state = state * 214013 + 2531011 (mod 2^32), result = bits 16..30 of the state,
// RAND_MAX = 32767, and the state starts as if seeded with 1. Like the C
// runtime's, the state is one per process.
#include "sqstdmath.h"

#include <atomic>
#include <cmath>
#include <cstdint>

#include "sqstdutils.h"

namespace {

constexpr SQInteger kRandMax = 0x7FFF;
std::atomic<uint32_t> randState{1};

uint32_t nextRandom()
{
    uint32_t state = randState.load(std::memory_order_relaxed);
    uint32_t next = 0;
    do {
        next = state * 214013u + 2531011u;
    } while (!randState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return (next >> 16) & 0x7FFFu;
}

SQFloat floatArg(HSQUIRRELVM v, SQInteger idx)
{
    SQFloat f = 0;
    sq_getfloat(v, idx, &f);
    return f;
}

template <double (*F)(double)>
SQInteger unaryFunction(HSQUIRRELVM v)
{
    sq_pushfloat(v, static_cast<SQFloat>(F(floatArg(v, 2))));
    return 1;
}

template <double (*F)(double, double)>
SQInteger binaryFunction(HSQUIRRELVM v)
{
    sq_pushfloat(v, static_cast<SQFloat>(F(floatArg(v, 2), floatArg(v, 3))));
    return 1;
}

double cSqrt(double x)
{
    return std::sqrt(x);
}
double cSin(double x)
{
    return std::sin(x);
}
double cCos(double x)
{
    return std::cos(x);
}
double cAsin(double x)
{
    return std::asin(x);
}
double cAcos(double x)
{
    return std::acos(x);
}
double cLog(double x)
{
    return std::log(x);
}
double cLog10(double x)
{
    return std::log10(x);
}
double cTan(double x)
{
    return std::tan(x);
}
double cAtan(double x)
{
    return std::atan(x);
}
double cFloor(double x)
{
    return std::floor(x);
}
double cCeil(double x)
{
    return std::ceil(x);
}
double cExp(double x)
{
    return std::exp(x);
}
double cFabs(double x)
{
    return std::fabs(x);
}
double cAtan2(double y, double x)
{
    return std::atan2(y, x);
}
double cPow(double x, double y)
{
    return std::pow(x, y);
}

// abs(n): integer absolute value; a float is truncated first. The most negative
// integer is its own absolute value (it wraps, as all integer arithmetic does).
SQInteger math_abs(HSQUIRRELVM v)
{
    SQInteger n = 0;
    sq_getinteger(v, 2, &n);
    uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    sq_pushinteger(v, static_cast<SQInteger>(magnitude));
    return 1;
}

SQInteger math_srand(HSQUIRRELVM v)
{
    SQInteger seed = 0;
    sq_getinteger(v, 2, &seed);
    randState.store(static_cast<uint32_t>(seed), std::memory_order_relaxed);
    return 0;
}

SQInteger math_rand(HSQUIRRELVM v)
{
    sq_pushinteger(v, static_cast<SQInteger>(nextRandom()));
    return 1;
}

const SQRegFunction mathGlobals[] = {
    {"sqrt", unaryFunction<cSqrt>, 2, ".n"},
    {"sin", unaryFunction<cSin>, 2, ".n"},
    {"cos", unaryFunction<cCos>, 2, ".n"},
    {"asin", unaryFunction<cAsin>, 2, ".n"},
    {"acos", unaryFunction<cAcos>, 2, ".n"},
    {"log", unaryFunction<cLog>, 2, ".n"},
    {"log10", unaryFunction<cLog10>, 2, ".n"},
    {"tan", unaryFunction<cTan>, 2, ".n"},
    {"atan", unaryFunction<cAtan>, 2, ".n"},
    {"atan2", binaryFunction<cAtan2>, 3, ".nn"},
    {"pow", binaryFunction<cPow>, 3, ".nn"},
    {"floor", unaryFunction<cFloor>, 2, ".n"},
    {"ceil", unaryFunction<cCeil>, 2, ".n"},
    {"exp", unaryFunction<cExp>, 2, ".n"},
    {"srand", math_srand, 2, ".n"},
    {"rand", math_rand, 1, "."},
    {"fabs", unaryFunction<cFabs>, 2, ".n"},
    {"abs", math_abs, 2, ".n"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

SQRESULT sqstd_register_mathlib(HSQUIRRELVM v)
{
    sqstd_registerfunctions(v, mathGlobals);
    sq_pushstring(v, "RAND_MAX", -1);
    sq_pushinteger(v, kRandMax);
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, "PI", -1);
    sq_pushfloat(v, static_cast<SQFloat>(3.14159265358979323846));
    sq_newslot(v, -3, SQFalse);
    return SQ_OK;
}
