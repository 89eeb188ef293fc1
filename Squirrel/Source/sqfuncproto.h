// Function prototypes: the compiled form of one function (bytecode,
// literals, nested functions and debug records).
#pragma once

#include "sqobject.h"
#include "sqopcodes.h"

enum SQOuterType { otLOCAL = 0, otSYMBOL = 1, otOUTER = 2 };

struct SQOuterVar {
    SQOuterVar() : _type(otLOCAL) {}
    SQOuterVar(const SQObjectPtr& name, const SQObjectPtr& src, SQOuterType t)
        : _type(t), _src(src), _name(name)
    {
    }
    SQOuterType _type;
    SQObjectPtr _src;
    SQObjectPtr _name;
};

struct SQLocalVarInfo {
    SQLocalVarInfo() : _start_op(0), _end_op(0), _pos(0) {}
    SQObjectPtr _name;
    SQUnsignedInteger _start_op;
    SQUnsignedInteger _end_op;
    SQUnsignedInteger _pos;
};

struct SQLineInfo {
    SQInteger _line;
    SQInteger _op;
};

typedef sqvector<SQOuterVar> SQOuterVarVec;
typedef sqvector<SQLocalVarInfo> SQLocalVarInfoVec;
typedef sqvector<SQLineInfo> SQLineInfoVec;

struct SQFunctionProto : public SQRefCounted {
private:
    SQFunctionProto(SQInteger ninstructions, SQInteger nliterals, SQInteger nparameters, SQInteger nfunctions,
                    SQInteger noutervalues, SQInteger nlineinfos, SQInteger nlocalvarinfos,
                    SQInteger ndefaultparams);
    ~SQFunctionProto();

public:
    // The counts come in this order (the one the state file relies on).
    static SQFunctionProto* Create(SQInteger ninstructions, SQInteger nliterals, SQInteger nparameters,
                                   SQInteger nfunctions, SQInteger noutervalues, SQInteger nlineinfos,
                                   SQInteger nlocalvarinfos, SQInteger ndefaultparams);
    void Release() override;

    // Name of the local variable at register nseq active at instruction nop.
    const SQChar* GetLocal(SQVM* v, SQUnsignedInteger stackbase, SQUnsignedInteger nseq,
                           SQUnsignedInteger nop);
    // Source line of instruction index curr (debug records).
    SQInteger GetLine(SQInstruction* curr);
    bool Save(SQVM* v, SQUserPointer up, SQWRITEFUNC write);
    static bool Load(SQVM* v, SQUserPointer up, SQREADFUNC read, SQObjectPtr& ret);

    SQObjectPtr _sourcename;
    SQObjectPtr _name;
    SQInteger _stacksize;
    bool _bgenerator;
    bool _varparams;

    SQInteger _nlocalvarinfos;
    SQLocalVarInfo* _localvarinfos;

    SQInteger _nlineinfos;
    SQLineInfo* _lineinfos;

    SQInteger _nliterals;
    SQObjectPtr* _literals;

    SQInteger _nparameters;
    SQObjectPtr* _parameters;

    SQInteger _nfunctions;
    SQObjectPtr* _functions;

    SQInteger _noutervalues;
    SQOuterVar* _outervalues;

    SQInteger _ndefaultparams;
    SQInteger* _defaultparams;

    SQInteger _ninstructions;
    SQInstruction* _instructions;
};

// Checks that every instruction of a prototype (and of its nested ones) has
// operands inside the prototype's registers, literals, nested functions,
// outer values and code, so that loaded bytecode cannot reach outside them.
// On failure *err is a static description.
bool sq_verifyfunctionproto(SQFunctionProto* proto, const SQChar** err);
