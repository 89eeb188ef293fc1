// Function prototypes: creation, debug lookups, the closure-stream form and
// the verifier that loaded bytecode passes before it can run.
#include "sqfuncproto.h"

#include <bit>
#include <vector>

#include "ByteIO/CByteReader.h"
#include "ByteIO/CByteWriter.h"
#include "sqclosure.h"
#include "sqcstack.h"
#include "sqinstructioncode.h"
#include "sqpcheader.h"
#include "sqstate.h"
#include "sqstring.h"
#include "sqtable.h"
#include "sqvm.h"

// Allocates function prototypes, answers debug lookups on them, and carries them to and from a
// byte stream. Saving walks a prototype and its nested functions depth first; loading reads the
// same fields in the same order into temporary vectors, and builds the prototype only when all of
// them have arrived. SQClosure::Save and SQClosure::Load wrap that body in a head word, the
// character size and a tail word. SQClosure::Load then runs the verifier over the whole tree and
// makes a closure only if each register, literal, jump and function index it checks is in range.
// Stream helpers return false once an error has been raised on the machine, so their callers just
// pass the false on.
SQFunctionProto::SQFunctionProto(SQInteger ninstructions, SQInteger nliterals, SQInteger nparameters,
                                 SQInteger nfunctions, SQInteger noutervalues, SQInteger nlineinfos,
                                 SQInteger nlocalvarinfos, SQInteger ndefaultparams)
{
    _stacksize = 0;
    _bgenerator = false;
    _varparams = false;
    _ninstructions = ninstructions;
    // A count of 0 still allocates one element, here and for the arrays below. The trailing ()
    // zeroes the instructions; line infos and default parameters are cleared the same way.
    _instructions = new SQInstruction[ninstructions > 0 ? ninstructions : 1]();
    _nliterals = nliterals;
    _literals = new SQObjectPtr[nliterals > 0 ? nliterals : 1];
    _nparameters = nparameters;
    _parameters = new SQObjectPtr[nparameters > 0 ? nparameters : 1];
    _nfunctions = nfunctions;
    _functions = new SQObjectPtr[nfunctions > 0 ? nfunctions : 1];
    _noutervalues = noutervalues;
    _outervalues = new SQOuterVar[noutervalues > 0 ? noutervalues : 1];
    _nlineinfos = nlineinfos;
    _lineinfos = new SQLineInfo[nlineinfos > 0 ? nlineinfos : 1]();
    _nlocalvarinfos = nlocalvarinfos;
    _localvarinfos = new SQLocalVarInfo[nlocalvarinfos > 0 ? nlocalvarinfos : 1];
    _ndefaultparams = ndefaultparams;
    _defaultparams = new SQInteger[ndefaultparams > 0 ? ndefaultparams : 1]();
}

SQFunctionProto::~SQFunctionProto()
{
    // The arrays come from new[] in the constructor, so they need delete[] whatever allocator
    // holds the object itself.
    delete[] _instructions;
    delete[] _literals;
    delete[] _parameters;
    delete[] _functions;
    delete[] _outervalues;
    delete[] _lineinfos;
    delete[] _localvarinfos;
    delete[] _defaultparams;
}

SQFunctionProto* SQFunctionProto::Create(SQInteger ninstructions, SQInteger nliterals, SQInteger nparameters,
                                         SQInteger nfunctions, SQInteger noutervalues, SQInteger nlineinfos,
                                         SQInteger nlocalvarinfos, SQInteger ndefaultparams)
{
    // Raw memory from SQ_MALLOC with the constructor run in place; Release takes the object apart
    // through sq_delete, so a prototype must not be freed with a plain delete.
    SQFunctionProto* f = (SQFunctionProto*)SQ_MALLOC(sizeof(SQFunctionProto));
    new (f) SQFunctionProto(ninstructions, nliterals, nparameters, nfunctions, noutervalues, nlineinfos,
                            nlocalvarinfos, ndefaultparams);
    return f;
}

void SQFunctionProto::Release()
{
    // When BeginRelease returns false nothing is destroyed here. EndRelease runs only after the
    // object is gone.
    if (!BeginRelease()) return;
    SQFunctionProto* self = this;
    sq_delete(self, SQFunctionProto);
    EndRelease();
}

