// A thread of the script machine: its value stack and lifetime, the
// operations on values (arithmetic, comparison, conversion) and the helpers
// of instructions too long to sit in the dispatch loop.
#include "sqvm.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "sqarray.h"
#include "sqclass.h"
#include "sqclosure.h"
#include "sqfuncproto.h"
#include "sqopcodes.h"
#include "sqpcheader.h"
#include "sqstackpool.h"
#include "sqstate.h"
#include "sqstring.h"
#include "sqtable.h"
#include "squserdata.h"

// ---- the value stack ------------------------------------------------------------

SQStack::SQStack(SQStackPool* pool) : _vals(nullptr), _size(0), _used(0), _held(0), _pool(pool) {}

SQStack::~SQStack()
{
    resize(0);
    // The pool is told how many bytes may have been touched: the larger of this stack's high-water
    // mark and the _held figure passed to Acquire.
    if (_vals) _pool->Release(_vals, std::max(_used * sizeof(SQObjectPtr), _held));
}

// Destroys the values but keeps the region and the _used mark, so the destructor still reports the
// highest size reached.
void SQStack::clear()
{
    // Empty first: a release hook that reaches this stack finds no value
    // already released.
    const size_t size = _size;
    _size = 0;
    for (size_t i = 0; i < size; i++) _vals[i].~SQObjectPtr();
}

// Grows by constructing empty values and shrinks by destroying from the top, all in place: the
// slots never move, so references into the stack survive growth. Returns false with the size
// unchanged when n is past RESERVED_STACK_SLOTS or the pool gives no region.
bool SQStack::resize(SQUnsignedInteger n)
{
    if (n > (SQUnsignedInteger)RESERVED_STACK_SLOTS) return false;
    // The region is taken on the first growth and kept from then on.
    if (!_vals && n > 0 && !(_vals = _pool->Acquire(_held))) return false;
    while (_size < n) new (&_vals[_size++]) SQObjectPtr();
    while (_size > n) _vals[--_size].~SQObjectPtr();
    if (_size > _used) _used = _size;
    return true;
}

// ---- helpers ----------------------------------------------------------------------

#define _RET_SUCCEED(exp) \
    {                     \
        result = (exp);   \
        return true;      \
    }

// Bitwise operators work on two integers and nothing else: a float operand is an error, and no
// metamethod is consulted.
bool SQVM::BW_OP(SQUnsignedInteger op, SQObjectPtr& trg, const SQObjectPtr& o1, const SQObjectPtr& o2)
{
    if (sq_type(o1) == OT_INTEGER && sq_type(o2) == OT_INTEGER) {
        SQInteger i1 = _integer(o1), i2 = _integer(o2);
        uint32_t u1 = (uint32_t)i1;
        uint32_t sh = (uint32_t)i2 & 31;  // the CPU takes shift counts modulo 32
        SQInteger res;
        switch (op) {
            case BW_AND:
                res = i1 & i2;
                break;
            case BW_OR:
                res = i1 | i2;
                break;
            case BW_XOR:
                res = i1 ^ i2;
                break;
            case BW_SHIFTL:
                // Shifting the unsigned copy drops the high bits without overflow. A count of 33
                // becomes 1, so 1 << 33 gives 2.
                res = (SQInteger)(u1 << sh);
                break;
            case BW_SHIFTR:
                // The signed shift copies the sign bit: -8 >> 1 is -4, while the unsigned shift
                // below turns the same operands into 2147483644.
                res = (SQInteger)(i1 >> sh);
                break;
            case BW_USHIFTR:
                res = (SQInteger)(u1 >> sh);
                break;
            default:
                Raise_Error(_SC("internal vm error bitwise op failed"));
                return false;
        }
        trg = res;
        return true;
    }
    Raise_Error(_SC("bitwise op between '%s' and '%s'"), GetTypeName(o1), GetTypeName(o2));
    return false;
}

