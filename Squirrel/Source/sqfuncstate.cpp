/*
 * Collects the bytecode, literals, registers and debug records of one function during compilation,
 * then hands them over as a plain SQCompiledFunction. Emitted instructions pass through a small
 * peephole step that may rewrite the previous instruction instead of appending. Registers are
 * slots of _vlocals: a slot with a name is a local, one without is a temporary that goes away when
 * its target is popped. States are linked through _parent, which is how outer values get resolved.
 * BuildProto comes last, since it moves most of the tables out.
 */
#include "sqfuncstate.h"

#include <cstring>

#include "sqlexer.h"

namespace {

// Registers are 8-bit operands and 0xFF means "none", so 255 is the limit.
constexpr SQInteger kMaxRegisters = MAX_FUNC_STACKSIZE;

}  // namespace

// Room for a small function's code, registers and lines from the start:
// growing each of these from empty costs several allocations per function,
// which is most of the cost of compiling a small script.
SQFuncState::SQFuncState(SQFuncState* parent) : _parent(parent), _depth(parent ? parent->_depth + 1 : 0)
{
    _instructions.reserve(32);
    _vlocals.reserve(16);
    _targetstack.reserve(16);
    _lineinfos.reserve(16);
}

// Each factory sets the kind and its matching field; the other fields keep their defaults and are
// ignored by the ordering below.
SQCompiledValue SQCompiledValue::Integer(SQInteger v)
{
    SQCompiledValue r;
    r.kind = Kind::Integer;
    r.integer = v;
    return r;
}

SQCompiledValue SQCompiledValue::Float(SQFloat v)
{
    SQCompiledValue r;
    r.kind = Kind::Float;
    r.real = v;
    return r;
}

SQCompiledValue SQCompiledValue::String(std::string v)
{
    SQCompiledValue r;
    r.kind = Kind::String;
    r.text = std::move(v);
    return r;
}

// Literals are told apart by type and value (floats by their bits).
bool SQCompiledValue::operator<(const SQCompiledValue& o) const
{
    // This ordering keys the literal table, so two values that compare equal share one slot.
    // Different kinds never do: integer 1 and float 1.0 get separate literals.
    if (kind != o.kind) return kind < o.kind;
    switch (kind) {
        case Kind::Null:
            return false;
        case Kind::Integer:
            return integer < o.integer;
        case Kind::Float: {
            // Comparing bits keeps the order strict even for NaN, which would break a map under a
            // plain float compare. It also keeps 0.0 and -0.0 apart. The copy takes SQFloat to be
            // 4 bytes wide.
            uint32_t a, b;
            std::memcpy(&a, &real, 4);
            std::memcpy(&b, &o.real, 4);
            return a < b;
        }
        case Kind::String:
            return text < o.text;
    }
    return false;
}

