// The compiler's link to the machine: compile-time constants live in the
// machine's constant table, and a compiled function becomes a prototype
// made of the machine's objects.
#include "sqcompiler.h"
#include "sqfuncproto.h"
#include "sqpcheader.h"
#include "sqstate.h"
#include "sqstring.h"
#include "sqtable.h"
#include "sqvm.h"

namespace {

// The length comes from s.size(), not from a terminator, so a zero byte inside the text doesn't
// shorten the string.
SQObjectPtr makeString(SQSharedState* ss, const std::string& s)
{
    return SQObjectPtr(SQString::Create(ss, s.data(), sq_checkedcount(s.size())));
}

// Inverse of readValue for the four scalar kinds. Null leaves the switch and returns a
// default-constructed SQObjectPtr, which is the null object.
SQObjectPtr makeValue(SQSharedState* ss, const SQCompiledValue& v)
{
    switch (v.kind) {
        case SQCompiledValue::Kind::Integer:
            return SQObjectPtr(v.integer);
        case SQCompiledValue::Kind::Float:
            return SQObjectPtr(v.real);
        case SQCompiledValue::Kind::String:
            return makeString(ss, v.text);
        case SQCompiledValue::Kind::Null:
            break;
    }
    return SQObjectPtr();
}

// Reads a constant table entry back as a compile-time value.
SQCompilerConstants::Lookup readValue(const SQObjectPtr& o, SQCompiledValue& value)
{
    // value is written only when the result is Lookup::Value. For Enum and Unsupported it keeps
    // whatever the caller had in it.
    switch (sq_type(o)) {
        case OT_INTEGER:
            value = SQCompiledValue::Integer(_integer(o));
            return SQCompilerConstants::Lookup::Value;
        case OT_FLOAT:
            value = SQCompiledValue::Float(_float(o));
            return SQCompilerConstants::Lookup::Value;
        case OT_STRING:
            // Copies _len characters, so a three-character string with a zero in the middle comes
            // back with all three.
            value =
                SQCompiledValue::String(std::string(_stringval(o), static_cast<size_t>(_string(o)->_len)));
            return SQCompilerConstants::Lookup::Value;
        // A stored null is a real constant and reports Value; None is kept for names that are
        // absent.
        case OT_NULL:
            value = SQCompiledValue();
            return SQCompilerConstants::Lookup::Value;
        // SetEnum stores an enum as a nested table, so a table entry is taken to be an enum.
        case OT_TABLE:
            return SQCompilerConstants::Lookup::Enum;
        default:
            return SQCompilerConstants::Lookup::Unsupported;
    }
}

// Holds a plain pointer to the shared state and does not own it, so an instance must not outlive
// the machine. CompileOrThrow keeps one on its stack for a single compilation.
class MachineConstants : public SQCompilerConstants {
public:
    explicit MachineConstants(SQSharedState* ss) : _state(ss) {}

    Lookup Find(const std::string& name, SQCompiledValue& value) override
    {
        SQObjectPtr val;
        // The type test must come first: _table() reads the object as a table without checking.
        if (sq_type(_state->_consts) != OT_TABLE ||
            !_table(_state->_consts)->Get(makeString(_state, name), val)) {
            return Lookup::None;
        }
        return readValue(val, value);
    }

    bool FindMember(const std::string& name, const std::string& member, SQCompiledValue& value) override
    {
        SQObjectPtr table;
        SQObjectPtr val;
        // Each test guards the next. With Color stored as a table holding Red = 3, the first Get
        // yields that table and the second yields integer 3. If Color is a scalar constant, the
        // type test stops the lookup and the result is false.
        if (sq_type(_state->_consts) != OT_TABLE ||
            !_table(_state->_consts)->Get(makeString(_state, name), table) || sq_type(table) != OT_TABLE ||
            !_table(table)->Get(makeString(_state, member), val)) {
            return false;
        }
        return readValue(val, value) == Lookup::Value;
    }

    void SetConstant(const std::string& name, const SQCompiledValue& value) override
    {
        // Without a constant table the definition is dropped silently, and a later Find answers
        // None.
        if (sq_type(_state->_consts) != OT_TABLE) return;
        _table(_state->_consts)->NewSlot(makeString(_state, name), makeValue(_state, value));
    }