// Two integers give an integer, and a float on either side makes the whole operation a float one.
// Other operands go to concatenation or to a metamethod. The numeric paths read both operands
// before writing trg, so trg may be the same register as o1 or o2.
bool SQVM::ARITH_OP(SQUnsignedInteger op, SQObjectPtr& trg, const SQObjectPtr& o1, const SQObjectPtr& o2)
{
    if (sq_isnumeric(o1) && sq_isnumeric(o2)) {
        if (sq_type(o1) == OT_INTEGER && sq_type(o2) == OT_INTEGER) {
            // Sums, differences and products are formed unsigned so that they wrap: 2147483647 + 1
            // gives -2147483648, where signed overflow would be undefined behaviour.
            uint32_t u1 = (uint32_t)_integer(o1), u2 = (uint32_t)_integer(o2);
            SQInteger i1 = _integer(o1), i2 = _integer(o2);
            SQInteger res;
            switch (op) {
                case '+':
                    res = (SQInteger)(u1 + u2);
                    break;
                case '-':
                    res = (SQInteger)(u1 - u2);
                    break;
                case '*':
                    res = (SQInteger)(u1 * u2);
                    break;
                case '/':
                    if (i2 == 0) {
                        Raise_Error(_SC("division by zero"));
                        return false;
                    }
                    // -2147483648 / -1 does not fit in 32 bits and can trap in the processor, so
                    // dividing by -1 is done as a wrapping negation, which gives -2147483648
                    // again. Other divisions truncate toward zero: -7 / 2 is -3.
                    res = (i2 == -1) ? (SQInteger)(0u - u1) : i1 / i2;
                    break;
                case '%':
                    if (i2 == 0) {
                        Raise_Error(_SC("modulo by zero"));
                        return false;
                    }
                    // Nothing remains after dividing by -1, and answering 0 directly avoids the
                    // same overflowing division. Otherwise the sign follows the left operand: -7 %
                    // 3 is -1.
                    res = (i2 == -1) ? 0 : i1 % i2;
                    break;
                default:
                    res = 0xDEADBEEF;
            }
            trg = res;
        } else {
            SQFloat f1 = tofloat(o1), f2 = tofloat(o2);
            SQFloat res;
            switch (op) {
                case '+':
                    res = f1 + f2;
                    break;
                case '-':
                    res = f1 - f2;
                    break;
                case '*':
                    res = f1 * f2;
                    break;
                case '/':
                    // Unlike the integer case, a zero divisor raises no error here; the
                    // floating-point result stands.
                    res = f1 / f2;
                    break;
                case '%':
                    res = (SQFloat)std::fmod((double)f1, (double)f2);
                    break;
                default:
                    res = 0x0f;
            }
            trg = res;
        }
    } else {
        // A string on either side of '+' decides for concatenation before metamethods are looked
        // at, so an object's own addition is not called when it is added to a string.
        if (op == '+' && (sq_type(o1) == OT_STRING || sq_type(o2) == OT_STRING)) {
            if (!StringCat(o1, o2, trg)) return false;
        } else if (!ArithMetaMethod(op, o1, o2, trg)) {
            Raise_Error(_SC("arith op %c on between '%s' and '%s'"), (int)op, GetTypeName(o1),
                        GetTypeName(o2));
            return false;
        }
    }
    return true;
}

// Leaves the thread with an empty stack and no call frames; Init has to succeed before it can run
// anything.
SQVM::SQVM(SQSharedState* ss) : _stack(&ss->_stackpool)
{
    _sharedstate = ss;
    _suspended = SQFalse;
    _suspended_target = -1;
    _suspended_root = SQFalse;
    _suspended_traps = -1;
    _foreignptr = nullptr;
    _nnativecalls = 0;
    _top = 0;
    _stackbase = 0;
    ci = nullptr;
    _callsstack = nullptr;
    _callsstacksize = 0;
    _alloccallsstacksize = 0;
    INIT_CHAIN();
    // Joining the collector's chain comes last, when the fields that Mark and Finalize read
    // already have their values.
    ADD_TO_CHAIN(&_ss(this)->_gc_chain, this);
}

// No null check is needed: sq_vm_malloc throws std::bad_alloc when it fails.
SQVM* SQVM::Create(SQSharedState* ss)
{
    SQVM* v = (SQVM*)SQ_MALLOC(sizeof(SQVM));
    new (v) SQVM(ss);
    return v;
}

// Drops what the thread refers to while the thread itself stays alive, which takes reference
// cycles through it apart. The stack keeps its size and its slots become null, so they remain
// valid to read and to destroy later.
void SQVM::Finalize()
{
    ReleaseRootsAndCalls();
    SQUnsignedInteger size = _stack.size();
    for (SQUnsignedInteger i = 0; i < size; i++) _stack[i].Null();
    for (auto& o : _vargsstack) o.Null();
}

// Shared by Finalize and the destructor, and harmless to run twice, since everything it releases
// is left null.
void SQVM::ReleaseRootsAndCalls()
{
    _roottable.Null();
    _lasterror.Null();
    _errorhandler.Null();
    _debughook.Null();
    temp_reg.Null();
    // Goes over every allocated frame rather than the _callsstacksize active ones, so a reference
    // left behind in a finished frame is dropped as well.
    for (auto& c : _callstackdata) {
        c._closure.Null();
        if (c._generator) {
            SQGenerator* gen = c._generator;
            // The frame's generator is a raw pointer counted by hand. It is cleared before the
            // release, so that code reached from the release cannot find it and release it again.
            c._generator = nullptr;
            __ObjRelease(gen);
        }
    }
}

SQVM::~SQVM()
{
    // What Finalize does, but the stack's values are released as it is
    // emptied rather than nulled first and destroyed after: one pass over
    // the stack for every thread that ends.
    ReleaseRootsAndCalls();
    _stack.clear();
    for (auto& o : _vargsstack) o.Null();
    RemoveFromChain(&_ss(this)->_gc_chain, this);
}

void SQVM::Release()
{
    // When BeginRelease declines, nothing may be destroyed here.
    if (!BeginRelease()) return;
    SQVM* self = this;
    sq_delete(self, SQVM);
    // This runs after the object's memory is freed, so EndRelease must not read any field of the
    // thread.
    EndRelease();
}