// Finds the local number nseq among those live at instruction nop, in table order, by counting
// nseq down at each live entry. With a and b live, nseq 0 gives a and nseq 1 gives b. On success
// the value is pushed on vm's stack and the name returned; with too few live locals the result is
// null and nothing is pushed.
const SQChar* SQFunctionProto::GetLocal(SQVM* vm, SQUnsignedInteger stackbase, SQUnsignedInteger nseq,
                                        SQUnsignedInteger nop)
{
    SQUnsignedInteger nvars = (SQUnsignedInteger)_nlocalvarinfos;
    const SQChar* res = nullptr;
    if (nvars >= nseq) {
        for (SQUnsignedInteger i = 0; i < nvars; i++) {
            // Both ends of a local's range are inclusive: one with start 2 and end 5 is live at 2
            // and at 5.
            if (_localvarinfos[i]._start_op <= nop && _localvarinfos[i]._end_op >= nop) {
                if (nseq == 0) {
                    SQUnsignedInteger pos = stackbase + _localvarinfos[i]._pos;
                    // A slot beyond the stack pushes null instead, so a returned name comes with
                    // exactly one pushed value for the caller to pop.
                    if (pos < vm->_stack.size())
                        vm->Push(vm->_stack[pos]);
                    else
                        vm->Push(SQObjectPtr());
                    res = _stringval(_localvarinfos[i]._name);
                    break;
                }
                nseq--;
            }
        }
    }
    return res;
}

// Maps an instruction to its source line by a linear search, which relies on the line infos being
// in ascending _op order. Without any, the line is 0.
SQInteger SQFunctionProto::GetLine(SQInstruction* curr)
{
    SQInteger op = (SQInteger)(curr - _instructions);
    SQInteger line = _nlineinfos > 0 ? _lineinfos[0]._line : 0;
    for (SQInteger i = 1; i < _nlineinfos; i++) {
        if (_lineinfos[i]._op >= op) return line;
        line = _lineinfos[i]._line;
    }
    return line;
}

// ---- closure streams --------------------------------------------------------

#define _CHECK_IO(exp)            \
    {                             \
        if (!(exp)) return false; \
    }

namespace {

// The closure stream is little-endian fixed-width fields read and written
// through the byte reader and writer; these wrap the host's callbacks and
// turn a failed field into the machine's error.
struct StreamOut {
    SQVM* v;
    ByteIO::CByteWriter out;

    StreamOut(SQVM* vm, SQUserPointer up, SQWRITEFUNC write)
        : v(vm), out([up, write](const void* data, std::size_t size) -> std::size_t {
              // The host's callback takes a non-const pointer, hence the cast. A negative result
              // is turned into 0 below, since converted to an unsigned size it would look like a
              // huge successful write.
              const SQInteger wrote = write(up, const_cast<void*>(data), static_cast<SQInteger>(size));
              return wrote > 0 ? static_cast<std::size_t>(wrote) : 0;
          })
    {
    }
    // The helpers here end in this check, so a false from them means the error is already raised
    // and the caller must only stop.
    bool checked()
    {
        if (out.ok()) return true;
        v->Raise_Error(_SC("io error (write function failure)"));
        return false;
    }
    bool u32(uint32_t x)
    {
        out.u32(x);
        return checked();
    }
    bool bytes(const void* data, std::size_t size)
    {
        out.bytes(data, size);
        return checked();
    }
};

struct StreamIn {
    SQVM* v;
    ByteIO::CByteReader in;