// Appends an instruction, merging it into the previous one where the machine
// has a combined form.
void SQFuncState::AddInstruction(SQInstruction i)
{
    // A merge returns early and leaves the instruction count unchanged, so a caller can't assume
    // that each call adds one instruction. With _optimization off, the instruction is appended as
    // it is and merging is switched on again for the next one.
    if (!_instructions.empty() && _optimization) {
        SQInstruction& pi = _instructions.back();
        const SQInteger size = static_cast<SQInteger>(_instructions.size());
        switch (i.op) {
            case _OP_RETURN:
                // A call whose result is returned reuses the frame.
                if (_parent && i._arg0 != MAX_FUNC_STACKSIZE && pi.op == _OP_CALL && _returnexp < size - 1) {
                    // The return itself is still appended after the rewritten call.
                    pi.op = _OP_TAILCALL;
                }
                break;
            case _OP_GET:
                // The load's literal index stays in _arg1 and the object register moves to _arg2.
                // For example, a load of literal 7 into register 5, then a get from register 2
                // with key register 5, becomes one GETK with _arg1 7 and _arg2 2. The load no
                // longer writes its register, so this is barred when that register is a named
                // local whose value may be read later.
                if (pi.op == _OP_LOAD && pi._arg0 == i._arg2 && !IsLocal(pi._arg0)) {
                    pi._arg2 = static_cast<unsigned char>(i._arg1);
                    pi.op = _OP_GETK;
                    pi._arg0 = i._arg0;
                    return;
                }
                break;
            case _OP_PREPCALL:
                if (pi.op == _OP_LOAD && pi._arg0 == i._arg1 && !IsLocal(pi._arg0)) {
                    pi.op = _OP_PREPCALLK;
                    pi._arg0 = i._arg0;
                    pi._arg2 = i._arg2;
                    pi._arg3 = i._arg3;
                    return;
                }
                break;
            case _OP_APPENDARRAY:
                if (pi.op == _OP_LOAD && pi._arg0 == i._arg1 && !IsLocal(pi._arg0)) {
                    // The opcode is the same as in the plain form, so the two MAX_FUNC_STACKSIZE
                    // operands are what show that _arg1 now holds a literal index and not a
                    // register.
                    pi.op = _OP_APPENDARRAY;
                    pi._arg0 = i._arg0;
                    pi._arg2 = MAX_FUNC_STACKSIZE;
                    pi._arg3 = MAX_FUNC_STACKSIZE;
                    return;
                }
                break;
            case _OP_MOVE:
                // The result goes straight to the move's destination: arithmetic into register 6
                // followed by a move from 6 to 2 becomes arithmetic into 2. Merging is then held
                // off for the next instruction.
                if ((pi.op == _OP_GET || pi.op == _OP_ARITH || pi.op == _OP_BITW) && pi._arg0 == i._arg1) {
                    pi._arg0 = i._arg0;
                    _optimization = false;
                    return;
                }
                // Two moves, 1 to 3 and 2 to 4, become one DMOVE with operands 3, 1, 4, 2. A third
                // move starts afresh, because the previous opcode is no longer MOVE.
                if (pi.op == _OP_MOVE) {
                    pi.op = _OP_DMOVE;
                    pi._arg2 = i._arg0;
                    pi._arg3 = static_cast<unsigned char>(i._arg1);
                    return;
                }
                break;
            case _OP_LOAD:
                // The second literal index has to fit the 8-bit _arg3, while the first stays in
                // the wider _arg1. Loading literal 300 and then 12 can merge; 12 and then 300
                // can't.
                if (pi.op == _OP_LOAD && i._arg1 < 256) {
                    pi.op = _OP_DLOAD;
                    pi._arg2 = i._arg0;
                    pi._arg3 = static_cast<unsigned char>(i._arg1);
                    return;
                }
                break;
            case _OP_EQ:
            case _OP_NE:
                if (pi.op == _OP_LOAD && pi._arg0 == i._arg1 && !IsLocal(pi._arg0)) {
                    pi.op = i.op;
                    pi._arg0 = i._arg0;
                    pi._arg2 = i._arg2;
                    // As with the array append, the opcode doesn't change, so this operand marks
                    // _arg1 as a literal index.
                    pi._arg3 = MAX_FUNC_STACKSIZE;
                    return;
                }
                break;
            case _OP_LOADNULLS:
                // Extends a run of nulls when the new one starts right after it: start 3 with
                // count 2 covers registers 3 and 4, so a null at 5 makes the count 3. The count
                // grows by one, so the merged instruction must be for a single register.
                if (pi.op == _OP_LOADNULLS && pi._arg0 + pi._arg1 == i._arg0) {
                    pi._arg1 = pi._arg1 + 1;
                    return;
                }
                break;
            case _OP_LINE:
                // Two line marks in a row: only the later one counts.
                if (pi.op == _OP_LINE) {
                    _instructions.pop_back();
                    if (!_lineinfos.empty()) _lineinfos.pop_back();
                }
                break;
            default:
                break;
        }
    }
    _optimization = true;
    _instructions.push_back(i);
}

