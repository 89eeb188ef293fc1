// The string library: printf-style `format`, white-space stripping, `split`
// and the `regexp` class. Like the C functions they follow, they treat their
// string arguments as C strings (ending at the first NUL byte).
#include "sqstdstring.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "sqstdrex.h"
#include "sqstdutils.h"

namespace {

// A conversion is '%', flags, at most two width digits, optionally '.' and at
// most two precision digits, and the conversion letter. Longer flag runs than
// this are refused.
constexpr size_t kMaxFormatLength = 20;
constexpr int kMaxFormatDigits = 2;

// Appends sprintf(spec, value). Most conversions fit the stack buffer and are
// formatted once; longer ones are formatted again straight into the output.
template <typename T>
void appendFormatted(std::string& out, const char* spec, T value)
{
    char buffer[128];
    const int n = std::snprintf(buffer, sizeof buffer, spec, value);
    if (n <= 0) return;
    if (static_cast<size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<size_t>(n));
        return;
    }
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(n) + 1);
    std::snprintf(&out[at], static_cast<size_t>(n) + 1, spec, value);
    out.resize(at + static_cast<size_t>(n));
}

// "%.Nf" (or "%f", N = 6) of a finite float, written exactly as printf
// writes it: the float's binary value times 10^N, rounded to the nearest
// integer with ties to even, then split at the decimal point. False, with
// nothing written, when the value is too large or too small for 64-bit
// arithmetic to hold it exactly; printf then does the work.
bool appendFixed(std::string& out, float value, int precision)
{
    static const uint64_t powers[] = {1,      10,      100,      1000,      10000,
                                      100000, 1000000, 10000000, 100000000, 1000000000};
    if (precision < 0 || precision > 9) return false;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const uint32_t biased = (bits >> 23) & 0xFF;
    if (biased == 0xFF) return false;  // inf, nan
    const uint64_t mantissa = biased ? ((bits & 0x7FFFFFu) | 0x800000u) : (bits & 0x7FFFFFu);
    const int exponent = biased ? (int)biased - 150 : -149;
    // value = mantissa * 2^exponent; scaled = value * 10^precision.
    const uint64_t pow10 = powers[precision];
    uint64_t scaled;
    if (exponent >= 0) {
        if (exponent > 9) return false;  // keeps mantissa * 2^exponent * 10^9 below 2^64
        scaled = (mantissa << exponent) * pow10;
    } else {
        const int shift = -exponent;
        if (shift > 63) return false;
        const uint64_t product = mantissa * pow10;  // below 2^24 * 10^9 < 2^54
        scaled = product >> shift;
        const uint64_t rest = product & ((uint64_t(1) << shift) - 1);
        const uint64_t half = uint64_t(1) << (shift - 1);
        if (rest > half || (rest == half && (scaled & 1))) ++scaled;
    }
    if (bits >> 31) out += '-';
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, scaled / pow10).ptr;
    out.append(digits, static_cast<size_t>(end - digits));
    if (precision > 0) {
        char fraction[10];
        uint64_t rest = scaled % pow10;
        for (int i = precision - 1; i >= 0; --i) {
            fraction[i] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        }
        out += '.';
        out.append(fraction, static_cast<size_t>(precision));
    }
    return true;
}

// The precision of a conversion of the form "%.Nf" or "%f" (6); -1 for
// any other form (flags, a width or another letter).
int plainFixedPrecision(const char* spec, size_t specLength)
{
    if (specLength == 2 && spec[1] == 'f') return 6;
    if (spec[1] != '.' || spec[specLength - 1] != 'f') return -1;
    int precision = 0;
    for (size_t i = 2; i + 1 < specLength; ++i) precision = precision * 10 + (spec[i] - '0');
    return precision;
}

// A conversion with no flags, width or precision, such as "%d".
bool isPlain(const char* spec, char letter)
{
    return spec[1] == letter && spec[2] == '\0';
}

// Skips at most kMaxFormatDigits digits; false when there are more.
bool skipDigits(const SQChar* format, size_t& i)
{
    int digits = 0;
    while (std::isdigit(static_cast<unsigned char>(format[i]))) {
        if (++digits > kMaxFormatDigits) return false;
        ++i;
    }
    return true;
}