// Reports to the collector what this thread keeps alive. A new field that holds an object has to
// be added here, or the collector could take a reachable object for garbage.
void SQVM::Mark(SQMarkList& worklist)
{
    sq_markobject(_lasterror, worklist);
    sq_markobject(_errorhandler, worklist);
    sq_markobject(_debughook, worklist);
    sq_markobject(_roottable, worklist);
    sq_markobject(temp_reg, worklist);
    SQUnsignedInteger size = _stack.size();
    // The whole stack is marked, including slots above _top, because those can still hold
    // references.
    for (SQUnsignedInteger i = 0; i < size; i++) sq_markobject(_stack[i], worklist);
    for (auto& o : _vargsstack) sq_markobject(o, worklist);
    for (SQInteger i = 0; i < _callsstacksize; i++) {
        sq_markobject(_callsstack[i]._closure, worklist);
        SQGenerator* gen = _callsstack[i]._generator;
        // Generators are raw pointers and may be null, so they are tested and added to the
        // worklist directly instead of through sq_markobject.
        if (gen) worklist.Add(gen);
    }
}

// Prepares the stack, the first four call frames and the environment. Returns false when the stack
// cannot be had, and then no frames or root table are set up.
bool SQVM::Init(SQVM* friendvm, SQInteger stacksize)
{
    if (stacksize < MIN_STACK_OVERHEAD) stacksize = MIN_STACK_OVERHEAD;
    if (!_stack.resize((SQUnsignedInteger)stacksize)) return false;
    _alloccallsstacksize = 4;
    _callstackdata.resize(_alloccallsstacksize);
    _callsstacksize = 0;
    // This points into the vector's storage, so it must be set again whenever _callstackdata is
    // resized.
    _callsstack = &_callstackdata[0];
    _stackbase = 0;
    _top = 0;
    if (!friendvm) {
        _roottable = SQTable::Create(_ss(this), 0);
    } else {
        // The friend's root table is shared, not copied: a global created by one thread is seen by
        // the other. The error handler and debug hook are taken as they are now, and later changes
        // to them are not followed.
        _roottable = friendvm->_roottable;
        _errorhandler = friendvm->_errorhandler;
        _debughook = friendvm->_debughook;
    }
    return true;
}

// Makes sure that needed slots exist above _top. With 1000 slots, _top at 900 and 200 needed, want
// is 1100 and the stack doubles to 2000, provided MaxStackSlots allows it; a request beyond the
// double gets exactly want.
bool SQVM::EnsureStack(SQInteger needed)
{
    SQInteger want = _top + needed;
    if (want <= (SQInteger)_stack.size()) return true;
    SQInteger newsize = (SQInteger)_stack.size() * 2;
    if (newsize < want) newsize = want;
    if (newsize > MaxStackSlots()) newsize = MaxStackSlots();
    // After the cap, newsize is below want only if the limit itself is too small for the request,
    // which counts as an overflow.
    if (newsize < want || !_stack.resize((SQUnsignedInteger)newsize)) {
        Raise_Overflow(_SC("stack overflow"));
        return false;
    }
    return true;
}

// ---- object operations -----------------------------------------------------------

bool SQVM::ObjCmp(const SQObjectPtr& o1, const SQObjectPtr& o2, SQInteger& result)
{
    // The result is negative, zero or positive. Values of one type start with identity: equal raw
    // values give 0 before any content is read or any metamethod runs.
    if (sq_type(o1) == sq_type(o2)) {
        if (_rawval(o1) == _rawval(o2)) _RET_SUCCEED(0);
        SQObjectPtr res;
        switch (sq_type(o1)) {
            case OT_STRING: {
                int c = std::strcmp(_stringval(o1), _stringval(o2));
                // strcmp promises only the sign of its result, so it is reduced to -1, 0 or 1.
                _RET_SUCCEED(c < 0 ? -1 : (c > 0 ? 1 : 0));
            }
            case OT_INTEGER:
                // Compared without subtracting, which would overflow.
                _RET_SUCCEED(_integer(o1) < _integer(o2) ? -1 : (_integer(o1) > _integer(o2) ? 1 : 0));
            case OT_FLOAT:
                _RET_SUCCEED((_float(o1) < _float(o2)) ? -1 : 1);
            case OT_TABLE:
            case OT_USERDATA:
            case OT_INSTANCE:
                // Tables and userdata find metamethods through a delegate and need no lookup
                // without one; an instance is asked in either case.
                if (_delegable(o1)->_delegate || sq_type(o1) == OT_INSTANCE) {
                    SQObjectPtr closure;
                    if (_delegable(o1)->GetMetaMethod(this, MT_CMP, closure)) {
                        Push(o1);
                        Push(o2);
                        // closure goes in as the function to call and comes back holding its
                        // return value; the other metamethod calls in these operations work the
                        // same way.
                        if (CallMetaMethod(nullptr, MT_CMP, 2, closure)) {
                            res = closure;
                            if (sq_type(res) != OT_INTEGER) {
                                Raise_CompareError(o1, o2);
                                return false;
                            }
                            // Any integer is accepted, since CMP_OP looks only at the sign: 5
                            // means greater just as 1 does.
                            _RET_SUCCEED(_integer(res));
                        }
                        return false;
                    }
                }
                [[fallthrough]];
            default:
                // Without a comparison metamethod, objects are ordered by raw value, which is
                // their address. The order is consistent while they live but says nothing about
                // their contents.
                _RET_SUCCEED(_rawval(o1) < _rawval(o2) ? -1 : 1);
        }
    } else {
        if (sq_isnumeric(o1) && sq_isnumeric(o2)) {
            if (sq_type(o1) == OT_INTEGER && sq_type(o2) == OT_FLOAT) {
                SQFloat a = (SQFloat)_integer(o1), b = _float(o2);
                if (a == b) _RET_SUCCEED(0);
                if (a < b) _RET_SUCCEED(-1);
                _RET_SUCCEED(1);
            } else {
                // Equal types were handled above, so a numeric pair that arrives here must be a
                // float followed by an integer. The integer is converted, which makes 3.0 and 3
                // compare as equal.
                SQFloat a = _float(o1), b = (SQFloat)_integer(o2);
                if (a == b) _RET_SUCCEED(0);
                if (a < b) _RET_SUCCEED(-1);
                _RET_SUCCEED(1);
            }
        } else if (sq_type(o1) == OT_NULL) {
            // Null sorts below every other type, so comparing it with a string or a table is no
            // error.
            _RET_SUCCEED(-1);
        } else if (sq_type(o2) == OT_NULL) {
            _RET_SUCCEED(1);
        } else {
            Raise_CompareError(o1, o2);
            return false;
        }
    }
}

