// Closures of script functions and native functions, and generators.
#pragma once

#include "sqfuncproto.h"
#include "sqsmallvector.h"

struct SQSharedState;

struct SQClosure : public CHAINABLE_OBJ {
private:
    SQClosure(SQSharedState* ss, SQFunctionProto* func);

public:
    static SQClosure* Create(SQSharedState* ss, SQFunctionProto* func);
    void Release() override;
    SQClosure* Clone();
    ~SQClosure();
    bool Save(SQVM* v, SQUserPointer up, SQWRITEFUNC write);
    static bool Load(SQVM* v, SQUserPointer up, SQREADFUNC read, SQObjectPtr& ret);
    void Mark(SQMarkList& worklist) override;
    void Finalize() override;
    SQObjectType GetType() override { return OT_CLOSURE; }
    SQFunctionProto* Proto() const { return _funcproto(_function); }
    SQObjectPtr _env;  // weak reference to the bound environment, or null
    SQObjectPtr _function;
    // Most closures have one or two; they stay inside the closure.
    sqsmallvector<SQObjectPtr, 2> _outervalues;
    SQObjectPtrVec _defaultparams;
};

// The natives of the base library that the call instruction runs itself.
enum SQQuickNative : unsigned char { eQuickNone, eQuickThreadStatus, eQuickSuspend, eQuickThreadWakeUp };

struct SQNativeClosure : public CHAINABLE_OBJ {
private:
    SQNativeClosure(SQSharedState* ss, SQFUNCTION func);

public:
    static SQNativeClosure* Create(SQSharedState* ss, SQFUNCTION func);
    SQNativeClosure* Clone();
    ~SQNativeClosure();
    // Sets _quick from the function, its parameter checks, free variables
    // and environment; called whenever any of them changes.
    void UpdateQuick();
    void Release() override;
    void Mark(SQMarkList& worklist) override;
    void Finalize() override
    {
        for (auto& o : _outervalues) o.Null();
    }
    SQObjectType GetType() override { return OT_NATIVECLOSURE; }
    SQInteger _nparamscheck;
    SQIntVec _typecheck;
    SQObjectPtrVec _outervalues;
    SQObjectPtr _env;
    SQFUNCTION _function;
    SQObjectPtr _name;
    // Which of the natives the call instruction runs itself this is: the
    // function with the parameter checks it is registered with and neither
    // free variables nor a bound environment, so that the instruction needs
    // to test only the type of the first argument and, for getstatus, the
    // number of arguments.
    SQQuickNative _quick = eQuickNone;
};

#include "sqvm.h"

enum SQGeneratorState { eRunning = 0, eSuspended = 1, eDead = 2 };

struct SQGenerator : public CHAINABLE_OBJ {
private:
    SQGenerator(SQSharedState* ss, SQClosure* closure);

public:
    static SQGenerator* Create(SQSharedState* ss, SQClosure* closure);
    ~SQGenerator();
    void Kill()
    {
        _state = eDead;
        _stack.resize(0);
        _closure.Null();
    }
    void Release() override;
    bool Yield(SQVM* v);
    bool Resume(SQVM* v, SQInteger target);
    void Mark(SQMarkList& worklist) override;
    void Finalize() override
    {
        _stack.resize(0);
        _vargsstack.resize(0);
        _closure.Null();
    }
    SQObjectType GetType() override { return OT_GENERATOR; }
    SQObjectPtr _closure;
    SQObjectPtrVec _stack;
    SQObjectPtrVec _vargsstack;
    SQVM::CallInfo _ci;
    ExceptionsTraps _etraps;
    SQGeneratorState _state;
};