void SQFuncState::SetIntructionParams(SQInteger pos, SQInteger arg0, SQInteger arg1, SQInteger arg2,
                                      SQInteger arg3)
{
    // Overwrites operands in place with no merging and no range check. pos must be an existing
    // index, and _arg0, _arg2 and _arg3 keep only their low 8 bits, so 300 would be stored as 44.
    SQInstruction& i = _instructions[pos];
    i._arg0 = static_cast<unsigned char>(arg0);
    i._arg1 = static_cast<SQInt32>(arg1);
    i._arg2 = static_cast<unsigned char>(arg2);
    i._arg3 = static_cast<unsigned char>(arg3);
}

void SQFuncState::SetIntructionParam(SQInteger pos, SQInteger arg, SQInteger val)
{
    SQInstruction& i = _instructions[pos];
    switch (arg) {
        case 0:
            i._arg0 = static_cast<unsigned char>(val);
            break;
        case 1:
            i._arg1 = static_cast<SQInt32>(val);
            break;
        case 2:
            i._arg2 = static_cast<unsigned char>(val);
            break;
        case 3:
            i._arg3 = static_cast<unsigned char>(val);
            break;
        default:
            break;
    }
}

void SQFuncState::PopInstructions(SQInteger size)
{
    // Asking for more than there are just empties the code. Line records are left as they are.
    for (SQInteger i = 0; i < size && !_instructions.empty(); ++i) _instructions.pop_back();
}

SQInteger SQFuncState::GetConstant(const SQCompiledValue& cons)
{
    auto it = _literals.find(cons);
    if (it != _literals.end()) return it->second;
    // Indexes are handed out densely from 0 in order of first use, which lets BuildProto place
    // each literal directly by its index.
    const SQInteger index = static_cast<SQInteger>(_literals.size());
    if (index >= MAX_LITERALS) throw SQCompileError{"internal compiler error: too many literals"};
    _literals.emplace(cons, index);
    return index;
}

void SQFuncState::GrowStackSize()
{
    const SQInteger size = static_cast<SQInteger>(_vlocals.size());
    // Checked after the slot has been added: 255 registers use indexes 0 to 254, leaving 0xFF
    // free, and the 256th throws. _stacksize keeps the high-water mark and never shrinks when
    // registers are released.
    if (size > kMaxRegisters) throw SQCompileError{"internal compiler error: too many locals"};
    if (size > _stacksize) _stacksize = size;
}

SQInteger SQFuncState::AllocStackPos()
{
    const SQInteger npos = static_cast<SQInteger>(_vlocals.size());
    _vlocals.push_back(LocalVar{});
    GrowStackSize();
    return npos;
}

SQInteger SQFuncState::PushTarget(SQInteger n)
{
    // An explicit n reuses an existing register, such as a local's, and allocates nothing; -1 asks
    // for a new temporary.
    if (n != -1) {
        _targetstack.push_back(n);
        return n;
    }
    n = AllocStackPos();
    _targetstack.push_back(n);
    return n;
}

SQInteger SQFuncState::PopTarget()
{
    if (_targetstack.empty()) throw SQCompileError{"internal compiler error: target stack underflow"};
    const SQInteger npos = _targetstack.back();
    _targetstack.pop_back();
    // A temporary is freed (temporaries are always the top registers); locals stay.
    if (npos >= 0 && npos < static_cast<SQInteger>(_vlocals.size()) && !_vlocals[npos].name)
        _vlocals.pop_back();
    return npos;
}

SQInteger SQFuncState::TopTarget() const
{
    if (_targetstack.empty()) throw SQCompileError{"internal compiler error: target stack underflow"};
    return _targetstack.back();
}

// Drops registers down to n; the named ones end their scope here.
void SQFuncState::SetStackSize(SQInteger n)
{
    SQInteger size = static_cast<SQInteger>(_vlocals.size());
    while (size > n) {
        size--;
        LocalVar& lvi = _vlocals.back();
        if (lvi.name) {
            SQCompiledLocal info;
            info.name = *lvi.name;
            info.start_op = lvi.start_op;
            // The scope ends at the last instruction emitted so far, so the code of the scope must
            // be emitted before its registers are dropped.
            info.end_op = static_cast<SQUnsignedInteger>(GetCurrentPos());
            info.pos = lvi.pos;
            _localvarinfos.push_back(std::move(info));
        }
        _vlocals.pop_back();
    }
}

