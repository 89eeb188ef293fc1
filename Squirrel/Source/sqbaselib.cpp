// The base library (globals of every machine) and the default delegates:
// the built-in methods of each value type.
#include "sqbaselib.h"

#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

#include "sqarray.h"
#include "sqclass.h"
#include "sqclosure.h"
#include "sqfuncproto.h"
#include "sqpcheader.h"
#include "sqstate.h"
#include "sqstring.h"
#include "sqtable.h"
#include "sqvm.h"

// Parses a string the way tointeger/tofloat do: with a '.' anywhere as a
// float, otherwise as a decimal integer (saturating at 32 bits like the C
// library of a 32-bit build).
// The common forms, a sign and at most 15 digits with or without one '.'
// and nothing else, read without the C library: the digits make an integer
// below 2^53, and dividing it by the power of ten of the fraction digits
// (both exact as doubles) gives the correctly rounded double, the same one
// strtod gives. False for anything else.
static bool parsePlainDecimal(const SQChar* s, bool& isfloat, long long& digits, int& fractionDigits)
{
    // When the result is false the output parameters may already hold part of a number, so the
    // caller must not use them.
    const SQChar* p = s;
    if (*p == '-' || *p == '+') ++p;
    digits = 0;
    fractionDigits = 0;
    isfloat = false;
    int count = 0;
    for (;; ++p) {
        if (*p >= '0' && *p <= '9') {
            // Leading zeros count too, so a 1 written with fifteen zeros before it has 16 digits
            // and goes to the C library instead.
            if (++count > 15) return false;
            digits = digits * 10 + (*p - '0');
            if (isfloat) ++fractionDigits;
        } else if (*p == '.' && !isfloat) {
            isfloat = true;
        } else {
            break;
        }
    }
    // Stops here for a second '.', an exponent, spaces or letters, and for text without a digit
    // such as "", "-" or ".". For "1.2.3" the scan ends at the second '.', and the fallback in
    // str2num then reads 1.2.
    if (*p != '\0' || count == 0) return false;
    // An integer zero has no sign, so "-0.0" loses its minus here and str2num has to look at the
    // text again.
    if (*s == '-') digits = -digits;
    return true;
}

// Leaves an integer or a float in res, depending on whether the text has a '.'. The callers
// convert res to the type they need. False means that no number could be read, and res is then
// untouched.
static bool str2num(const SQChar* s, SQObjectPtr& res)
{
    // The index is the count of fraction digits, which the limit of 15 digits keeps within these
    // 16 entries. For "12.75" the digits are 1275 and the count is 2, so the result is 1275 / 100.
    static const double powers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                    1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    bool isfloat;
    long long digits;
    int fractionDigits;
    if (parsePlainDecimal(s, isfloat, digits, fractionDigits)) {
        if (isfloat) {
            // -0.0 keeps its sign, as strtod gives it.
            double r = (double)digits / powers[fractionDigits];
            if (digits == 0 && *s == '-') r = -0.0;
            res = (SQFloat)r;
        } else {
            // Fifteen digits can exceed 32 bits, so the value is clamped before it is narrowed:
            // "3000000000" becomes 2147483647.
            if (digits > INT_MAX) digits = INT_MAX;
            if (digits < INT_MIN) digits = INT_MIN;
            res = (SQInteger)digits;
        }
        return true;
    }
    // The C library takes the remaining forms. It skips leading white space and ignores what
    // follows the number, so "7 apples" gives 7. Without a '.' an exponent is not understood, and
    // "1e5" gives 1.
    SQChar* end;
    if (std::strchr(s, '.')) {
        double r = std::strtod(s, &end);
        // An end pointer that has not moved means that nothing was converted. That is the one
        // failure here; trailing text is accepted.
        if (s == end) return false;
        res = (SQFloat)r;
    } else {
        errno = 0;
        long long r = std::strtoll(s, &end, 10);
        if (s == end) return false;
        // strtoll itself stops at the limits of long long, so even longer numbers arrive as a huge
        // value and are clamped here like the others.
        if (r > INT_MAX) r = INT_MAX;
        if (r < INT_MIN) r = INT_MIN;
        res = (SQInteger)r;
    }
    return true;
}

// Arrays larger than this are refused with an error instead of exhausting
// the memory of the process.
#define SQ_MAX_ARRAY_SIZE (64 * 1024 * 1024)

static SQInteger base_dummy(HSQUIRRELVM)
{
    return 0;
}

static SQInteger base_collectgarbage(HSQUIRRELVM v)
{
    sq_pushinteger(v, sq_collectgarbage(v));
    return 1;
}

static SQInteger base_getroottable(HSQUIRRELVM v)
{
    v->Push(v->_roottable);
    return 1;
}

static SQInteger base_getconsttable(HSQUIRRELVM v)
{
    v->Push(_ss(v)->_consts);
    return 1;
}

// Both setters give back the table they replaced.
static SQInteger base_setroottable(HSQUIRRELVM v)
{
    // The old table is kept in a local before the call, since the setter overwrites the field it
    // is read from. The new table is the script's argument on top of the stack.
    SQObjectPtr o = v->_roottable;
    if (SQ_FAILED(sq_setroottable(v))) return SQ_ERROR;
    v->Push(o);
    return 1;
}

static SQInteger base_setconsttable(HSQUIRRELVM v)
{
    // As with the root table, the old value has to be read before the setter replaces it.
    SQObjectPtr o = _ss(v)->_consts;
    if (SQ_FAILED(sq_setconsttable(v))) return SQ_ERROR;
    v->Push(o);
    return 1;
}

static SQInteger base_seterrorhandler(HSQUIRRELVM v)
{
    sq_seterrorhandler(v);
    return 0;
}

static SQInteger base_setdebughook(HSQUIRRELVM v)
{
    sq_setdebughook(v);
    return 0;
}

static SQInteger base_enabledebuginfo(HSQUIRRELVM v)
{
    SQObjectPtr& o = stack_get(v, 2);
    // The test is for null and not for truth, so any other value, even false, switches the debug
    // information on.
    sq_enabledebuginfo(v, (sq_type(o) != OT_NULL) ? 1 : 0);
    return 0;
}