    StreamIn(SQVM* vm, SQUserPointer up, SQREADFUNC read)
        : v(vm), in([up, read](void* buffer, std::size_t size) -> std::size_t {
              // A negative result counts as nothing read, for the same reason as in StreamOut.
              const SQInteger got = read(up, buffer, static_cast<SQInteger>(size));
              return got > 0 ? static_cast<std::size_t>(got) : 0;
          })
    {
    }
    bool checked()
    {
        if (in.ok()) return true;
        v->Raise_Error(_SC("io error, read function failure, the origin stream could be corrupted/trucated"));
        return false;
    }
    bool corrupted()
    {
        v->Raise_Error(_SC("invalid or corrupted closure stream"));
        return false;
    }
    bool u32(uint32_t& x)
    {
        x = in.u32();
        return checked();
    }
    // A word with its top bit set becomes negative where SQInteger has 32 bits and a large
    // positive number where it is wider. Callers therefore need an upper bound, or a read that
    // runs short, besides a test for negative values.
    bool i32(SQInteger& x)
    {
        x = (SQInteger)in.u32();
        return checked();
    }
    bool bytes(void* buffer, std::size_t size)
    {
        in.bytes(buffer, size);
        return checked();
    }
    // Distinguishes two failures: a word that cannot be read raises the io error, a word that is
    // read but differs raises the corrupted-stream error.
    bool tag(uint32_t expected)
    {
        uint32_t t;
        _CHECK_IO(u32(t));
        return t == expected || corrupted();
    }
};

// Writes the type word and then the value; null is the type word alone. The string "abc" takes 11
// bytes: type, length 3 and three characters, with no terminator. ReadObject must accept exactly
// what is written here.
bool WriteObject(StreamOut& s, const SQObjectPtr& o)
{
    _CHECK_IO(s.u32((uint32_t)sq_type(o)));
    switch (sq_type(o)) {
        case OT_STRING:
            _CHECK_IO(s.u32((uint32_t)_string(o)->_len));
            _CHECK_IO(s.bytes(_stringval(o), (std::size_t)_string(o)->_len));
            break;
        case OT_INTEGER:
            _CHECK_IO(s.u32((uint32_t)_integer(o)));
            break;
        case OT_FLOAT:
            // The bit pattern is kept unchanged, so the value comes back exact. bit_cast demands
            // equal sizes, so this compiles only while SQFloat has 32 bits.
            _CHECK_IO(s.u32(std::bit_cast<uint32_t>(_float(o))));
            break;
        case OT_NULL:
            break;
        default:
            s.v->Raise_Error(_SC("cannot serialize a %s"), GetTypeName(o));
            return false;
    }
    return true;
}

// Strings are read in chunks so that a forged length fails on the short
// read instead of allocating the claimed size up front.
bool ReadObject(StreamIn& s, SQObjectPtr& o)
{
    uint32_t t;
    _CHECK_IO(s.u32(t));
    switch (t) {
        case OT_STRING: {
            SQInteger len;
            _CHECK_IO(s.i32(len));
            if (len < 0) return s.corrupted();
            std::vector<SQChar> buf;
            SQInteger done = 0;
            while (done < len) {
                // At most 65536 characters at a time: a length of 100000 is read as 65536 and then
                // 34464.
                SQInteger chunk = len - done < 65536 ? len - done : 65536;
                buf.resize((size_t)(done + chunk));
                // The address is taken again after each resize, because growing the vector can
                // move its contents.
                _CHECK_IO(s.bytes(buf.data() + done, (std::size_t)chunk));
                done += chunk;
            }
            // For length 0 the vector was never filled and its data() may be null, so a literal
            // empty string is passed.
            o = SQString::Create(_ss(s.v), len ? buf.data() : "", len);
            break;
        }
        case OT_INTEGER: {
            SQInteger i;
            _CHECK_IO(s.i32(i));
            o = i;
            break;
        }
        case OT_FLOAT: {
            uint32_t bits;
            _CHECK_IO(s.u32(bits));
            o = (SQFloat)std::bit_cast<float>(bits);
            break;
        }
        case OT_NULL:
            o.Null();
            break;
        default: {
            // The word comes from the stream: name it only when it is a type.
            const SQChar* name = TypeWord2Name(t);
            s.v->Raise_Error(_SC("cannot serialize a %s"), name ? name : _SC("unknown type"));
            return false;
        }
    }
    return true;
}

bool WriteInstruction(StreamOut& s, const SQInstruction& ins)
{
    sq_writeinstruction(s.out, ins);
    // Tested once after the whole instruction rather than after each of its fields.
    return s.checked();
}

bool ReadInstruction(StreamIn& s, SQInstruction& ins)
{
    sq_readinstruction(s.in, ins);
    return s.checked();
}

// Nested functions are written, read and verified by recursion; a stream
// may be handled near the end of the C stack.
bool SaveProto(StreamOut& s, SQFunctionProto* f)
{
    // The limit is the floor for natives that recurse on their input, which leaves stack for
    // raising the error and returning through the outer calls.
    if (SQCStackExhausted(SQCSTACK_NESTING)) {
        s.v->Raise_Error(_SC("stack overflow"));
        return false;
    }
    // This word stands before each section, so a reader that has lost its place fails at the next
    // boundary. The sections and their order are the stream format: a change here needs the same
    // change in LoadProto.
    _CHECK_IO(s.u32(SQ_CLOSURESTREAM_PART));
    _CHECK_IO(WriteObject(s, f->_sourcename));
    _CHECK_IO(WriteObject(s, f->_name));
    _CHECK_IO(s.u32(SQ_CLOSURESTREAM_PART));
    // All counts precede the data they describe, in the order the sections follow. The array in
    // LoadProto lists them in this same order, and swapping two on one side alone would misread
    // the stream.
    const SQInteger counts[8] = {f->_nliterals,  f->_nparameters,    f->_noutervalues,  f->_nlocalvarinfos,
                                 f->_nlineinfos, f->_ndefaultparams, f->_ninstructions, f->_nfunctions};
    for (SQInteger c : counts) _CHECK_IO(s.u32((uint32_t)c));
    _CHECK_IO(s.u32(SQ_CLOSURESTREAM_PART));
    for (SQInteger i = 0; i < f->_nliterals; i++) _CHECK_IO(WriteObject(s, f->_literals[i]));
    _CHECK_IO(s.u32(SQ_CLOSURESTREAM_PART));
    for (SQInteger i = 0; i < f->_nparameters; i++) _CHECK_IO(WriteObject(s, f->_parameters[i]));
    _CHECK_IO(s.u32(SQ_CLOSURESTREAM_PART));
    for (SQInteger i = 0; i < f->_noutervalues; i++) {
        _CHECK_IO(s.u32((uint32_t)f->_outervalues[i]._type));
        _CHECK_IO(WriteObject(s, f->_outervalues[i]._src));
        _CHECK_IO(WriteObject(s, f->_outervalues[i]._name));
    }
    _CHECK_IO(s.u32(SQ_CLOSURESTREAM_PART));
    for (SQInteger i = 0; i < f->_nlocalvarinfos; i++) {
        SQLocalVarInfo& lvi = f->_localvarinfos[i];
        _CHECK_IO(WriteObject(s, lvi._name));
        _CHECK_IO(s.u32((uint32_t)lvi._pos));
        _CHECK_IO(s.u32((uint32_t)lvi._start_op));
        _CHECK_IO(s.u32((uint32_t)lvi._end_op));
    }
    _CHECK_IO(s.u32(SQ_CLOSURESTREAM_PART));
    for (SQInteger i = 0; i < f->_nlineinfos; i++) {
        _CHECK_IO(s.u32((uint32_t)f->_lineinfos[i]._line));
        _CHECK_IO(s.u32((uint32_t)f->_lineinfos[i]._op));
    }
    _CHECK_IO(s.u32(SQ_CLOSURESTREAM_PART));
    for (SQInteger i = 0; i < f->_ndefaultparams; i++) _CHECK_IO(s.u32((uint32_t)f->_defaultparams[i]));
    _CHECK_IO(s.u32(SQ_CLOSURESTREAM_PART));
    for (SQInteger i = 0; i < f->_ninstructions; i++) _CHECK_IO(WriteInstruction(s, f->_instructions[i]));
    _CHECK_IO(s.u32(SQ_CLOSURESTREAM_PART));
    // Each nested function is a complete prototype, written before the stack size and flags of the
    // function that holds it.
    for (SQInteger i = 0; i < f->_nfunctions; i++) _CHECK_IO(SaveProto(s, _funcproto(f->_functions[i])));
    _CHECK_IO(s.u32((uint32_t)f->_stacksize));
    // One byte each, generator first, then variable parameters. The reader takes any nonzero byte
    // as true.
    const unsigned char flags[2] = {(unsigned char)(f->_bgenerator ? 1 : 0),
                                    (unsigned char)(f->_varparams ? 1 : 0)};
    return s.bytes(flags, 2);
}

// The largest count LoadProto accepts for any one section, 16777215; larger ones are refused
// before anything is read for them.
const SQInteger kMaxCount = 0x00FFFFFF;

// Reads one prototype and, by recursion, its nested functions. ret is assigned only at the very
// end, so a failure leaves it as it was, and what was read so far is released with the local
// vectors and pointers.
bool LoadProto(StreamIn& s, SQObjectPtr& ret, SQInteger depth)
{
    // The outermost function has depth 0, and a depth equal to the limit is still accepted. This
    // bounds nesting by the data; the stack check below covers a load that already starts deep.
    if (depth > SQ_MAX_FUNCTION_NESTING) return s.corrupted();
    if (SQCStackExhausted(SQCSTACK_NESTING)) {
        s.v->Raise_Error(_SC("stack overflow"));
        return false;
    }
    SQObjectPtr sourcename, name;
    _CHECK_IO(s.tag(SQ_CLOSURESTREAM_PART));
    _CHECK_IO(ReadObject(s, sourcename));
    _CHECK_IO(ReadObject(s, name));
    _CHECK_IO(s.tag(SQ_CLOSURESTREAM_PART));
    SQInteger nliterals, nparameters, noutervalues, nlocalvarinfos, nlineinfos, ndefaultparams, ninstructions,
        nfunctions;
    SQInteger* counts[8] = {&nliterals,  &nparameters,    &noutervalues,  &nlocalvarinfos,
                            &nlineinfos, &ndefaultparams, &ninstructions, &nfunctions};
    for (SQInteger* c : counts) {
        _CHECK_IO(s.i32(*c));
        if (*c < 0 || *c > kMaxCount) return s.corrupted();
    }
    // Everything is read into growing vectors first: the counts come from the
    // stream and are trusted only as far as the stream really holds data.
    std::vector<SQObjectPtr> literals, parameters, functions;
    std::vector<SQOuterVar> outers;
    std::vector<SQLocalVarInfo> locals;
    std::vector<SQLineInfo> lines;
    std::vector<SQInteger> defaults;
    std::vector<SQInstruction> code;
    _CHECK_IO(s.tag(SQ_CLOSURESTREAM_PART));
    for (SQInteger i = 0; i < nliterals; i++) {
        SQObjectPtr o;
        _CHECK_IO(ReadObject(s, o));
        literals.push_back(o);
    }
    _CHECK_IO(s.tag(SQ_CLOSURESTREAM_PART));
    for (SQInteger i = 0; i < nparameters; i++) {
        SQObjectPtr o;
        _CHECK_IO(ReadObject(s, o));
        parameters.push_back(o);
    }
    _CHECK_IO(s.tag(SQ_CLOSURESTREAM_PART));
    for (SQInteger i = 0; i < noutervalues; i++) {
        uint32_t type;
        SQObjectPtr src, oname;
        _CHECK_IO(s.u32(type));
        _CHECK_IO(ReadObject(s, src));
        _CHECK_IO(ReadObject(s, oname));
        // Tested before the cast, so no number above the known kinds becomes an SQOuterType. A new
        // kind numbered above otOUTER would be refused until this bound is raised.
        if (type > otOUTER) return s.corrupted();
        outers.push_back(SQOuterVar(oname, src, (SQOuterType)type));
    }
    _CHECK_IO(s.tag(SQ_CLOSURESTREAM_PART));
    for (SQInteger i = 0; i < nlocalvarinfos; i++) {
        SQLocalVarInfo lvi;
        uint32_t pos, start, end;
        _CHECK_IO(ReadObject(s, lvi._name));
        _CHECK_IO(s.u32(pos));
        _CHECK_IO(s.u32(start));
        _CHECK_IO(s.u32(end));
        // Positions are stored as read. verifyProto later compares _pos with the stack size, while
        // the start and end are merely compared with an instruction number in GetLocal.
        lvi._pos = pos;
        lvi._start_op = start;
        lvi._end_op = end;
        locals.push_back(lvi);
    }
    _CHECK_IO(s.tag(SQ_CLOSURESTREAM_PART));
    for (SQInteger i = 0; i < nlineinfos; i++) {
        SQLineInfo li;
        _CHECK_IO(s.i32(li._line));
        _CHECK_IO(s.i32(li._op));
        lines.push_back(li);
    }
    _CHECK_IO(s.tag(SQ_CLOSURESTREAM_PART));
    for (SQInteger i = 0; i < ndefaultparams; i++) {
        SQInteger d;
        _CHECK_IO(s.i32(d));
        defaults.push_back(d);
    }
    _CHECK_IO(s.tag(SQ_CLOSURESTREAM_PART));
    for (SQInteger i = 0; i < ninstructions; i++) {
        SQInstruction ins;
        _CHECK_IO(ReadInstruction(s, ins));
        code.push_back(ins);
    }
    _CHECK_IO(s.tag(SQ_CLOSURESTREAM_PART));
    for (SQInteger i = 0; i < nfunctions; i++) {
        SQObjectPtr o;
        _CHECK_IO(LoadProto(s, o, depth + 1));
        functions.push_back(o);
    }
    SQInteger stacksize;
    unsigned char flags[2];
    _CHECK_IO(s.i32(stacksize));
    _CHECK_IO(s.bytes(flags, 2));

    // Made only now, when every section has been read in full, so each count equals the size of
    // its vector and the copy loops below stay within both arrays.
    SQFunctionProto* f = SQFunctionProto::Create(ninstructions, nliterals, nparameters, nfunctions,
                                                 noutervalues, nlineinfos, nlocalvarinfos, ndefaultparams);
    // Holds a reference to the new prototype while it is filled, until ret takes its own.
    SQObjectPtr proto(f);
    f->_sourcename = sourcename;
    f->_name = name;
    // Taken as read; verifyProto refuses a size outside 1 to 0x1000 before it checks any register
    // against it.
    f->_stacksize = stacksize;
    f->_bgenerator = flags[0] != 0;
    f->_varparams = flags[1] != 0;
    for (SQInteger i = 0; i < nliterals; i++) f->_literals[i] = literals[i];
    for (SQInteger i = 0; i < nparameters; i++) f->_parameters[i] = parameters[i];
    for (SQInteger i = 0; i < noutervalues; i++) f->_outervalues[i] = outers[i];
    for (SQInteger i = 0; i < nlocalvarinfos; i++) f->_localvarinfos[i] = locals[i];
    for (SQInteger i = 0; i < nlineinfos; i++) f->_lineinfos[i] = lines[i];
    for (SQInteger i = 0; i < ndefaultparams; i++) f->_defaultparams[i] = defaults[i];
    for (SQInteger i = 0; i < ninstructions; i++) f->_instructions[i] = code[i];
    for (SQInteger i = 0; i < nfunctions; i++) f->_functions[i] = functions[i];
    ret = proto;
    return true;
}

}  // namespace