    void SetEnum(const std::string& name,
                 const std::vector<std::pair<std::string, SQCompiledValue>>& members) override
    {
        if (sq_type(_state->_consts) != OT_TABLE) return;
        SQObjectPtr table(SQTable::Create(_state, 0));
        for (const auto& [key, value] : members)
            _table(table)->NewSlot(makeString(_state, key), makeValue(_state, value));
        // The enum is published only after its members are in, so an allocation failure in the
        // loop leaves no half-filled enum under this name.
        _table(_state->_consts)->NewSlot(makeString(_state, name), table);
    }

private:
    SQSharedState* _state;
};

SQObjectPtr buildProto(SQSharedState* ss, const SQCompiledFunction& f)
{
    // The counts fix the sizes of the prototype's arrays here, and the loops below fill them using
    // the same vectors' sizes. The argument order must match Create's.
    SQFunctionProto* proto = SQFunctionProto::Create(
        sq_checkedcount(f.instructions.size()), sq_checkedcount(f.literals.size()),
        sq_checkedcount(f.parameters.size()), sq_checkedcount(f.functions.size()),
        sq_checkedcount(f.outervalues.size()), sq_checkedcount(f.lineinfos.size()),
        sq_checkedcount(f.localvarinfos.size()), sq_checkedcount(f.defaultparams.size()));
    // Takes a reference before anything else is allocated, so the prototype is released if a later
    // step throws.
    SQObjectPtr result(proto);
    proto->_sourcename = makeString(ss, f.sourcename);
    if (f.name) proto->_name = makeString(ss, *f.name);
    proto->_stacksize = f.stacksize;
    proto->_bgenerator = f.bgenerator;
    proto->_varparams = f.varparams;
    for (size_t i = 0; i < f.literals.size(); ++i) proto->_literals[i] = makeValue(ss, f.literals[i]);
    for (size_t i = 0; i < f.parameters.size(); ++i) proto->_parameters[i] = makeString(ss, f.parameters[i]);
    // Nested functions are built depth first, so recursion goes as deep as the functions are
    // nested in the source.
    for (size_t i = 0; i < f.functions.size(); ++i) proto->_functions[i] = buildProto(ss, *f.functions[i]);
    for (size_t i = 0; i < f.outervalues.size(); ++i) {
        const SQCompiledOuter& o = f.outervalues[i];
        SQObjectPtr name = makeString(ss, o.name);
        // A symbol outer is found by name, so its source is the name string; other kinds use the
        // number in o.src. An otSYMBOL named "x" gets "x", while another kind with src 2 gets
        // integer 2.
        SQObjectPtr src = o.type == otSYMBOL ? name : SQObjectPtr(o.src);
        proto->_outervalues[i] = SQOuterVar(name, src, static_cast<SQOuterType>(o.type));
    }
    for (size_t i = 0; i < f.lineinfos.size(); ++i) {
        proto->_lineinfos[i]._line = f.lineinfos[i].line;
        proto->_lineinfos[i]._op = f.lineinfos[i].op;
    }
    for (size_t i = 0; i < f.localvarinfos.size(); ++i) {
        const SQCompiledLocal& l = f.localvarinfos[i];
        proto->_localvarinfos[i]._name = makeString(ss, l.name);
        proto->_localvarinfos[i]._start_op = l.start_op;
        proto->_localvarinfos[i]._end_op = l.end_op;
        proto->_localvarinfos[i]._pos = l.pos;
    }
    for (size_t i = 0; i < f.defaultparams.size(); ++i) proto->_defaultparams[i] = f.defaultparams[i];
    for (size_t i = 0; i < f.instructions.size(); ++i) proto->_instructions[i] = f.instructions[i];
    return result;
}

}  // namespace

namespace {

bool CompileOrThrow(SQVM* vm, SQLEXREADFUNC rg, SQUserPointer up, const SQChar* sourcename, SQObjectPtr& out,
                    bool raiseerror, bool lineinfo)
{
    SQSharedState* ss = _ss(vm);
    const std::string source = sourcename ? sourcename : "unknown";
    MachineConstants constants(ss);
    SQCompileResult result;
    if (SQCompileSource(rg, up, source, lineinfo, constants, result)) {
        // buildProto finishes before the assignment, so out keeps its old value if building
        // throws.
        out = buildProto(ss, *result.main);
        return true;
    }
    if (raiseerror && ss->_compilererrorhandler) {
        ss->_compilererrorhandler(vm, result.error.c_str(), source.c_str(), result.line, result.column);
    }
    // Runs whether or not raiseerror is set, and after the handler, so the compile message is the
    // last error recorded here.
    vm->Raise_Error(makeString(ss, result.error));
    return false;
}

}  // namespace

bool Compile(SQVM* vm, SQLEXREADFUNC rg, SQUserPointer up, const SQChar* sourcename, SQObjectPtr& out,
             bool raiseerror, bool lineinfo)
{
    // The compiler reports its own failed allocations as errors; this covers
    // the steps around it (building the function, reporting the error).
    try {
        return CompileOrThrow(vm, rg, up, sourcename, out, raiseerror, lineinfo);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Reached only from the two empty catch blocks. Other exception types pass through to the
    // caller.
    vm->RaiseOutOfMemory();
    return false;
}