// Builds a table with the function name, source, line and local variables of one call level. A
// level that sq_stackinfos refuses gives no result, which the script sees as null.
static SQInteger base_getstackinfos(HSQUIRRELVM v)
{
    SQInteger level;
    SQStackInfos si;
    SQInteger seq = 0;
    const SQChar* name = nullptr;
    // The level is the last argument, so it must be read from the top before anything is pushed.
    sq_getinteger(v, -1, &level);
    if (SQ_SUCCEEDED(sq_stackinfos(v, level, &si))) {
        const SQChar* fn = _SC("unknown");
        const SQChar* src = _SC("unknown");
        if (si.funcname) fn = si.funcname;
        if (si.source) src = si.source;
        sq_newtable(v);
        sq_pushstring(v, _SC("func"), -1);
        sq_pushstring(v, fn, -1);
        // The table lies below the key and the value, hence -3. Each sq_createslot takes both off
        // again, which leaves the table on top for the next pair.
        sq_createslot(v, -3);
        sq_pushstring(v, _SC("src"), -1);
        sq_pushstring(v, src, -1);
        sq_createslot(v, -3);
        sq_pushstring(v, _SC("line"), -1);
        sq_pushinteger(v, si.line);
        sq_createslot(v, -3);
        sq_pushstring(v, _SC("locals"), -1);
        // This inner table stays on the stack above its key "locals" while it is filled, and the
        // sq_createslot after the loop stores it in the outer table.
        sq_newtable(v);
        seq = 0;
        // Each successful sq_getlocal pushes the value of the variable and returns its name; a
        // null name ends the list and pushes nothing.
        while ((name = sq_getlocal(v, (SQUnsignedInteger)level, (SQUnsignedInteger)seq))) {
            sq_pushstring(v, name, -1);
            // The value was pushed before its name, but a slot needs the key first, so the value
            // is copied above the name. The stack is then table, value, name, value, which puts
            // the table at -4.
            sq_push(v, -2);
            sq_createslot(v, -4);
            // Removes the first copy of the value, so that the inner table is on top again for the
            // next variable.
            sq_pop(v, 1);
            seq++;
        }
        sq_createslot(v, -3);
        return 1;
    }
    return 0;
}

static SQInteger base_assert(HSQUIRRELVM v)
{
    SQObjectPtr& o = stack_get(v, 2);
    // Floats are compared by value because -0.0 equals zero although its bits are not all zero.
    // The other types are judged by their raw contents, so integer 0 and false fail the assertion.
    bool isfalse = sq_type(o) == OT_FLOAT ? _float(o) == 0.0f : _rawval(o) == 0;
    if (isfalse) return sq_throwerror(v, _SC("assertion failed"));
    return 0;
}

// Reads the optional bounds shared by the slice methods of arrays and strings. Negative bounds are
// passed on as they are, and the caller turns them into positions because it knows the length.
static SQInteger get_slice_params(HSQUIRRELVM v, SQInteger& sidx, SQInteger& eidx, SQObjectPtr& o)
{
    SQInteger top = sq_gettop(v);
    sidx = 0;
    eidx = 0;
    o = stack_get(v, 1);
    SQObjectPtr& start = stack_get(v, 2);
    // A null start counts as 0, so a script can leave it open and still give an end.
    if (sq_type(start) != OT_NULL && sq_isnumeric(start)) sidx = tointeger(start);
    // Slot 1 is the sliced object, so more than two slots mean that an end was given. Without one
    // the slice runs to the end: "abcdef".slice(2) has the bounds 2 and 6.
    if (top > 2) {
        SQObjectPtr& end = stack_get(v, 3);
        if (sq_isnumeric(end)) eidx = tointeger(end);
    } else {
        eidx = sq_getsize(v, 1);
    }
    return 1;
}

static SQInteger base_print(HSQUIRRELVM v)
{
    SQObjectPtr o = stack_get(v, 2);
    SQObjectPtr s;
    v->ToString(o, s);
    // The text is passed as an argument of "%s" and not as the format itself, so a '%' in it is
    // printed as it stands. Without a print function the call does nothing.
    if (_ss(v)->_printfunc) _ss(v)->_printfunc(v, _SC("%s"), _stringval(s));
    return 0;
}

static SQInteger base_compilestring(HSQUIRRELVM v)
{
    SQInteger nargs = sq_gettop(v);
    const SQChar* src = nullptr;
    const SQChar* name = _SC("unnamedbuffer");
    SQInteger size;
    sq_getstring(v, 2, &src);
    size = sq_getsize(v, 2);
    if (nargs > 2) sq_getstring(v, 3, &name);
    // On success the compiled function is on top of the stack and becomes the result. The length
    // comes from the string object instead of being measured again.
    if (SQ_SUCCEEDED(sq_compilebuffer(v, src, size, name, SQFalse))) return 1;
    return SQ_ERROR;
}

static SQInteger base_newthread(HSQUIRRELVM v)
{
    SQObjectPtr& func = stack_get(v, 2);
    SQInteger stksize = 12;
    if (sq_type(func) == OT_CLOSURE) {
        // The stack of the thread is sized from the needs of the function, with 12 slots as the
        // least. A _stacksize of 20 gives 42 slots, while 4 gives 10 and so keeps 12.
        SQInteger s = (_closure(func)->Proto()->_stacksize << 1) + 2;
        if (s > stksize) stksize = s;
    }
    HSQUIRRELVM newv = sq_newthread(v, stksize);
    if (!newv) return sq_throwerror(v, _SC("cannot create a thread"));
    // The new thread is now on top of the caller's stack, which puts the function at -2. It
    // becomes the first value on the thread's own stack, where thread_call expects it. The thread
    // object stays on top as the result.
    sq_move(newv, v, -2);
    return 1;
}

SQInteger base_suspend(HSQUIRRELVM v)
{
    // Slot 1 is `this`. Without an argument a null is pushed, so that there is a value to hand to
    // whoever resumed or called the thread.
    if (sq_gettop(v) < 2) sq_pushnull(v);
    // The result must be returned unchanged, because the interpreter recognises the suspension by
    // it.
    return sq_suspendvm(v);
}

static SQInteger base_array(HSQUIRRELVM v)
{
    SQArray* a;
    SQObject& size = stack_get(v, 2);
    SQInteger n = tointeger(size);
    if (n < 0) return sq_throwerror(v, _SC("negative size"));
    // The limit itself is allowed: 67108864 elements pass and 67108865 are refused. The test comes
    // before any storage is requested.
    if (n > SQ_MAX_ARRAY_SIZE) return sq_throwerror(v, _SC("array too big"));
    if (sq_gettop(v) > 2) {
        a = SQArray::Create(_ss(v), 0);
        // Starting from an empty array makes Resize write the fill value into every slot. The
        // slots share one object if the value is a table or an array: array(3, []) holds the same
        // inner array three times.
        a->Resize(n, stack_get(v, 3));
    } else {
        a = SQArray::Create(_ss(v), n);
    }
    v->Push(SQObjectPtr(a));
    return 1;
}