// The return value says whether the comparison could be made, and the answer itself goes into res.
// A caller that mixes the two would take a raised error for a plain "no".
bool SQVM::CMP_OP(CmpOP op, const SQObjectPtr& o1, const SQObjectPtr& o2, SQObjectPtr& res)
{
    SQInteger r;
    if (ObjCmp(o1, o2, r)) {
        switch (op) {
            case CMP_G:
                res = (r > 0);
                return true;
            case CMP_GE:
                res = (r >= 0);
                return true;
            case CMP_L:
                res = (r < 0);
                return true;
            case CMP_LE:
                res = (r <= 0);
                return true;
        }
    }
    return false;
}

// Pointer text of objects: upper-case, zero-padded hexadecimal digits.
static void formatAddress(SQChar* buf, size_t size, const SQChar* tname, const void* p)
{
    // With 8-byte pointers the width is 16, so address 0x1A2B is written as 0x0000000000001A2B.
    // The '*' takes an int, hence the cast.
    std::snprintf(buf, size, "(%s : 0x%0*llX)", tname, (int)(sizeof(void*) * 2),
                  (unsigned long long)(uintptr_t)p);
}

// Writes n in decimal as "%d" does and returns the length written (buf holds at least 12).
// The digits are counted first, so that they go straight to their places, two at a time.
static SQInteger formatInteger(SQChar* buf, SQInteger n)
{
    // The digits of k stand at offsets 2k and 2k + 1: 42 is found at 84 and 85.
    static const char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    static const uint32_t powers[] = {1,      10,      100,      1000,      10000,
                                      100000, 1000000, 10000000, 100000000, 1000000000};
    // Negating in unsigned arithmetic also works for -2147483648, whose magnitude, 2147483648, no
    // signed 32-bit integer can hold.
    uint32_t u = n < 0 ? 0u - (uint32_t)n : (uint32_t)n;
    // Written unconditionally: for a number that is not negative, the first digit lands here and
    // replaces it.
    buf[0] = '-';
    // The number of digits from the number of bits (1233 / 4096 is about
    // log10(2)), less one when u is below the power of ten that guess reaches.
    const uint32_t guess = (uint32_t)(32 - __builtin_clz(u | 1)) * 1233 >> 12;
    // Both 999 and 1000 have 10 bits, which makes guess 3. 999 is below powers[3], so it gets 3 -
    // 1 + 1 = 3 digits, while 1000 gets 4. The "| 1" gives zero one bit, since __builtin_clz(0) is
    // undefined, and so one digit.
    const SQInteger len = (n < 0 ? 1 : 0) + (SQInteger)guess - ((u | 1) < powers[guess] ? 1 : 0) + 1;
    SQChar* p = buf + len;
    // Filled from the end: for -1234 len is 5, 34 goes to places 3 and 4, and the remaining 12
    // goes to places 1 and 2, behind the sign.
    while (u >= 100) {
        const uint32_t r = u % 100;
        u /= 100;
        p -= 2;
        p[0] = pairs[2 * r];
        p[1] = pairs[2 * r + 1];
    }
    if (u >= 10) {
        p[-2] = pairs[2 * u];
        p[-1] = pairs[2 * u + 1];
    } else {
        p[-1] = (SQChar)('0' + u);
    }
    // No terminating zero is written, so callers have to use the returned length.
    return len;
}