// Formats one conversion `spec` (ending in its letter) with the argument at idx.
SQRESULT formatArgument(HSQUIRRELVM v, const char* spec, size_t specLength, SQInteger idx, std::string& out)
{
    switch (spec[specLength - 1]) {
        case 's': {
            const SQChar* s = nullptr;
            if (SQ_FAILED(sq_getstring(v, idx, &s))) {
                return sq_throwerror(v, "string expected for the specified format");
            }
            if (isPlain(spec, 's'))
                out.append(s);
            else
                appendFormatted(out, spec, s);
            return SQ_OK;
        }
        case 'd':
        case 'i':
        case 'c': {
            SQInteger i = 0;
            if (SQ_FAILED(sq_getinteger(v, idx, &i))) {
                return sq_throwerror(v, "integer expected for the specified format");
            }
            if (isPlain(spec, 'd') || isPlain(spec, 'i')) {
                char digits[16];
                const auto end = std::to_chars(digits, digits + sizeof digits, static_cast<int>(i)).ptr;
                out.append(digits, static_cast<size_t>(end - digits));
            } else {
                appendFormatted(out, spec, static_cast<int>(i));
            }
            return SQ_OK;
        }
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
            SQInteger i = 0;
            if (SQ_FAILED(sq_getinteger(v, idx, &i))) {
                return sq_throwerror(v, "integer expected for the specified format");
            }
            appendFormatted(out, spec, static_cast<unsigned int>(i));
            return SQ_OK;
        }
        case 'f':
        case 'g':
        case 'G':
        case 'e':
        case 'E': {
            SQFloat f = 0;
            if (SQ_FAILED(sq_getfloat(v, idx, &f))) {
                return sq_throwerror(v, "float expected for the specified format");
            }
            const int precision = plainFixedPrecision(spec, specLength);
            if (precision >= 0 && appendFixed(out, f, precision)) return SQ_OK;
            appendFormatted(out, spec, static_cast<double>(f));
            return SQ_OK;
        }
        default:
            return sq_throwerror(v, "invalid format");
    }
}

SQRESULT formatInto(HSQUIRRELVM v, SQInteger nformatstringidx, std::string& out);

// The text of one format() call is built here; the buffer is kept from one
// call to the next instead of being allocated each time.
std::string& formatBuffer()
{
    static thread_local std::string buffer;
    return buffer;
}

SQInteger string_format(HSQUIRRELVM v)
{
    std::string& out = formatBuffer();
    if (SQ_FAILED(formatInto(v, 2, out))) return SQ_ERROR;
    sq_pushstring(v, out.data(), static_cast<SQInteger>(out.size()));
    return 1;
}

const SQChar* stringArg(HSQUIRRELVM v, SQInteger idx)
{
    const SQChar* s = "";
    sq_getstring(v, idx, &s);
    return s;
}

bool isSpace(SQChar c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

void pushStripped(HSQUIRRELVM v, bool left, bool right)
{
    const SQChar* s = stringArg(v, 2);
    const SQChar* begin = s;
    const SQChar* end = s + std::strlen(s);
    if (left) {
        while (begin < end && isSpace(*begin)) ++begin;
    }
    if (right) {
        while (end > begin && isSpace(end[-1])) --end;
    }
    sq_pushstring(v, begin, static_cast<SQInteger>(end - begin));
}

SQInteger string_strip(HSQUIRRELVM v)
{
    pushStripped(v, true, true);
    return 1;
}

SQInteger string_lstrip(HSQUIRRELVM v)
{
    pushStripped(v, true, false);
    return 1;
}

SQInteger string_rstrip(HSQUIRRELVM v)
{
    pushStripped(v, false, true);
    return 1;
}

// split(s, separators): the pieces between any of the separator characters;
// empty pieces are dropped.
SQInteger string_split(HSQUIRRELVM v)
{
    const SQChar* s = stringArg(v, 2);
    const SQChar* separators = stringArg(v, 3);
    if (*separators == '\0') return sq_throwerror(v, "empty separators string");
    sq_newarray(v, 0);
    const SQChar* p = s;
    while (*p != '\0') {
        size_t gap = std::strspn(p, separators);
        p += gap;
        size_t piece = std::strcspn(p, separators);
        if (piece == 0) break;
        sq_pushstring(v, p, static_cast<SQInteger>(piece));
        sq_arrayappend(v, -2);
        p += piece;
    }
    return 1;
}

const int regexpTagAnchor = 0;

SQUserPointer regexpTag()
{
    return const_cast<int*>(&regexpTagAnchor);
}

SQInteger releaseRegexp(SQUserPointer p, SQInteger)
{
    delete static_cast<SQRex*>(p);
    return 1;
}

SQRex* getRegexp(HSQUIRRELVM v)
{
    SQUserPointer up = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 1, &up, regexpTag()))) return nullptr;
    if (up == nullptr) sq_throwerror(v, "invalid regexp");
    return static_cast<SQRex*>(up);
}