static SQInteger base_type(HSQUIRRELVM v)
{
    SQObjectPtr& o = stack_get(v, 2);
    v->Push(SQObjectPtr(SQString::Create(_ss(v), GetTypeName(o), -1)));
    return 1;
}

// Each row gives the script name, the function, the argument count and the type mask. The count
// includes `this`; a positive one is exact, a negative one a minimum, and 0 means no check. The
// functions rely on these checks when they read a slot without testing it, so a changed row needs
// a look at its function. The row with the null name ends the list and must stay last.
static SQRegFunction base_funcs[] = {{_SC("seterrorhandler"), base_seterrorhandler, 2, nullptr},
                                     {_SC("setdebughook"), base_setdebughook, 2, nullptr},
                                     {_SC("enabledebuginfo"), base_enabledebuginfo, 2, nullptr},
                                     {_SC("getstackinfos"), base_getstackinfos, 2, _SC(".n")},
                                     {_SC("getroottable"), base_getroottable, 1, nullptr},
                                     {_SC("setroottable"), base_setroottable, 2, nullptr},
                                     {_SC("getconsttable"), base_getconsttable, 1, nullptr},
                                     {_SC("setconsttable"), base_setconsttable, 2, nullptr},
                                     {_SC("assert"), base_assert, 2, nullptr},
                                     {_SC("print"), base_print, 2, nullptr},
                                     {_SC("compilestring"), base_compilestring, -2, _SC(".ss")},
                                     {_SC("newthread"), base_newthread, 2, _SC(".c")},
                                     {_SC("suspend"), base_suspend, -1, nullptr},
                                     {_SC("array"), base_array, -2, _SC(".n")},
                                     {_SC("type"), base_type, 2, nullptr},
                                     {_SC("dummy"), base_dummy, 0, nullptr},
                                     {_SC("collectgarbage"), base_collectgarbage, 1, _SC("t")},
                                     {nullptr, nullptr, 0, nullptr}};

// Fills the root table of the machine with the functions above and a few constants about the
// build. The root table stays at the bottom during the whole work and is popped at the end, so the
// stack leaves as it came.
SQRESULT sq_registerbaselib(HSQUIRRELVM v)
{
    SQInteger i = 0;
    sq_pushroottable(v);
    while (base_funcs[i].name != nullptr) {
        sq_pushstring(v, base_funcs[i].name, -1);
        sq_newclosure(v, base_funcs[i].f, 0);
        // The name and the argument check are set while the new closure is still on top, before
        // sq_createslot takes it off the stack.
        sq_setnativeclosurename(v, -1, base_funcs[i].name);
        sq_setparamscheck(v, base_funcs[i].nparamscheck, base_funcs[i].typemask);
        sq_createslot(v, -3);
        i++;
    }
    sq_pushstring(v, _SC("_version_"), -1);
    sq_pushstring(v, SQUIRREL_VERSION, -1);
    sq_createslot(v, -3);
    sq_pushstring(v, _SC("_charsize_"), -1);
    sq_pushinteger(v, (SQInteger)sizeof(SQChar));
    sq_createslot(v, -3);
    sq_pushstring(v, _SC("_intsize_"), -1);
    sq_pushinteger(v, (SQInteger)sizeof(SQInteger));
    sq_createslot(v, -3);
    sq_pushstring(v, _SC("_floatsize_"), -1);
    sq_pushinteger(v, (SQInteger)sizeof(SQFloat));
    sq_createslot(v, -3);
    sq_pop(v, 1);
    return SQ_OK;
}

// ---- shared default-delegate methods ------------------------------------------

static SQInteger default_delegate_len(HSQUIRRELVM v)
{
    v->Push(SQObjectPtr(sq_getsize(v, 1)));
    return 1;
}

// Converts strings through str2num and numbers directly. A string without a number raises an
// error, whereas a type not listed here gives null.
static SQInteger default_delegate_tofloat(HSQUIRRELVM v)
{
    SQObjectPtr& o = stack_get(v, 1);
    switch (sq_type(o)) {
        case OT_STRING: {
            SQObjectPtr res;
            if (str2num(_stringval(o), res)) {
                v->Push(SQObjectPtr(tofloat(res)));
                break;
            }
            return sq_throwerror(v, _SC("cannot convert the string"));
        }
        case OT_INTEGER:
        case OT_FLOAT:
            v->Push(SQObjectPtr(tofloat(o)));
            break;
        case OT_BOOL:
            v->Push(SQObjectPtr((SQFloat)(_integer(o) ? 1 : 0)));
            break;
        default:
            v->Push(SQObjectPtr());
            break;
    }
    return 1;
}

// A string with a '.' is first read as a float and then converted, so the text may hold a
// fraction. One without it arrives as an integer already clamped to 32 bits.
static SQInteger default_delegate_tointeger(HSQUIRRELVM v)
{
    SQObjectPtr& o = stack_get(v, 1);
    switch (sq_type(o)) {
        case OT_STRING: {
            SQObjectPtr res;
            if (str2num(_stringval(o), res)) {
                v->Push(SQObjectPtr(tointeger(res)));
                break;
            }
            return sq_throwerror(v, _SC("cannot convert the string"));
        }
        case OT_INTEGER:
        case OT_FLOAT:
            v->Push(SQObjectPtr(tointeger(o)));
            break;
        case OT_BOOL:
            v->Push(SQObjectPtr((SQInteger)(_integer(o) ? 1 : 0)));
            break;
        default:
            v->Push(SQObjectPtr());
            break;
    }
    return 1;
}

static SQInteger default_delegate_tostring(HSQUIRRELVM v)
{
    sq_tostring(v, 1);
    return 1;
}

static SQInteger obj_delegate_weakref(HSQUIRRELVM v)
{
    sq_weakref(v, 1);
    return 1;
}

static SQInteger obj_clear(HSQUIRRELVM v)
{
    // The object is the only argument and therefore on top. The status serves as the result: SQ_OK
    // is 0, which means no return value, and an error is passed on.
    return sq_clear(v, -1);
}

static SQInteger number_delegate_tochar(HSQUIRRELVM v)
{
    SQObject& o = stack_get(v, 1);
    // Only the low bits that fit a character are kept: 65 gives "A", and with 8-bit characters 321
    // gives "A" as well.
    SQChar c = (SQChar)(sq_type(o) == OT_BOOL ? _integer(o) : tointeger(o));
    // The length is given because a single character has no terminator after it.
    v->Push(SQObjectPtr(SQString::Create(_ss(v), &c, 1)));
    return 1;
}

// ---- table ---------------------------------------------------------------------

static SQInteger table_rawdelete(HSQUIRRELVM v)
{
    // The key is taken from the top. SQTrue asks for the deleted value to be pushed, which is then
    // the result of the method.
    if (SQ_FAILED(sq_rawdeleteslot(v, 1, SQTrue))) return SQ_ERROR;
    return 1;
}

