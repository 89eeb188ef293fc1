// The state of one function while it is being compiled: its code, literal
// table, registers (locals and temporaries on a target stack), debug records
// and nested functions. The finished function is an SQCompiledFunction, a
// plain description that the machine turns into a prototype.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "squtils.h"
// (squtils.h first: the instruction header names sqvector.)
#include "sqopcodes.h"

// A compile-time value: a literal of a function or a named constant.
struct SQCompiledValue {
    enum class Kind { Null, Integer, Float, String };
    Kind kind = Kind::Null;
    SQInteger integer = 0;
    SQFloat real = 0;
    std::string text;

    static SQCompiledValue Integer(SQInteger v);
    static SQCompiledValue Float(SQFloat v);
    static SQCompiledValue String(std::string v);
    bool operator<(const SQCompiledValue& o) const;
};

struct SQCompiledOuter {
    SQInteger type = 0;  // otLOCAL 0, otSYMBOL 1, otOUTER 2
    SQInteger src = 0;   // register or outer index (the name for a symbol)
    std::string name;
};

struct SQCompiledLocal {
    std::string name;
    SQUnsignedInteger start_op = 0;
    SQUnsignedInteger end_op = 0;
    SQUnsignedInteger pos = 0;
};

struct SQCompiledLine {
    SQInteger line = 0;
    SQInteger op = 0;
};

struct SQCompiledFunction {
    std::string sourcename;
    std::optional<std::string> name;
    std::vector<SQCompiledValue> literals;
    std::vector<std::string> parameters;
    std::vector<std::unique_ptr<SQCompiledFunction>> functions;
    std::vector<SQCompiledOuter> outervalues;
    std::vector<SQCompiledLocal> localvarinfos;
    std::vector<SQCompiledLine> lineinfos;
    std::vector<SQInteger> defaultparams;
    std::vector<SQInstruction> instructions;
    SQInteger stacksize = 0;
    bool bgenerator = false;
    bool varparams = false;
};

class SQFuncState {
public:
    explicit SQFuncState(SQFuncState* parent);

    void AddInstruction(SQOpcode op, SQInteger arg0 = 0, SQInteger arg1 = 0, SQInteger arg2 = 0,
                        SQInteger arg3 = 0)
    {
        AddInstruction(SQInstruction(op, arg0, arg1, arg2, arg3));
    }
    void AddInstruction(SQInstruction i);
    void SetIntructionParams(SQInteger pos, SQInteger arg0, SQInteger arg1, SQInteger arg2 = 0,
                             SQInteger arg3 = 0);
    void SetIntructionParam(SQInteger pos, SQInteger arg, SQInteger val);
    SQInstruction& GetInstruction(SQInteger pos) { return _instructions[pos]; }
    void PopInstructions(SQInteger size);
    SQInteger GetCurrentPos() const { return static_cast<SQInteger>(_instructions.size()) - 1; }
    // The next instruction is not merged with the previous one.
    void SnoozeOpt() { _optimization = false; }

    SQInteger GetConstant(const SQCompiledValue& cons);
    SQInteger GetNumericConstant(SQInteger cons) { return GetConstant(SQCompiledValue::Integer(cons)); }

    // Registers: the target stack holds the registers of the values being
    // computed; named ones are locals, the others temporaries.
    SQInteger PushTarget(SQInteger n = -1);
    SQInteger PopTarget();
    SQInteger TopTarget() const;
    SQInteger GetStackSize() const { return static_cast<SQInteger>(_vlocals.size()); }
    void SetStackSize(SQInteger n);
    bool IsLocal(SQUnsignedInteger stkpos) const;
    SQInteger PushLocalVariable(const std::string& name);
    SQInteger GetLocalVariable(const std::string& name) const;
    SQInteger GetOuterVariable(const std::string& name) const;
    void AddParameter(const std::string& name);
    void AddOuterValue(const std::string& name);
    void AddDefaultParam(SQInteger trg) { _defaultparams.push_back(trg); }
    void AddLineInfos(SQInteger line, bool lineop, bool force = false);

    // The finished function. Its parts are moved out: the state is done with.
    std::unique_ptr<SQCompiledFunction> BuildProto();

    std::optional<std::string> _name;
    std::string _sourcename;
    bool _varparams = false;
    bool _bgenerator = false;
    SQInteger _traps = 0;
    SQInteger _returnexp = 0;
    std::vector<SQInteger> _unresolvedbreaks;
    std::vector<SQInteger> _unresolvedcontinues;
    std::vector<SQInteger> _breaktargets;
    std::vector<SQInteger> _continuetargets;
    std::vector<std::unique_ptr<SQCompiledFunction>> _functions;
    SQFuncState* _parent;
    // How deep the function nests in others: 0 for the main function.
    const SQInteger _depth;

private:
    struct LocalVar {
        std::optional<std::string> name;  // none for a temporary
        SQUnsignedInteger start_op = 0;
        SQUnsignedInteger pos = 0;
    };

    SQInteger AllocStackPos();
    void GrowStackSize();

    std::vector<SQInstruction> _instructions;
    std::map<SQCompiledValue, SQInteger> _literals;
    std::vector<std::string> _parameters;
    std::vector<SQCompiledOuter> _outervalues;
    std::vector<SQCompiledLocal> _localvarinfos;
    std::vector<SQCompiledLine> _lineinfos;
    std::vector<SQInteger> _defaultparams;
    std::vector<LocalVar> _vlocals;
    std::vector<SQInteger> _targetstack;
    SQInteger _stacksize = 0;
    SQInteger _lastline = 0;
    bool _optimization = true;
};