bool SQFuncState::IsLocal(SQUnsignedInteger stkpos) const
{
    return stkpos < _vlocals.size() && _vlocals[stkpos].name.has_value();
}

SQInteger SQFuncState::PushLocalVariable(const std::string& name)
{
    const SQInteger pos = static_cast<SQInteger>(_vlocals.size());
    LocalVar lvi;
    lvi.name = name;
    // The scope starts at the next instruction to be emitted: with 10 instructions so far, the
    // current position is 9 and start_op is 10.
    lvi.start_op = static_cast<SQUnsignedInteger>(GetCurrentPos() + 1);
    lvi.pos = static_cast<SQUnsignedInteger>(pos);
    _vlocals.push_back(std::move(lvi));
    GrowStackSize();
    return pos;
}

SQInteger SQFuncState::GetLocalVariable(const std::string& name) const
{
    // Searching from the top finds the innermost declaration first, so a shadowing local wins.
    // Temporaries have no name and are skipped.
    for (SQInteger i = static_cast<SQInteger>(_vlocals.size()) - 1; i >= 0; --i) {
        if (_vlocals[i].name && *_vlocals[i].name == name) return i;
    }
    return -1;
}

SQInteger SQFuncState::GetOuterVariable(const std::string& name) const
{
    for (size_t i = 0; i < _outervalues.size(); ++i) {
        if (_outervalues[i].name == name) return static_cast<SQInteger>(i);
    }
    return -1;
}

void SQFuncState::AddParameter(const std::string& name)
{
    // Parameters take registers in the order they are added, so they have to come before other
    // locals to get the lowest ones.
    PushLocalVariable(name);
    _parameters.push_back(name);
}

// An outer value is taken from a local of the enclosing function, else from
// one of its outer values, else looked up by name when the closure is made.
void SQFuncState::AddOuterValue(const std::string& name)
{
    if (_parent) {
        // Only the direct parent is searched. A local of a function further out is found only if
        // the parent already lists it as an outer value of its own; otherwise the name falls
        // through to the symbol case. Duplicates aren't checked for here.
        SQInteger pos = _parent->GetLocalVariable(name);
        if (pos != -1) {
            _outervalues.push_back(SQCompiledOuter{0, pos, name});
            return;
        }
        pos = _parent->GetOuterVariable(name);
        if (pos != -1) {
            _outervalues.push_back(SQCompiledOuter{2, pos, name});
            return;
        }
    }
    _outervalues.push_back(SQCompiledOuter{1, 0, name});
}

void SQFuncState::AddLineInfos(SQInteger line, bool lineop, bool force)
{
    if (_lastline == line && !force) return;
    if (lineop) AddInstruction(_OP_LINE, 0, line);
    SQCompiledLine li;
    li.line = line;
    // With a line instruction the record points at that instruction, which is now the last one;
    // without it, at the next one to be emitted.
    li.op = lineop ? GetCurrentPos() : GetCurrentPos() + 1;
    _lineinfos.push_back(li);
    _lastline = line;
}

std::unique_ptr<SQCompiledFunction> SQFuncState::BuildProto()
{
    auto f = std::make_unique<SQCompiledFunction>();
    f->sourcename = std::move(_sourcename);
    f->name = std::move(_name);
    f->literals.resize(_literals.size());
    // The map is ordered by value, not by index, so each literal is written to its own slot. Map
    // keys are const, hence a copy here where the other tables are moved.
    for (const auto& [value, index] : _literals) f->literals[index] = value;
    f->parameters = std::move(_parameters);
    f->functions = std::move(_functions);
    f->outervalues = std::move(_outervalues);
    f->localvarinfos = std::move(_localvarinfos);
    f->lineinfos = std::move(_lineinfos);
    f->defaultparams = std::move(_defaultparams);
    f->instructions = std::move(_instructions);
    f->stacksize = _stacksize;
    f->bgenerator = _bgenerator;
    f->varparams = _varparams;
    return f;
}