// search and capture make {begin, end} tables. Their closures carry the two
// key strings as free variables, which the machine pushes after the
// arguments, so that no call looks the keys up in the string table.
constexpr SQUnsignedInteger kMatchKeyCount = 2;

struct SMatchKeys {
    SQInteger begin;  // stack slots of the key strings
    SQInteger end;
    SQInteger argumentCount;
};

SMatchKeys matchKeys(HSQUIRRELVM v)
{
    const SQInteger top = sq_gettop(v);
    return {top - 1, top, top - static_cast<SQInteger>(kMatchKeyCount)};
}

// The start position argument of search/capture (default 0).
SQInteger startArg(HSQUIRRELVM v, const SMatchKeys& keys)
{
    SQInteger start = 0;
    if (keys.argumentCount > 2) sq_getinteger(v, 3, &start);
    return start;
}

void pushMatch(HSQUIRRELVM v, const SQRexMatch& m, const SMatchKeys& keys)
{
    sq_newtable(v);
    sq_push(v, keys.begin);
    sq_pushinteger(v, m.begin);
    sq_rawset(v, -3);
    sq_push(v, keys.end);
    sq_pushinteger(v, m.end);
    sq_rawset(v, -3);
}

SQInteger regexp_constructor(HSQUIRRELVM v)
{
    std::string error;
    std::unique_ptr<SQRex> rex = SQRex::compile(stringArg(v, 2), error);
    if (!rex) return sq_throwerror(v, error.c_str());
    SQUserPointer old = nullptr;
    sq_getinstanceup(v, 1, &old, nullptr);
    if (SQ_FAILED(sq_setinstanceup(v, 1, rex.get()))) return SQ_ERROR;
    rex.release();
    sq_setreleasehook(v, 1, releaseRegexp);
    if (old != nullptr) delete static_cast<SQRex*>(old);
    return 0;
}

SQInteger regexp_match(HSQUIRRELVM v)
{
    SQRex* self = getRegexp(v);
    if (self == nullptr) return SQ_ERROR;
    const bool matched = self->match(stringArg(v, 2));
    if (self->ranOutOfStack()) return sq_throwerror(v, "stack overflow");
    sq_pushbool(v, matched ? SQTrue : SQFalse);
    return 1;
}

SQInteger regexp_search(HSQUIRRELVM v)
{
    const SMatchKeys keys = matchKeys(v);
    SQRex* self = getRegexp(v);
    if (self == nullptr) return SQ_ERROR;
    SQRexMatch found;
    if (!self->search(stringArg(v, 2), startArg(v, keys), found)) {
        if (self->ranOutOfStack()) return sq_throwerror(v, "stack overflow");
        sq_pushnull(v);
        return 1;
    }
    pushMatch(v, found, keys);
    return 1;
}

SQInteger regexp_capture(HSQUIRRELVM v)
{
    const SMatchKeys keys = matchKeys(v);
    SQRex* self = getRegexp(v);
    if (self == nullptr) return SQ_ERROR;
    SQRexMatch found;
    if (!self->search(stringArg(v, 2), startArg(v, keys), found)) {
        if (self->ranOutOfStack()) return sq_throwerror(v, "stack overflow");
        sq_pushnull(v);
        return 1;
    }
    sq_newarray(v, 0);
    for (int i = 0; i < self->subExpCount(); ++i) {
        pushMatch(v, self->subExp(i), keys);
        sq_arrayappend(v, -2);
    }
    return 1;
}

SQInteger regexp_subexpcount(HSQUIRRELVM v)
{
    SQRex* self = getRegexp(v);
    if (self == nullptr) return SQ_ERROR;
    sq_pushinteger(v, self->subExpCount());
    return 1;
}

SQInteger regexp__typeof(HSQUIRRELVM v)
{
    sq_pushstring(v, "regexp", -1);
    return 1;
}