// Has no way to report failure: an object whose metamethod is absent, fails or returns something
// other than a string gets its type name and address instead.
void SQVM::ToString(const SQObjectPtr& o, SQObjectPtr& res)
{
    SQChar buf[64];
    switch (sq_type(o)) {
        case OT_STRING:
            res = o;
            return;
        case OT_FLOAT:
            // "%g" keeps six significant digits and drops trailing zeros: 3.0 becomes "3" and
            // 1234567.0 becomes "1.23457e+06".
            std::snprintf(buf, sizeof(buf), "%g", (double)_float(o));
            break;
        case OT_INTEGER:
            res = SQString::Create(_ss(this), buf, formatInteger(buf, _integer(o)));
            return;
        case OT_BOOL:
            std::snprintf(buf, sizeof(buf), "%s", _integer(o) ? "true" : "false");
            break;
        case OT_TABLE:
        case OT_USERDATA:
        case OT_INSTANCE:
            if (_delegable(o)->_delegate || sq_type(o) == OT_INSTANCE) {
                SQObjectPtr closure;
                if (_delegable(o)->GetMetaMethod(this, MT_TOSTRING, closure)) {
                    Push(o);
                    SQObjectPtr out;
                    if (CallMetaMethod(nullptr, MT_TOSTRING, 1, closure)) {
                        if (sq_type(closure) == OT_STRING) {
                            res = closure;
                            return;
                        }
                    }
                }
            }
            [[fallthrough]];
        default:
            formatAddress(buf, sizeof(buf), GetTypeName(o), (const void*)(uintptr_t)_rawval(o));
            break;
    }
    res = SQString::Create(_ss(this), buf);
}

// The text of o as ToString gives it, for concatenation: strings and integers
// need no string object of their own (holder keeps any that is made).
void SQVM::TextOf(const SQObjectPtr& o, SQChar* buf, SQObjectPtr& holder, const SQChar*& text, SQInteger& len)
{
    // The text points into o's own string, into buf or into the string kept by holder, so all
    // three must outlive its use. For an integer the text has no terminating zero.
    if (sq_type(o) == OT_STRING) {
        text = _stringval(o);
        len = _string(o)->_len;
    } else if (sq_type(o) == OT_INTEGER) {
        text = buf;
        len = formatInteger(buf, _integer(o));
    } else {
        ToString(o, holder);
        text = _stringval(holder);
        len = _string(holder)->_len;
    }
}

bool SQVM::StringCat(const SQObjectPtr& str, const SQObjectPtr& obj, SQObjectPtr& dest)
{
    // A name joined with a number, the common case, needs no holders.
    if (sq_type(str) == OT_STRING && sq_type(obj) == OT_INTEGER) {
        // The longest integer text, -2147483648, takes 11 characters.
        SQChar buf[16];
        const SQInteger l = _string(str)->_len;
        const SQInteger ol = formatInteger(buf, _integer(obj));
        // The sum is taken in 64 bits, because two long lengths could wrap a 32-bit sum to a
        // negative number and pass the test.
        if ((int64_t)l + ol > 0x7FFFFFFF) {
            Raise_Error(_SC("string too long"));
            return false;
        }
        // dest is assigned only after the new string exists, so it may be the same register as an
        // operand.
        dest = SQString::Concat(_ss(this), _stringval(str), l, buf, ol);
        return true;
    }
    // Both texts are needed at once, so each operand has its own buffer and holder. The left one
    // is converted first, which fixes the order in which metamethods run.
    SQChar bufa[16], bufb[16];
    SQObjectPtr a, b;
    const SQChar *ta, *tb;
    SQInteger l, ol;
    TextOf(str, bufa, a, ta, l);
    TextOf(obj, bufb, b, tb, ol);
    if ((int64_t)l + ol > 0x7FFFFFFF) {
        Raise_Error(_SC("string too long"));
        return false;
    }
    dest = SQString::Concat(_ss(this), ta, l, tb, ol);
    return true;
}

void SQVM::TypeOf(const SQObjectPtr& obj1, SQObjectPtr& dest)
{
    if (is_delegable(obj1) && (_delegable(obj1)->_delegate || sq_type(obj1) == OT_INSTANCE)) {
        SQObjectPtr closure;
        if (_delegable(obj1)->GetMetaMethod(this, MT_TYPEOF, closure)) {
            Push(obj1);
            if (CallMetaMethod(nullptr, MT_TYPEOF, 1, closure)) {
                // Whatever the metamethod returns is the answer, and it need not be a string. If
                // the call fails, the built-in name is used.
                dest = closure;
                return;
            }
        }
    }
    const unsigned raw = (unsigned)_RAW_TYPE(sq_type(obj1));
    const int bit = std::countr_zero(raw);
    // A type with exactly one bit set uses that bit's position as its cache slot: raw 0x20 has 5
    // trailing zeros, and 0x20 & 0x1F is 0, so it takes slot 5. With several bits set, two types
    // could claim one slot, so those are left out.
    if (raw != 0 && (raw & (raw - 1)) == 0 && bit < SQSharedState::kTypeNames) {
        SQObjectPtr& name = _ss(this)->_typenames[bit];
        // The name is made on first use and kept in the shared state, so later calls from its
        // threads create no string.
        if (sq_type(name) == OT_NULL) name = SQString::Create(_ss(this), GetTypeName(obj1));
        dest = name;
        return;
    }
    dest = SQString::Create(_ss(this), GetTypeName(obj1));
}