static SQInteger container_rawexists(HSQUIRRELVM v)
{
    // The container lies below the key, hence -2. On success the value found is on the stack under
    // the boolean, which does no harm since only the topmost value is returned.
    if (SQ_SUCCEEDED(sq_rawget(v, -2))) {
        sq_pushbool(v, SQTrue);
        return 1;
    }
    sq_pushbool(v, SQFalse);
    return 1;
}

static SQInteger table_rawset(HSQUIRRELVM v)
{
    // The stack is table, key, value, so the table is at -3. Nothing is returned to the script.
    if (SQ_FAILED(sq_rawset(v, -3))) return SQ_ERROR;
    return 0;
}

static SQInteger table_rawget(HSQUIRRELVM v)
{
    return SQ_SUCCEEDED(sq_rawget(v, -2)) ? 1 : SQ_ERROR;
}

// These rows, like those of the other types below, use the layout of base_funcs. The first letter
// of a mask restricts the receiver, so the functions can take slot 1 to be of their type.
SQRegFunction SQSharedState::_table_default_delegate_funcz[] = {
    {_SC("len"), default_delegate_len, 1, _SC("t")},
    {_SC("rawget"), table_rawget, 2, _SC("t")},
    {_SC("rawset"), table_rawset, 3, _SC("t")},
    {_SC("rawdelete"), table_rawdelete, 2, _SC("t")},
    {_SC("rawin"), container_rawexists, 2, _SC("t")},
    {_SC("weakref"), obj_delegate_weakref, 1, nullptr},
    {_SC("tostring"), default_delegate_tostring, 1, _SC(".")},
    {_SC("clear"), obj_clear, 1, _SC(".")},
    {nullptr, nullptr, 0, nullptr}};

// ---- array ---------------------------------------------------------------------

static SQInteger array_append(HSQUIRRELVM v)
{
    // The array lies directly below the value to append. The status is returned as it is, so
    // success gives no value to the script.
    return sq_arrayappend(v, -2);
}

static SQInteger array_extend(HSQUIRRELVM v)
{
    // The mask "aa" has checked that both slots hold arrays before they are used as such here.
    _array(stack_get(v, 1))->Extend(_array(stack_get(v, 2)));
    return 0;
}

static SQInteger array_reverse(HSQUIRRELVM v)
{
    return sq_arrayreverse(v, -1);
}

static SQInteger array_pop(HSQUIRRELVM v)
{
    // SQTrue asks for the removed element to be pushed, which makes it the return value.
    return SQ_SUCCEEDED(sq_arraypop(v, 1, SQTrue)) ? 1 : SQ_ERROR;
}

static SQInteger array_top(HSQUIRRELVM v)
{
    SQObject& o = stack_get(v, 1);
    // Top does not test for an empty array, so the size has to be checked first.
    if (_array(o)->Size() > 0) {
        v->Push(_array(o)->Top());
        return 1;
    }
    return sq_throwerror(v, _SC("top() on a empty array"));
}

static SQInteger array_insert(HSQUIRRELVM v)
{
    SQObject& o = stack_get(v, 1);
    SQObject& idx = stack_get(v, 2);
    SQObject& val = stack_get(v, 3);
    // Insert does the range check, and an index equal to the length appends.
    if (!_array(o)->Insert(tointeger(idx), val)) return sq_throwerror(v, _SC("index out of range"));
    return 0;
}

static SQInteger array_remove(HSQUIRRELVM v)
{
    SQObject& o = stack_get(v, 1);
    SQObject& idx = stack_get(v, 2);
    if (!sq_isnumeric(idx)) return sq_throwerror(v, _SC("wrong type"));
    SQObjectPtr val;
    // Get checks the range and fetches the value while it is still in the array, so the result of
    // Remove needs no test. A stored weak reference comes back as its target.
    if (_array(o)->Get(tointeger(idx), val)) {
        _array(o)->Remove(tointeger(idx));
        v->Push(val);
        return 1;
    }
    return sq_throwerror(v, _SC("idx out of range"));
}

static SQInteger array_resize(HSQUIRRELVM v)
{
    SQObject& o = stack_get(v, 1);
    SQObject& nsize = stack_get(v, 2);
    // Starts as null, which is what new elements receive when the script gives no fill value. When
    // the array shrinks the fill value has no effect.
    SQObjectPtr fill;
    if (sq_isnumeric(nsize)) {
        if (tointeger(nsize) < 0) return sq_throwerror(v, _SC("negative size"));
        if (tointeger(nsize) > SQ_MAX_ARRAY_SIZE) return sq_throwerror(v, _SC("array too big"));
        if (sq_gettop(v) > 2) fill = stack_get(v, 3);
        _array(o)->Resize(tointeger(nsize), fill);
        return 0;
    }
    return sq_throwerror(v, _SC("size must be a number"));
}

// Three-way comparison for sort: the natural order or the script's function.
// A function is called as sq_call would call it, without its argument checks
// and result push: the function, the root table (as `this`) and both values
// sit in four slots from `base` up. The slot at `base` holds the function for
// the whole sort (see _qsort). The other three stay filled from one
// comparison to the next: each comparison writes both values over the last
// ones, and the root table only when its slot no longer holds it; the sort
// pops them when it ends. A call that fails pops them at once; any other
// error leaves them to the native call's return.
static bool _sort_compare(HSQUIRRELVM v, SQObjectPtr& a, SQObjectPtr& b, SQInteger func, SQInteger base,
                          SQInteger& ret)
{
    // A negative index means that no script function was given, and the values are compared in
    // their natural order without touching the stack.
    if (func < 0) return v->ObjCmp(a, b, ret);
    // The room is made by the first comparison.
    if (base + 4 > (SQInteger)v->_stack.size() && !v->EnsureStack(3)) return false;
    // The address is taken anew for each comparison and after the room was made, since a growing
    // stack can move its storage.
    SQObjectPtr* slots = &v->_stack[base];
    if (sq_type(slots[1]) != sq_type(v->_roottable) || _rawval(slots[1]) != _rawval(v->_roottable))
        slots[1] = v->_roottable;
    slots[2] = a;
    slots[3] = b;
    // Set on every comparison, because the first one comes in with only the function below the
    // top.
    v->_top = base + 4;
    SQObjectPtr r;
    SQObjectPtr& function = slots[0];
    // A script function enters the interpreter directly, as Call would.
    const bool called = sq_type(function) == OT_CLOSURE
                            ? v->Execute(function, base + 1, 3, base + 1, r, SQFalse)
                            : v->Call(function, 3, base + 1, r, SQFalse);
    if (!called) {
        // Takes off the root table and both values, which leaves the function at `base` on top.
        v->Pop(3);
        // An error message raised by the function is kept. Only a last error that is not a string
        // is replaced by the general text.
        if (!sq_isstring(v->_lasterror)) v->Raise_Error(_SC("compare func failed"));
        return false;
    }
    const bool numeric = sq_isnumeric(r);
    // Only the sign of the result matters to the sort. A fraction is lost in the conversion, so
    // 0.5 counts as 0, that is, as equal. After a failure ret is not set and must not be read.
    if (numeric) ret = tointeger(r);
    if (!numeric) {
        v->Raise_Error(_SC("the compare function must return a number"));
        return false;
    }
    return true;
}