// Writes the bare prototype, without the head, character size and tail that SQClosure::Save adds.
// The two forms are not interchangeable: SQClosure::Load would stop at the missing head.
bool SQFunctionProto::Save(SQVM* v, SQUserPointer up, SQWRITEFUNC write)
{
    StreamOut s(v, up, write);
    return SaveProto(s, this);
}

bool SQFunctionProto::Load(SQVM* v, SQUserPointer up, SQREADFUNC read, SQObjectPtr& ret)
{
    StreamIn s(v, up, read);
    return LoadProto(s, ret, 0);
}

// ---- closures ------------------------------------------------------------------

bool SQClosure::Save(SQVM* v, SQUserPointer up, SQWRITEFUNC write)
{
    StreamOut s(v, up, write);
    _CHECK_IO(s.u32(SQ_CLOSURESTREAM_HEAD));
    // Placed ahead of the prototype so that a build with another character width refuses the
    // stream before it reads any string.
    _CHECK_IO(s.u32((uint32_t)sizeof(SQChar)));
    _CHECK_IO(SaveProto(s, Proto()));
    return s.u32(SQ_CLOSURESTREAM_TAIL);
}

bool SQClosure::Load(SQVM* v, SQUserPointer up, SQREADFUNC read, SQObjectPtr& ret)
{
    StreamIn s(v, up, read);
    _CHECK_IO(s.tag(SQ_CLOSURESTREAM_HEAD));
    uint32_t charsize;
    _CHECK_IO(s.u32(charsize));
    if (charsize != sizeof(SQChar)) {
        v->Raise_Error(_SC("the closure stream was made with a different character size"));
        return false;
    }
    SQObjectPtr func;
    _CHECK_IO(LoadProto(s, func, 0));
    // The tail must follow directly, so a stream whose body ended early or late is refused before
    // the verifier runs.
    _CHECK_IO(s.tag(SQ_CLOSURESTREAM_TAIL));
    const SQChar* err = nullptr;
    // Verification comes before the closure exists, so a function that fails it never reaches ret.
    // err then points to the reason, which goes into the message.
    if (!sq_verifyfunctionproto(_funcproto(func), &err)) {
        v->Raise_Error(_SC("invalid or corrupted closure stream (%s)"), err);
        return false;
    }
    ret = SQClosure::Create(_ss(v), _funcproto(func));
    return true;
}