bool SQVM::NEG_OP(SQObjectPtr& trg, const SQObjectPtr& o)
{
    switch (sq_type(o)) {
        case OT_INTEGER:
            // Wraps instead of overflowing: negating -2147483648 gives -2147483648.
            trg = (SQInteger)(0u - (uint32_t)_integer(o));
            return true;
        case OT_FLOAT:
            trg = -_float(o);
            return true;
        case OT_TABLE:
        case OT_USERDATA:
        case OT_INSTANCE:
            if (_delegable(o)->_delegate || sq_type(o) == OT_INSTANCE) {
                SQObjectPtr closure;
                if (_delegable(o)->GetMetaMethod(this, MT_UNM, closure)) {
                    Push(o);
                    // A failing metamethod fails the negation, unlike ToString and TypeOf, which
                    // fall back to a default.
                    if (!CallMetaMethod(nullptr, MT_UNM, 1, closure)) return false;
                    trg = closure;
                    return true;
                }
            }
            break;
        default:
            break;
    }
    Raise_Error(_SC("attempt to negate a %s"), GetTypeName(o));
    return false;
}

// ---- instruction helpers ----------------------------------------------------------

bool SQVM::LOCAL_INC(SQInteger op, SQObjectPtr& target, SQObjectPtr& a, SQObjectPtr& incr)
{
    // The prefix form gives the new value to both the variable and the expression. It is computed
    // into a temporary, so an error leaves both untouched.
    SQObjectPtr res;
    if (!ARITH_OP((SQUnsignedInteger)op, res, a, incr)) return false;
    a = res;
    target = res;
    return true;
}

bool SQVM::PLOCAL_INC(SQInteger op, SQObjectPtr& target, SQObjectPtr& a, SQObjectPtr& incr)
{
    SQObjectPtr trg;
    SQObjectPtr old = a;
    if (!ARITH_OP((SQUnsignedInteger)op, trg, a, incr)) return false;
    a = trg;
    // target is written after a, so the old value wins when both are one register: with x at 5, x
    // = x++ stores 6 and then 5.
    target = old;
    return true;
}

bool SQVM::DerefInc(SQInteger op, SQObjectPtr& target, SQObjectPtr& self, SQObjectPtr& key, SQObjectPtr& incr,
                    bool postfix)
{
    // The operands are held as copies, so that the write goes to the same object and key as the
    // read even if the registers behind the references change in between.
    SQObjectPtr tmp, tself = self, tkey = key, tincr = incr;
    if (!Get(tself, tkey, tmp, false, true)) {
        Raise_LookupError(tkey);
        return false;
    }
    SQObjectPtr newval;
    if (!ARITH_OP((SQUnsignedInteger)op, newval, tmp, tincr)) return false;
    if (!Set(tself, tkey, newval, true)) {
        Raise_LookupError(tkey);
        return false;
    }
    // With a slot at 5 and an increment of 1, the slot becomes 6; the postfix form yields 5 and
    // the prefix form 6.
    target = postfix ? tmp : newval;
    return true;
}

// Builds a closure by copying outer values and default parameters as they are at this moment.
// Assigning to a captured local later does not change the closure's copy, though an object held in
// it is still shared.
bool SQVM::CLOSURE_OP(SQObjectPtr& target, SQFunctionProto* func)
{
    SQClosure* nc = SQClosure::Create(_ss(this), func);
    // Owns the new closure from here on, so each early return releases it.
    SQObjectPtr ncobj(nc);
    SQFunctionProto* parent = _closure(ci->_closure)->Proto();
    for (SQInteger i = 0; i < func->_noutervalues; i++) {
        SQOuterVar& v = func->_outervalues[i];
        switch (v._type) {
            case otSYMBOL: {
                SQObjectPtr val;
                // A captured name is looked up now, starting from the running function's own first
                // slot, and a name that is not found is an error at creation rather than at the
                // call.
                if (!Get(_stack[_stackbase], v._src, val, false, true)) {
                    Raise_LookupError(v._src);
                    return false;
                }
                nc->_outervalues.push_back(val);
                break;
            }
            case otLOCAL:
                // The slot number comes from the function's data, so it is checked against the
                // running function's frame; one out of range would read a slot belonging to some
                // other frame.
                if (sq_type(v._src) != OT_INTEGER || _integer(v._src) < 0 ||
                    _integer(v._src) >= parent->_stacksize) {
                    Raise_Error(_SC("invalid outer value"));
                    return false;
                }
                nc->_outervalues.push_back(_stack[_stackbase + _integer(v._src)]);
                break;
            case otOUTER: {
                SQClosure* cur = _closure(ci->_closure);
                if (sq_type(v._src) != OT_INTEGER || _integer(v._src) < 0 ||
                    _integer(v._src) >= (SQInteger)cur->_outervalues.size()) {
                    Raise_Error(_SC("invalid outer value"));
                    return false;
                }
                // A variable from further out is taken from the running closure's own captures, so
                // each level of nesting has to capture it for the next.
                nc->_outervalues.push_back(cur->_outervalues[_integer(v._src)]);
                break;
            }
        }
    }
    for (SQInteger i = 0; i < func->_ndefaultparams; i++) {
        SQInteger spos = func->_defaultparams[i];
        if (spos < 0 || spos >= parent->_stacksize) {
            Raise_Error(_SC("invalid default parameter"));
            return false;
        }
        // The default's value already lies in a slot of the running frame and is only copied, so
        // all calls of this closure share that one value.
        nc->_defaultparams.push_back(_stack[_stackbase + spos]);
    }
    target = std::move(ncobj);
    return true;
}