// Quicksort with the first element as pivot. Ranges wait on an explicit
// stack (left part first, as a recursive version would take them), so that
// sorted input, the worst case, cannot exhaust the native stack. A comparison
// function is put in the slot at the top for the whole sort, with the slots
// of its calls above it; they are popped at the end, or left for the native
// call's return to clear after an error.
static bool _qsort(HSQUIRRELVM v, SQObjectPtr& arr, SQInteger left, SQInteger right, SQInteger func)
{
    // The caller holds a reference to the array for the whole sort, so this plain pointer stays
    // valid while script code runs.
    SQArray* a = _array(arr);
    // An absolute position in the stack, unlike func, which counts from the base of the current
    // call.
    const SQInteger base = v->_top;
    if (func >= 0) {
        // The room must exist before the slot at the top is written, and stack_get has to come
        // afterwards because the storage may have moved.
        if (!v->EnsureStack(1)) return false;
        v->_stack[base] = stack_get(v, func);
        v->_top = base + 1;
    }
    std::vector<std::pair<SQInteger, SQInteger>> ranges;
    // Both ends of a range are inclusive.
    ranges.emplace_back(left, right);
    SQObjectPtr pivot, t;
    while (!ranges.empty()) {
        auto [l, r] = ranges.back();
        ranges.pop_back();
        // Ranges with one element or none need no work. They arise whenever the pivot lands at an
        // end: a pivot that stays at l leaves the left part (l, l - 1).
        if (l >= r) continue;
        SQInteger i, j;
        // The pivot is copied out of the array, so it keeps its value whatever the comparison
        // function does to that slot.
        pivot = a->_values[l];
        i = l;
        // Both indexes start one step outside the elements to compare, because the loops below
        // move them before they look.
        j = r + 1;
        for (;;) {
            SQInteger ret;
            // Moves right past the elements that are not greater than the pivot and stops at the
            // first greater one.
            do {
                ++i;
                // Runs off the end when no element is greater than the pivot. This leaves the
                // inner loop without testing ret, which may not be set yet.
                if (i > r) break;
                if (!_sort_compare(v, a->_values[i], pivot, func, base, ret)) return false;
                // The comparison function is script code and may have shrunk the array. This pass
                // uses indexes up to r, so with r = 9 at least 10 elements must remain.
                if (a->Size() <= r) {
                    v->Raise_Error(_SC("array resized while sorting"));
                    return false;
                }
            } while (ret <= 0);
            // Moves left past the elements greater than the pivot. With a consistent comparison it
            // stops at l at the latest, where the pivot is compared with itself.
            do {
                --j;
                // Reached when the function calls the pivot greater than itself as well, so that
                // nothing stops the walk to the left.
                if (j < 0) {
                    v->Raise_Error(_SC("Invalid qsort, probably compare function defect"));
                    return false;
                }
                if (!_sort_compare(v, a->_values[j], pivot, func, base, ret)) return false;
                if (a->Size() <= r) {
                    v->Raise_Error(_SC("array resized while sorting"));
                    return false;
                }
            } while (ret > 0);
            // The indexes have met or crossed, so j is the final place of the pivot. Until then
            // the greater element at i and the smaller or equal one at j change places.
            if (i >= j) break;
            t = a->_values[i];
            a->_values[i] = a->_values[j];
            a->_values[j] = t;
        }
        // Puts the pivot between the two parts. For 3, 1, 2 the pivot is 3, i runs to 3 and j
        // stops at 2; the swap gives 2, 1, 3, and then only the range 0 to 1 is left to sort.
        t = a->_values[l];
        a->_values[l] = a->_values[j];
        a->_values[j] = t;
        // The right part is stored first, because the next range is taken from the back of the
        // vector.
        ranges.emplace_back(j + 1, r);
        ranges.emplace_back(l, j - 1);
    }
    while (v->_top > base) v->Pop();
    return true;
}

static SQInteger array_sort(HSQUIRRELVM v)
{
    SQInteger func = -1;
    // Its own reference keeps the array alive while the comparison function runs.
    SQObjectPtr o = stack_get(v, 1);
    if (_array(o)->Size() > 1) {
        // Slot 2 holds the comparison function when the script gave one; otherwise func stays
        // negative and the natural order is used. Arrays with fewer than two elements never call
        // the function.
        if (sq_gettop(v) == 2) func = 2;
        if (!_qsort(v, o, 0, _array(o)->Size() - 1, func)) return SQ_ERROR;
    }
    return 0;
}

static SQInteger array_slice(HSQUIRRELVM v)
{
    SQInteger sidx, eidx;
    SQObjectPtr o;
    if (get_slice_params(v, sidx, eidx, o) == -1) return -1;
    SQInteger alen = _array(o)->Size();
    // Negative bounds count from the end. With 5 elements, slice(-3, -1) becomes 2 and 4 and
    // yields the elements 2 and 3.
    if (sidx < 0) sidx = alen + sidx;
    if (eidx < 0) eidx = alen + eidx;
    // After these two tests 0 <= sidx <= eidx <= alen holds, so the loop below stays within the
    // source. Equal bounds are allowed and give an empty array.
    if (eidx < sidx) return sq_throwerror(v, _SC("wrong indexes"));
    if (eidx > alen || sidx < 0) return sq_throwerror(v, _SC("slice out of range"));
    SQArray* arr = SQArray::Create(_ss(v), eidx - sidx);
    SQObjectPtr t;
    SQInteger count = 0;
    for (SQInteger i = sidx; i < eidx; i++) {
        // Reading through Get means that the new array receives the target of a stored weak
        // reference and not the reference itself.
        _array(o)->Get(i, t);
        arr->Set(count++, t);
    }
    v->Push(SQObjectPtr(arr));
    return 1;
}