// ---- verifier ------------------------------------------------------------------

namespace {

// Checks the instructions of a single function against that function's own sizes. verifyProto
// makes one for each function and must have checked the stack size first, because the register
// test rests on it.
struct Verifier {
    SQFunctionProto* f;
    const SQChar* err = nullptr;

    // Keeps the first reason and returns false, so a check can be written as a condition or else
    // this call.
    bool fail(const SQChar* why)
    {
        if (!err) err = why;
        return false;
    }
    bool reg(SQInteger r) { return (r >= 0 && r < f->_stacksize) || fail(_SC("register out of range")); }
    bool lit(SQInteger l) { return (l >= 0 && l < f->_nliterals) || fail(_SC("literal out of range")); }
    // An offset counts from the instruction after the jump. In a function of 10 instructions, a
    // jump at 5 may use 3 (target 9) or -6 (target 0), but not 4 or -7. The sum is made in 64 bits
    // so that an extreme offset cannot wrap into range.
    bool jump(SQInteger from, int64_t offset)
    {
        int64_t target = (int64_t)from + 1 + offset;
        return (target >= 0 && target < f->_ninstructions) || fail(_SC("jump out of range"));
    }
    bool regOrLit(SQInteger v, bool isLiteral) { return isLiteral ? lit(v) : reg(v); }