bool SQVM::GETVARGV_OP(SQObjectPtr& target, SQObjectPtr& index, CallInfo* c)
{
    if (c->_vargs.size == 0) {
        Raise_Error(_SC("the function doesn't have var args"));
        return false;
    }
    if (!sq_isnumeric(index)) {
        Raise_Error(_SC("indexing 'vargv' with %s"), GetTypeName(index));
        return false;
    }
    SQInteger idx = tointeger(index);
    if (idx < 0 || idx >= c->_vargs.size) {
        Raise_Error(_SC("vargv index out of range"));
        return false;
    }
    // The extra arguments of the calls lie in one shared vector, each call owning size entries
    // from base: with base 3, index 2 reads entry 5. The check against size above keeps a call
    // from reading its neighbour's arguments.
    SQInteger pos = c->_vargs.base + idx;
    if (pos >= (SQInteger)_vargsstack.size()) {
        Raise_Error(_SC("vargv index out of range"));
        return false;
    }
    target = _vargsstack[pos];
    return true;
}

// Operands are registers of the current frame, with two markers for absence: -1 for no base class
// and MAX_FUNC_STACKSIZE for no attributes.
bool SQVM::CLASS_OP(SQObjectPtr& target, SQInteger baseclass, SQInteger attributes)
{
    SQClass* base = nullptr;
    SQObjectPtr attrs;
    SQObjectPtr baseobj;
    if (baseclass != -1) {
        if (sq_type(_stack[_stackbase + baseclass]) != OT_CLASS) {
            Raise_Error(_SC("trying to inherit from a %s"), GetTypeName(_stack[_stackbase + baseclass]));
            return false;
        }
        // Keeps the base alive on its own account, whatever happens to its register while the
        // inherited hook runs.
        baseobj = _stack[_stackbase + baseclass];
        base = _class(baseobj);
    }
    if (attributes != MAX_FUNC_STACKSIZE) attrs = _stack[_stackbase + attributes];
    SQObjectPtr newclass(SQClass::Create(_ss(this), base));
    if (sq_type(_class(newclass)->_metamethods[MT_INHERITED]) != OT_NULL) {
        const SQInteger nparams = 2;
        SQObjectPtr ret;
        SQObjectPtr mm = _class(newclass)->_metamethods[MT_INHERITED];
        if (EnsureStack(nparams)) {
            Push(newclass);
            Push(attrs);
            // The hook receives the new class and the attributes as its two arguments, and its
            // return value is discarded.
            Call(mm, nparams, _top - nparams, ret, SQFalse);
            Pop(nparams);
        }
    }
    // Stored after the hook has run, so the hook can see the attributes only through its second
    // argument.
    _class(newclass)->_attributes = attrs;
    target = newclass;
    return true;
}

bool SQVM::GETPARENT_OP(SQObjectPtr& o, SQObjectPtr& target)
{
    switch (sq_type(o)) {
        case OT_TABLE:
            // The parent of a table is its delegate and that of a class is its base; either gives
            // null when there is none.
            target = _table(o)->_delegate ? SQObjectPtr(_table(o)->_delegate) : SQObjectPtr();
            return true;
        case OT_CLASS:
            target = _class(o)->_base ? SQObjectPtr(_class(o)->_base) : SQObjectPtr();
            return true;
        default:
            Raise_Error(_SC("the %s type doesn't have a parent slot"), GetTypeName(o));
            return false;
    }
}

bool SQVM::DELEGATE_OP(SQObjectPtr& trg, SQObjectPtr& o1, SQObjectPtr& o2)
{
    if (sq_type(o1) != OT_TABLE) {
        Raise_Error(_SC("delegating a '%s'"), GetTypeName(o1));
        return false;
    }
    switch (sq_type(o2)) {
        case OT_TABLE:
            // SetDelegate refuses a delegate that would close a loop, since a lookup that follows
            // delegates would then never end.
            if (!_table(o1)->SetDelegate(_table(o2))) {
                Raise_Error(_SC("delegate cycle detected"));
                return false;
            }
            break;
        case OT_NULL:
            _table(o1)->SetDelegate(nullptr);
            break;
        default:
            Raise_Error(_SC("using '%s' as delegate"), GetTypeName(o2));
            return false;
    }
    // The value of the expression is the table itself, held here while trg is overwritten.
    SQObjectPtr t = o1;
    trg = t;
    return true;
}