// "append" and "push" are two names for one function. The optional arguments of "sort" and "slice"
// show in their negative counts, while their types are still checked by the masks.
SQRegFunction SQSharedState::_array_default_delegate_funcz[] = {
    {_SC("len"), default_delegate_len, 1, _SC("a")},
    {_SC("append"), array_append, 2, _SC("a")},
    {_SC("extend"), array_extend, 2, _SC("aa")},
    {_SC("push"), array_append, 2, _SC("a")},
    {_SC("pop"), array_pop, 1, _SC("a")},
    {_SC("top"), array_top, 1, _SC("a")},
    {_SC("insert"), array_insert, 3, _SC("an")},
    {_SC("remove"), array_remove, 2, _SC("an")},
    {_SC("resize"), array_resize, -2, _SC("an")},
    {_SC("reverse"), array_reverse, 1, _SC("a")},
    {_SC("sort"), array_sort, -1, _SC("ac")},
    {_SC("slice"), array_slice, -1, _SC("ann")},
    {_SC("weakref"), obj_delegate_weakref, 1, nullptr},
    {_SC("tostring"), default_delegate_tostring, 1, _SC(".")},
    {_SC("clear"), obj_clear, 1, _SC(".")},
    {nullptr, nullptr, 0, nullptr}};

// ---- string --------------------------------------------------------------------

static SQInteger string_slice(HSQUIRRELVM v)
{
    SQInteger sidx, eidx;
    SQObjectPtr o;
    if (SQ_FAILED(get_slice_params(v, sidx, eidx, o))) return -1;
    SQInteger slen = _string(o)->_len;
    // The same rules as for arrays: negative bounds count from the end, and equal bounds give an
    // empty string. For "hello", slice(-3) becomes 2 and 5 and gives "llo".
    if (sidx < 0) sidx = slen + sidx;
    if (eidx < 0) eidx = slen + eidx;
    if (eidx < sidx) return sq_throwerror(v, _SC("wrong indexes"));
    if (eidx > slen || sidx < 0) return sq_throwerror(v, _SC("slice out of range"));
    // The piece usually ends in the middle of the text, where there is no terminator, so its
    // length has to be passed.
    v->Push(SQObjectPtr(SQString::Create(_ss(v), &_stringval(o)[sidx], eidx - sidx)));
    return 1;
}

// Returns the position of the first match at or after an optional start, or null when there is
// none. A missing match is no error.
static SQInteger string_find(HSQUIRRELVM v)
{
    SQInteger top, start_idx = 0;
    const SQChar *str, *substr, *ret;
    if (((top = sq_gettop(v)) > 1) && SQ_SUCCEEDED(sq_getstring(v, 1, &str)) &&
        SQ_SUCCEEDED(sq_getstring(v, 2, &substr))) {
        if (top > 2) sq_getinteger(v, 3, &start_idx);
        // A start at or beyond the length, or a negative one, finds nothing. The test also keeps
        // the pointer passed to strstr inside the text.
        if ((sq_getsize(v, 1) > start_idx) && (start_idx >= 0)) {
            ret = std::strstr(&str[start_idx], substr);
            if (ret) {
                // The position counts from the beginning of the whole string and not from the
                // start index: "hello world".find("o", 5) gives 7.
                sq_pushinteger(v, (SQInteger)(ret - str));
                return 1;
            }
        }
        return 0;
    }
    return sq_throwerror(v, _SC("invalid param"));
}

static SQInteger string_changecase(HSQUIRRELVM v, bool upper)
{
    SQObject str = stack_get(v, 1);
    SQInteger len = _string(str)->_len;
    const SQChar* sThis = _stringval(str);
    // The buffer belongs to the shared state and is reused, so its text must be copied into a
    // string before another user asks for it. It gets no terminator, which is why the length is
    // passed on below.
    SQChar* sNew = _ss(v)->GetScratchPad(len);
    for (SQInteger i = 0; i < len; i++)
        sNew[i] =
            (SQChar)(upper ? std::toupper((unsigned char)sThis[i]) : std::tolower((unsigned char)sThis[i]));
    v->Push(SQObjectPtr(SQString::Create(_ss(v), sNew, len)));
    return 1;
}

static SQInteger string_tolower(HSQUIRRELVM v)
{
    return string_changecase(v, false);
}
static SQInteger string_toupper(HSQUIRRELVM v)
{
    return string_changecase(v, true);
}