const SQRegFunction regexpMethods[] = {
    {"constructor", regexp_constructor, 2, ".s"},
    {"search", regexp_search, -2, "xsn"},
    {"match", regexp_match, 2, "xs"},
    {"capture", regexp_capture, -2, "xsn"},
    {"subexpcount", regexp_subexpcount, 1, "x"},
    {"_typeof", regexp__typeof, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

// As sqstd_registerfunctions, giving search and capture their key strings.
void registerRegexpMethods(HSQUIRRELVM v)
{
    for (const SQRegFunction* f = regexpMethods; f->name != nullptr; ++f) {
        sq_pushstring(v, f->name, -1);
        SQUnsignedInteger freeVariables = 0;
        if (f->f == regexp_search || f->f == regexp_capture) {
            // sq_newclosure takes the free variables from the top down, and
            // a call pushes them in that order: "begin" ends up below "end".
            sq_pushstring(v, "end", -1);
            sq_pushstring(v, "begin", -1);
            freeVariables = kMatchKeyCount;
        }
        sq_newclosure(v, f->f, freeVariables);
        sq_setparamscheck(v, f->nparamscheck, f->typemask);
        sq_setnativeclosurename(v, -1, f->name);
        sq_newslot(v, -3, SQFalse);
    }
}

const SQRegFunction stringGlobals[] = {
    {"format", string_format, -2, ".s"}, {"strip", string_strip, 2, ".s"},
    {"lstrip", string_lstrip, 2, ".s"},  {"rstrip", string_rstrip, 2, ".s"},
    {"split", string_split, 3, ".ss"},   {nullptr, nullptr, 0, nullptr},
};

}  // namespace

namespace {

// Formats the arguments from nformatstringidx on into out (emptied first).
SQRESULT formatInto(HSQUIRRELVM v, SQInteger nformatstringidx, std::string& out)
{
    const SQChar* format = nullptr;
    if (SQ_FAILED(sq_getstring(v, nformatstringidx, &format))) return sq_throwerror(v, "string expected");
    SQInteger nparam = nformatstringidx + 1;
    out.clear();
    size_t i = 0;
    while (format[i] != '\0') {
        if (format[i] != '%') {
            // The literal run up to the next conversion, in one piece.
            const char* run = format + i;
            const char* next = std::strchr(run, '%');
            const size_t length = next ? static_cast<size_t>(next - run) : std::strlen(run);
            out.append(run, length);
            i += length;
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        size_t start = i++;
        while (format[i] != '\0' && std::strchr("-+ #0", format[i]) != nullptr) ++i;
        if (i - start > kMaxFormatLength) return sq_throwerror(v, "format too long");
        if (!skipDigits(format, i)) return sq_throwerror(v, "width format too long");
        if (format[i] == '.') {
            ++i;
            if (!skipDigits(format, i)) return sq_throwerror(v, "precision format too long");
        }
        if (nparam > sq_gettop(v))
            return sq_throwerror(v, "not enough paramters for the given format string");
        if (format[i] == '\0') return sq_throwerror(v, "invalid format");
        // At most '%', the flags, two width digits, '.', two precision digits and the letter.
        char spec[kMaxFormatLength + 2 * kMaxFormatDigits + 3];
        const size_t specLength = i - start + 1;
        std::memcpy(spec, format + start, specLength);
        spec[specLength] = '\0';
        ++i;
        if (SQ_FAILED(formatArgument(v, spec, specLength, nparam, out))) return SQ_ERROR;
        ++nparam;
    }
    // The text becomes a string, whose length (and that plus its NUL) is an SQInteger.
    if (out.size() >= static_cast<size_t>(std::numeric_limits<SQInteger>::max()))
        return sq_throwerror(v, "string too long");
    return SQ_OK;
}

}  // namespace

SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger* outlen, SQChar** output)
{
    std::string& out = formatBuffer();
    if (SQ_FAILED(formatInto(v, nformatstringidx, out))) return SQ_ERROR;
    SQChar* pad = sq_getscratchpad(v, static_cast<SQInteger>(out.size()) + 1);
    std::memcpy(pad, out.data(), out.size());
    pad[out.size()] = '\0';
    *outlen = static_cast<SQInteger>(out.size());
    *output = pad;
    return SQ_OK;
}

SQRESULT sqstd_register_stringlib(HSQUIRRELVM v)
{
    sq_pushstring(v, "regexp", -1);
    sq_newclass(v, SQFalse);
    sq_settypetag(v, -1, regexpTag());
    registerRegexpMethods(v);
    sq_newslot(v, -3, SQFalse);
    sqstd_registerfunctions(v, stringGlobals);
    return SQ_OK;
}