// Ends a step successfully with a jump distance for the caller: exitpos when the container is
// exhausted, 1 when the key and value are stored, and 0 when a generator has been resumed.
#define _FINISH(howmuchtojump) \
    {                          \
        jump = howmuchtojump;  \
        return true;           \
    }

bool SQVM::FOREACH_OP(SQObjectPtr& container, SQObjectPtr& o2, SQObjectPtr& o3, SQObjectPtr& o4,
                      SQInteger arg_2, int exitpos, int& jump)
{
    SQInteger nrefidx;
    // Held here: the key or value register may be the container's own register.
    SQObjectPtr o1 = container;
    if (sq_type(o4) != OT_NULL && sq_type(o4) != OT_INTEGER && sq_type(o1) != OT_INSTANCE &&
        sq_type(o1) != OT_USERDATA) {
        o4.Null();  // a foreign iterator state restarts the loop instead of misreading it
    }
    switch (sq_type(o1)) {
        case OT_TABLE:
            // o4 keeps the position to continue from, null at the start. If only node 2 of a table
            // is filled, the first step delivers it and stores 3; the next finds nothing from 3
            // on, gets -1 and leaves the loop.
            if ((nrefidx = _table(o1)->Next(false, o4, o2, o3)) == -1) _FINISH(exitpos);
            o4 = (SQInteger)nrefidx;
            _FINISH(1);
        case OT_ARRAY:
            if ((nrefidx = _array(o1)->Next(o4, o2, o3)) == -1) _FINISH(exitpos);
            o4 = (SQInteger)nrefidx;
            _FINISH(1);
        case OT_STRING:
            if ((nrefidx = _string(o1)->Next(o4, o2, o3)) == -1) _FINISH(exitpos);
            o4 = (SQInteger)nrefidx;
            _FINISH(1);
        case OT_CLASS:
            if ((nrefidx = _class(o1)->Next(o4, o2, o3)) == -1) _FINISH(exitpos);
            o4 = (SQInteger)nrefidx;
            _FINISH(1);
        case OT_USERDATA:
        case OT_INSTANCE:
            if (_delegable(o1)->_delegate || sq_type(o1) == OT_INSTANCE) {
                // Iterated through its _nexti; without one, or when it
                // raises, the loop fails.
                SQObjectPtr itr;
                if (_delegable(o1)->GetMetaMethod(this, MT_NEXTI, itr)) {
                    Push(o1);
                    Push(o4);
                    if (CallMetaMethod(nullptr, MT_NEXTI, 2, itr)) {
                        // The returned index serves both as the key shown to the script and as the
                        // state passed to the next _nexti call; null ends the loop.
                        o4 = o2 = itr;
                        if (sq_type(itr) == OT_NULL) _FINISH(exitpos);
                        if (!Get(o1, itr, o3, false, false)) {
                            Raise_Error(_SC("_nexti returned an invalid idx"));
                            return false;
                        }
                        _FINISH(1);
                    }
                }
                Raise_Error(_SC("_nexti failed"));
                return false;
            }
            break;
        case OT_GENERATOR:
            if (_generator(o1)->_state == eDead) _FINISH(exitpos);
            if (_generator(o1)->_state == eSuspended) {
                SQInteger idx = 0;
                // Generators have no keys of their own, so the loop counts: a null state gives 0,
                // then 1, 2 and so on.
                if (sq_type(o4) == OT_INTEGER) idx = _integer(o4) + 1;
                o2 = idx;
                o4 = idx;
                if (!_generator(o1)->Resume(this, arg_2 + 1)) return false;
                _FINISH(0);
            }
            Raise_Error(_SC("resuming active generator"));
            return false;
        default:
            break;
    }
    Raise_Error(_SC("cannot iterate %s"), GetTypeName(o1));
    return false;
}

// ---- stack helpers ----------------------------------------------------------------------

void SQVM::Remove(SQInteger n)
{
    // A positive n counts from 1 at the frame's base, a negative one back from the top: with
    // _stackbase 10 and _top 15, 2 means slot 11 and -1 means slot 14.
    n = (n >= 0) ? n + _stackbase - 1 : _top + n;
    // The last pass reads slot _top, one above the last value, so that slot must exist.
    for (SQInteger i = n; i < _top; i++) _stack[i] = _stack[i + 1];
    _stack[_top].Null();
    _top--;
}

void SQVM::PushGrowing(const SQObjectPtr& o)
{
    // Growth happens in place, so o may itself refer to a value on this stack and is still valid
    // at the push.
    SQUnsignedInteger newsize = _stack.size() * 2 + MIN_STACK_OVERHEAD;
    if (newsize > (SQUnsignedInteger)MaxStackSlots()) newsize = MaxStackSlots();
    if (!_stack.resize(newsize)) return;
    // At the cap, resize can succeed without adding a slot, so the room is tested again; otherwise
    // the write could go past the constructed values.
    if (_top >= (SQInteger)_stack.size()) return;
    _stack[_top++] = o;
}