// The optional start of "find" and the optional bounds of "slice" have to be numbers when they are
// given. "find" needs at least the text to look for, hence -2.
SQRegFunction SQSharedState::_string_default_delegate_funcz[] = {
    {_SC("len"), default_delegate_len, 1, _SC("s")},
    {_SC("tointeger"), default_delegate_tointeger, 1, _SC("s")},
    {_SC("tofloat"), default_delegate_tofloat, 1, _SC("s")},
    {_SC("tostring"), default_delegate_tostring, 1, _SC(".")},
    {_SC("slice"), string_slice, -1, _SC(" s n  n")},
    {_SC("find"), string_find, -2, _SC("s s n ")},
    {_SC("tolower"), string_tolower, 1, _SC("s")},
    {_SC("toupper"), string_toupper, 1, _SC("s")},
    {_SC("weakref"), obj_delegate_weakref, 1, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// Booleans share this list with the numbers, so the conversions have a case of their own for them.
// The masks "n|b" let both through.
SQRegFunction SQSharedState::_number_default_delegate_funcz[] = {
    {_SC("tointeger"), default_delegate_tointeger, 1, _SC("n|b")},
    {_SC("tofloat"), default_delegate_tofloat, 1, _SC("n|b")},
    {_SC("tostring"), default_delegate_tostring, 1, _SC(".")},
    {_SC("tochar"), number_delegate_tochar, 1, _SC("n|b")},
    {_SC("weakref"), obj_delegate_weakref, 1, nullptr},
    {nullptr, nullptr, 0, nullptr}};

// ---- closures --------------------------------------------------------------------

static SQInteger closure_pcall(HSQUIRRELVM v)
{
    // Slot 1 is the function, and what follows is `this` and the arguments, so the count is one
    // less than the top. The last SQFalse keeps the error handler from being called; a failure is
    // still passed on as an error.
    return SQ_SUCCEEDED(sq_call(v, sq_gettop(v) - 1, SQTrue, SQFalse)) ? 1 : SQ_ERROR;
}

static SQInteger closure_call(HSQUIRRELVM v)
{
    // The same call as in closure_pcall, except that a failure also goes to the error handler.
    return SQ_SUCCEEDED(sq_call(v, sq_gettop(v) - 1, SQTrue, SQTrue)) ? 1 : SQ_ERROR;
}

// Calls a function with arguments taken from an array whose first element is `this`. The flag
// decides whether a failure is reported to the error handler.
static SQInteger _closure_acall(HSQUIRRELVM v, SQBool raiseerror)
{
    SQArray* aparams = _array(stack_get(v, 2));
    SQInteger nparams = aparams->Size();
    if (nparams < 1) return sq_throwerror(v, _SC("the array must contain at least the 'this' object"));
    // sq_call expects the function below its arguments, but the array lies above it here, so the
    // function is pushed once more. For f.acall([t, 1, 2]) the stack gains f, t, 1 and 2, and the
    // count passed is 3.
    v->Push(stack_get(v, 1));
    for (SQInteger i = 0; i < nparams; i++) v->Push(aparams->_values[i]);
    return SQ_SUCCEEDED(sq_call(v, nparams, SQTrue, raiseerror)) ? 1 : SQ_ERROR;
}

static SQInteger closure_acall(HSQUIRRELVM v)
{
    return _closure_acall(v, SQTrue);
}
static SQInteger closure_pacall(HSQUIRRELVM v)
{
    return _closure_acall(v, SQFalse);
}

static SQInteger closure_bindenv(HSQUIRRELVM v)
{
    // The environment is the second argument on top of the stack. The bound function is pushed as
    // a new closure and becomes the result, while the one in slot 1 stays as it was.
    if (SQ_FAILED(sq_bindenv(v, 1))) return SQ_ERROR;
    return 1;
}

// Describes a function in a table whose keys depend on its kind. The caller has to look at
// "native" first, since "parameters" and "varargs" exist only for script functions and
// "paramscheck" and "typecheck" only for native ones.
static SQInteger closure_getinfos(HSQUIRRELVM v)
{
    SQObject o = stack_get(v, 1);
    SQTable* res = SQTable::Create(_ss(v), 4);
    // Holds a reference to the table while the strings and arrays for its slots are created.
    SQObjectPtr resobj(res);
    auto str = [&](const SQChar* s) { return SQObjectPtr(SQString::Create(_ss(v), s, -1)); };
    if (sq_type(o) == OT_CLOSURE) {
        SQFunctionProto* f = _closure(o)->Proto();
        // A function with variable arguments gets one more entry at the end of the list: 3 named
        // parameters make an array of 4 with "..." at index 3.
        SQInteger nparams = f->_nparameters + (f->_varparams ? 1 : 0);
        SQObjectPtr params(SQArray::Create(_ss(v), nparams));
        for (SQInteger n = 0; n < f->_nparameters; n++) _array(params)->Set(n, f->_parameters[n]);
        if (f->_varparams) _array(params)->Set(nparams - 1, str(_SC("...")));
        res->NewSlot(str(_SC("native")), SQObjectPtr(false));
        res->NewSlot(str(_SC("name")), f->_name);
        res->NewSlot(str(_SC("src")), f->_sourcename);
        res->NewSlot(str(_SC("parameters")), params);
        res->NewSlot(str(_SC("varargs")), SQObjectPtr(f->_varparams));
    } else {
        SQNativeClosure* nc = _nativeclosure(o);
        res->NewSlot(str(_SC("native")), SQObjectPtr(true));
        res->NewSlot(str(_SC("name")), nc->_name);
        res->NewSlot(str(_SC("paramscheck")), SQObjectPtr(nc->_nparamscheck));
        // Stays null when the native function has no type masks, so a script can tell this from an
        // array. Otherwise the array holds one mask number for each checked argument.
        SQObjectPtr typecheck;
        if (nc->_typecheck.size() > 0) {
            typecheck = SQArray::Create(_ss(v), (SQInteger)nc->_typecheck.size());
            for (SQUnsignedInteger n = 0; n < nc->_typecheck.size(); n++)
                _array(typecheck)->Set((SQInteger)n, SQObjectPtr(nc->_typecheck[n]));
        }
        res->NewSlot(str(_SC("typecheck")), typecheck);
    }
    v->Push(resobj);
    return 1;
}

// For "acall" and "pacall" the mask "ca" makes sure that slot 2 is an array before _closure_acall
// uses it. "bindenv" takes an instance, a class or a table as the environment.
SQRegFunction SQSharedState::_closure_default_delegate_funcz[] = {
    {_SC("call"), closure_call, -1, _SC("c")},
    {_SC("pcall"), closure_pcall, -1, _SC("c")},
    {_SC("acall"), closure_acall, 2, _SC("ca")},
    {_SC("pacall"), closure_pacall, 2, _SC("ca")},
    {_SC("weakref"), obj_delegate_weakref, 1, nullptr},
    {_SC("tostring"), default_delegate_tostring, 1, _SC(".")},
    {_SC("bindenv"), closure_bindenv, 2, _SC("c x|y|t")},
    {_SC("getinfos"), closure_getinfos, 1, _SC("c")},
    {nullptr, nullptr, 0, nullptr}};

// ---- generators ------------------------------------------------------------------

static SQInteger generator_getstatus(HSQUIRRELVM v)
{
    SQObject& o = stack_get(v, 1);
    switch (_generator(o)->_state) {
        case eSuspended:
            v->Push(_ss(v)->_suspendedstring);
            break;
        case eRunning:
            v->Push(_ss(v)->_runningstring);
            break;
        case eDead:
            v->Push(_ss(v)->_deadstring);
            break;
    }
    return 1;
}

SQRegFunction SQSharedState::_generator_default_delegate_funcz[] = {
    {_SC("getstatus"), generator_getstatus, 1, _SC("g")},
    {_SC("weakref"), obj_delegate_weakref, 1, nullptr},
    {_SC("tostring"), default_delegate_tostring, 1, _SC(".")},
    {nullptr, nullptr, 0, nullptr}};

// ---- threads ----------------------------------------------------------------------

static SQInteger thread_call(HSQUIRRELVM v)
{
    SQObjectPtr o = stack_get(v, 1);
    if (sq_type(o) == OT_THREAD) {
        HSQUIRRELVM thread = _thread(o);
        // A suspended thread is refused here too; it goes on through thread_wakeup.
        if (sq_getvmstate(thread) != SQ_VMSTATE_IDLE)
            return sq_throwerror(v, _SC("the thread is already running"));
        if (sq_gettop(thread) < 1) return sq_throwerror(v, _SC("the thread has no function"));
        // Each running thread uses more of the native stack, so the depth is tracked in the shared
        // state, across all machines. The object lives to the end of this block and so covers the
        // call below.
        SQNestedThreadRun nested(_ss(v)->_nestedthreadruns);
        if (nested.TooDeep()) {
            v->Raise_Overflow(_SC("stack overflow"));
            return SQ_ERROR;
        }
        // The count can be used unchanged, because the root table takes the place of the thread
        // object as `this`. For th.call(5, 6) the top is 3: the root table, 5 and 6 are pushed and
        // the call gets 3 arguments.
        SQInteger nparams = sq_gettop(v);
        thread->Push(thread->_roottable);
        for (SQInteger i = 2; i < (nparams + 1); i++) sq_move(thread, v, i);
        if (SQ_SUCCEEDED(sq_call(thread, nparams, SQTrue, SQFalse))) {
            // The result is copied to the caller first and then taken off the stack of the thread.
            sq_move(v, thread, -1);
            sq_pop(thread, 1);
            return 1;
        }
        // The error was recorded in the thread. It is copied together with the overflow flag, so
        // that the caller's machine reports the same failure.
        v->_lasterror = thread->_lasterror;
        v->_overflowraised = thread->_overflowraised;
        return SQ_ERROR;
    }
    return sq_throwerror(v, _SC("wrong parameter"));
}

// Resumes a suspended thread, optionally with a value that its suspend call returns. The result is
// what the thread suspends with next, or its return value once the function ends.
SQInteger thread_wakeup(HSQUIRRELVM v)
{
    SQObjectPtr o = stack_get(v, 1);
    if (sq_type(o) == OT_THREAD) {
        HSQUIRRELVM thread = _thread(o);
        SQInteger state = thread->State();
        // Idle and running threads have nothing to resume, and each gets a message of its own.
        if (state != SQ_VMSTATE_SUSPENDED) {
            switch (state) {
                case SQ_VMSTATE_IDLE:
                    return sq_throwerror(v, _SC("cannot wakeup a idle thread"));
                case SQ_VMSTATE_RUNNING:
                    return sq_throwerror(v, _SC("cannot wakeup a running thread"));
            }
        }
        SQInteger wakeupret = sq_gettop(v) > 1 ? 1 : 0;
        // The value has to be on the thread's own stack before WakeUp is called, and the count
        // tells WakeUp that it is there.
        if (wakeupret) sq_move(thread, v, 2);
        SQObjectPtr ret;
        if (thread->WakeUp(wakeupret, ret, SQFalse, SQFalse)) {
            v->Push(ret);
            // An idle thread has finished its function. Cutting the stack to one slot leaves just
            // the function, so the thread can be called again.
            if (thread->State() == SQ_VMSTATE_IDLE) sq_settop(thread, 1);
            return 1;
        }
        // A refused wake-up leaves the thread suspended as it was.
        if (thread->State() != SQ_VMSTATE_SUSPENDED) sq_settop(thread, 1);
        // As in thread_call, the error and the overflow flag are brought over from the thread.
        v->_lasterror = thread->_lasterror;
        v->_overflowraised = thread->_overflowraised;
        return SQ_ERROR;
    }
    return sq_throwerror(v, _SC("wrong parameter"));
}

SQInteger thread_getstatus(HSQUIRRELVM v)
{
    SQObjectPtr& o = stack_get(v, 1);
    switch (_thread(o)->State()) {
        case SQ_VMSTATE_IDLE:
            v->Push(_ss(v)->_idlestring);
            break;
        case SQ_VMSTATE_RUNNING:
            v->Push(_ss(v)->_runningstring);
            break;
        case SQ_VMSTATE_SUSPENDED:
            v->Push(_ss(v)->_suspendedstring);
            break;
        default:
            return sq_throwerror(v, _SC("internal VM error"));
    }
    return 1;
}

// The mask "v" admits only threads, which thread_getstatus relies on because it does not test the
// type itself.
SQRegFunction SQSharedState::_thread_default_delegate_funcz[] = {
    {_SC("call"), thread_call, -1, _SC("v")},
    {_SC("wakeup"), thread_wakeup, -1, _SC("v")},
    {_SC("getstatus"), thread_getstatus, 1, _SC("v")},
    {_SC("weakref"), obj_delegate_weakref, 1, nullptr},
    {_SC("tostring"), default_delegate_tostring, 1, _SC(".")},
    {nullptr, nullptr, 0, nullptr}};

// ---- classes and instances -----------------------------------------------------------

static SQInteger class_getattributes(HSQUIRRELVM v)
{
    // The member name is on top and the class below it, hence -2.
    return SQ_SUCCEEDED(sq_getattributes(v, -2)) ? 1 : SQ_ERROR;
}

static SQInteger class_setattributes(HSQUIRRELVM v)
{
    // The stack is class, member name, new attributes, so the class is at -3.
    return SQ_SUCCEEDED(sq_setattributes(v, -3)) ? 1 : SQ_ERROR;
}

static SQInteger class_instance(HSQUIRRELVM v)
{
    // The class is the only argument. The instance is created without a call to its constructor,
    // so members keep the default values of the class.
    return SQ_SUCCEEDED(sq_createinstance(v, -1)) ? 1 : SQ_ERROR;
}

SQRegFunction SQSharedState::_class_default_delegate_funcz[] = {
    {_SC("getattributes"), class_getattributes, 2, _SC("y.")},
    {_SC("setattributes"), class_setattributes, 3, _SC("y..")},
    {_SC("rawin"), container_rawexists, 2, _SC("y")},
    {_SC("weakref"), obj_delegate_weakref, 1, nullptr},
    {_SC("tostring"), default_delegate_tostring, 1, _SC(".")},
    {_SC("instance"), class_instance, 1, _SC("y")},
    {nullptr, nullptr, 0, nullptr}};

static SQInteger instance_getclass(HSQUIRRELVM v)
{
    return SQ_SUCCEEDED(sq_getclass(v, 1)) ? 1 : SQ_ERROR;
}

SQRegFunction SQSharedState::_instance_default_delegate_funcz[] = {
    {_SC("getclass"), instance_getclass, 1, _SC("x")},
    {_SC("rawin"), container_rawexists, 2, _SC("x")},
    {_SC("weakref"), obj_delegate_weakref, 1, nullptr},
    {_SC("tostring"), default_delegate_tostring, 1, _SC(".")},
    {nullptr, nullptr, 0, nullptr}};

static SQInteger weakref_ref(HSQUIRRELVM v)
{
    // Pushes the object the weak reference points to, or null when that object no longer exists.
    if (SQ_FAILED(sq_getweakrefval(v, 1))) return SQ_ERROR;
    return 1;
}

SQRegFunction SQSharedState::_weakref_default_delegate_funcz[] = {
    {_SC("ref"), weakref_ref, 1, _SC("r")},
    {_SC("weakref"), obj_delegate_weakref, 1, nullptr},
    {_SC("tostring"), default_delegate_tostring, 1, _SC(".")},
    {nullptr, nullptr, 0, nullptr}};