    // True when the operands checked for this opcode are in range. The tests are joined with &&,
    // so the first bad operand decides the error.
    bool instruction(SQInteger i)
    {
        const SQInstruction& in = f->_instructions[i];
        const SQInteger a0 = in._arg0, a1 = in._arg1, a2 = in._arg2, a3 = in._arg3;
        switch (in.op) {
            case _OP_LINE:
                return true;
            case _OP_LOAD:
                return reg(a0) && lit(a1);
            case _OP_LOADINT:
            case _OP_LOADFLOAT:
            case _OP_LOADROOTTABLE:
            case _OP_LOADBOOL:
            case _OP_VARGC:
            case _OP_NEWTABLE:
            case _OP_NEWARRAY:
            case _OP_THROW:
                return reg(a0);
            case _OP_DLOAD:
                return reg(a0) && lit(a1) && reg(a2) && lit(a3);
            case _OP_TAILCALL:
            case _OP_CALL:
                // The arguments fill a3 consecutive registers from a2, so testing the first and
                // last covers them all: a2 = 4 and a3 = 3 use 4 to 6. The count is tested first,
                // since 0 would make the last register a2 - 1.
                return reg(a0) && reg(a1) && reg(a2) && (a3 >= 1 || fail(_SC("call without this"))) &&
                       reg(a2 + a3 - 1);
            case _OP_PREPCALL:
                return reg(a0) && reg(a1) && reg(a2) && reg(a3);
            case _OP_PREPCALLK:
                return reg(a0) && lit(a1) && reg(a2) && reg(a3);
            case _OP_GETK:
                return reg(a0) && lit(a1) && reg(a2);
            case _OP_MOVE:
            case _OP_GETPARENT:
            case _OP_NEG:
            case _OP_NOT:
            case _OP_BWNOT:
            case _OP_CLONE:
            case _OP_TYPEOF:
            case _OP_TOSTRING:
            case _OP_RESUME:
            case _OP_GETVARGV:
            case _OP_INCL:
            case _OP_PINCL:
                return reg(a0) && reg(a1);
            case _OP_NEWSLOT:
            case _OP_SET:
            case _OP_DMOVE:
                return reg(a0) && reg(a1) && reg(a2) && reg(a3);
            case _OP_DELETE:
            case _OP_GET:
            case _OP_EXISTS:
            case _OP_INSTANCEOF:
            case _OP_COMPARITHL:
            case _OP_DELEGATE:
            case _OP_INC:
            case _OP_PINC:
                return reg(a0) && reg(a1) && reg(a2);
            case _OP_EQ:
            case _OP_NE:
                // a3 tells how to read a1: nonzero makes it a literal index, 0 a register.
                return reg(a0) && regOrLit(a1, a3 != 0) && reg(a2);
            case _OP_ARITH:
                return reg(a0) && reg(a1) && reg(a2) &&
                       ((a3 == '+' || a3 == '-' || a3 == '*' || a3 == '/' || a3 == '%') ||
                        fail(_SC("invalid operator")));
            case _OP_BITW:
                return reg(a0) && reg(a1) && reg(a2) &&
                       ((a3 == BW_AND || (a3 >= BW_OR && a3 <= BW_USHIFTR)) || fail(_SC("invalid operator")));
            case _OP_CMP:
                return reg(a0) && reg(a1) && reg(a2) &&
                       ((a3 == CMP_G || (a3 >= CMP_GE && a3 <= CMP_LE)) || fail(_SC("invalid operator")));
            case _OP_COMPARITH:
                // a1 packs two registers of 16 bits each: 0x00030007 names 3 and 7. The unsigned
                // cast keeps a set top bit from being spread by the shift.
                return reg(a0) && reg((SQInteger)(((uint32_t)a1) >> 16)) && reg(a1 & 0xFFFF) && reg(a2) &&
                       ((a3 == '+' || a3 == '-' || a3 == '*' || a3 == '/' || a3 == '%') ||
                        fail(_SC("invalid operator")));
            case _OP_RETURN:
            case _OP_YIELD:
                // With 0xFF in a0, a1 is not required to be a register.
                return a0 == 0xFF || reg(a1);
            case _OP_LOADNULLS:
                // a1 is a count of registers starting at a0, so the end may equal the stack size:
                // with 8 registers and a0 = 5, a count of 3 passes and 4 fails. A count of 0
                // passes too.
                return reg(a0) &&
                       ((a1 >= 0 && a0 + (int64_t)a1 <= f->_stacksize) || fail(_SC("register out of range")));
            case _OP_JMP:
                return jump(i, a1);
            case _OP_JNZ:
            case _OP_JZ:
            case _OP_PUSHTRAP:
                return reg(a0) && jump(i, a1);
            case _OP_AND:
            case _OP_OR:
                return reg(a0) && reg(a2) && jump(i, a1);
            case _OP_LOADFREEVAR:
                return reg(a0) &&
                       ((a1 >= 0 && a1 < f->_noutervalues) || fail(_SC("outer value out of range")));
            case _OP_APPENDARRAY:
                return reg(a0) && regOrLit(a1, a3 != 0);
            case _OP_CLOSURE:
                return reg(a0) && ((a1 >= 0 && a1 < f->_nfunctions) || fail(_SC("function out of range")));
            // a2 begins a run of three registers; checking a2 and a2 + 2 covers the middle one.
            case _OP_FOREACH:
                // A normal step skips the instruction that follows.
                return reg(a0) && reg(a2) && reg(a2 + 2) && jump(i, a1) && jump(i, 1);
            case _OP_POSTFOREACH:
                // The target is one less than for an ordinary jump: at instruction 10 an a1 of 5
                // leads to 15, not 16. Widening before the subtraction keeps the smallest offset
                // from overflowing.
                return reg(a0) && reg(a2) && reg(a2 + 2) && jump(i, (int64_t)a1 - 1);
            case _OP_POPTRAP:
                return true;
            case _OP_CLASS:
                // Here -1 in a1 and 0xFF in a2 are accepted as they are, without a register check.
                return reg(a0) && (a1 == -1 || reg(a1)) && (a2 == 0xFF || reg(a2));
            case _OP_NEWSLOTA:
                // a0 holds flags, not a register. With the attributes flag the register before a2
                // is needed as well, so a2 = 0 is refused in that case.
                return reg(a1) && reg(a2) && reg(a3) && (!(a0 & NEW_SLOT_ATTRIBUTES_FLAG) || reg(a2 - 1));
            default:
                // An opcode without a case above is refused, so adding an instruction to the
                // machine needs a case here before streams that use it can load.
                return fail(_SC("invalid instruction"));
        }
    }
};

// Checks one function and then its nested ones, with parent as the enclosing function or null for
// the outermost. Sizes come first, because the later checks compare against them. A false result
// always leaves the reason in *err.
bool verifyProto(SQFunctionProto* f, SQFunctionProto* parent, const SQChar** err, SQInteger depth)
{
    Verifier ver{f};
    auto fail = [&](const SQChar* why) {
        *err = why;
        return false;
    };
    if (depth > SQ_MAX_FUNCTION_NESTING) return fail(_SC("functions nested too deeply"));
    if (SQCStackExhausted(SQCSTACK_NESTING)) return fail(_SC("stack overflow"));
    if (f->_stacksize < 1 || f->_stacksize > 0x1000) return fail(_SC("invalid stack size"));
    // At least one parameter is required, and each needs a register, so there can be no more of
    // them than the stack size.
    if (f->_nparameters < 1 || f->_nparameters > f->_stacksize) return fail(_SC("invalid parameter count"));
    // The first parameter cannot have a default: with three parameters, two defaults pass and
    // three fail.
    if (f->_ndefaultparams > f->_nparameters - 1) return fail(_SC("invalid default parameters"));
    if (f->_ninstructions < 1) return fail(_SC("empty function"));
    if (sq_type(f->_sourcename) != OT_STRING && sq_type(f->_sourcename) != OT_NULL)
        return fail(_SC("invalid source name"));
    if (sq_type(f->_name) != OT_STRING && sq_type(f->_name) != OT_NULL)
        return fail(_SC("invalid function name"));
    for (SQInteger i = 0; i < f->_nparameters; i++)
        if (sq_type(f->_parameters[i]) != OT_STRING) return fail(_SC("invalid parameter name"));
    for (SQInteger i = 0; i < f->_nlocalvarinfos; i++) {
        if (sq_type(f->_localvarinfos[i]._name) != OT_STRING) return fail(_SC("invalid local variable name"));
        if ((SQInteger)f->_localvarinfos[i]._pos >= f->_stacksize) return fail(_SC("invalid local variable"));
    }
    for (SQInteger i = 0; i < f->_noutervalues; i++) {
        SQOuterVar& ov = f->_outervalues[i];
        if (sq_type(ov._name) != OT_STRING) return fail(_SC("invalid outer value name"));
        // The kind decides what _src must be: a register of the enclosing function for otLOCAL, an
        // index into its outer values for otOUTER, a name for otSYMBOL.
        switch (ov._type) {
            case otLOCAL:
            case otOUTER:
                // Ranges against the enclosing function are checked when the
                // closure is made; here only when the enclosing one is known.
                if (sq_type(ov._src) != OT_INTEGER || _integer(ov._src) < 0)
                    return fail(_SC("invalid outer value"));
                if (parent && ov._type == otLOCAL && _integer(ov._src) >= parent->_stacksize)
                    return fail(_SC("invalid outer value"));
                if (parent && ov._type == otOUTER && _integer(ov._src) >= parent->_noutervalues)
                    return fail(_SC("invalid outer value"));
                break;
            case otSYMBOL:
                if (sq_type(ov._src) != OT_STRING) return fail(_SC("invalid outer value"));
                break;
            default:
                return fail(_SC("invalid outer value"));
        }
    }
    for (SQInteger i = 0; i < f->_ndefaultparams; i++) {
        // Each entry is a register of the enclosing function, hence the parent's stack size; for
        // the outermost function only negative values can be refused.
        if (f->_defaultparams[i] < 0 || (parent && f->_defaultparams[i] >= parent->_stacksize))
            return fail(_SC("invalid default parameter"));
    }
    for (SQInteger i = 0; i < f->_ninstructions; i++) {
        if (!ver.instruction(i)) return fail(ver.err);
    }
    // Execution must not run off the end of the code.
    unsigned char last = f->_instructions[f->_ninstructions - 1].op;
    // Looking at the last instruction is enough: jump targets were checked above, so the only
    // other way out is to fall past the end. A conditional jump in last place is refused because
    // it can fall through.
    if (last != _OP_RETURN && last != _OP_JMP && last != _OP_THROW) return fail(_SC("function does not end"));
    for (SQInteger i = 0; i < f->_nfunctions; i++) {
        // The type is tested before _funcproto reads the object as a prototype. This function is
        // then passed as the parent, which lets the nested one's outer values and defaults be
        // checked against real sizes.
        if (sq_type(f->_functions[i]) != OT_FUNCPROTO) return fail(_SC("invalid nested function"));
        if (!verifyProto(_funcproto(f->_functions[i]), f, err, depth + 1)) return false;
    }
    return true;
}

}  // namespace

bool sq_verifyfunctionproto(SQFunctionProto* proto, const SQChar** err)
{
    const SQChar* dummy = nullptr;
    // A caller that does not want the reason may pass null; the local then takes it, so
    // verifyProto can write without testing. On success *err is null.
    if (!err) err = &dummy;
    *err = nullptr;
    if (!proto) {
        *err = _SC("no function");
        return false;
    }
    // The outermost function has no known parent, so its references to an enclosing function are
    // checked only for type and sign.
    return verifyProto(proto, nullptr, err, 0);
}
