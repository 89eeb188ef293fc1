// The compiler proper: one pass of recursive descent over the lexer's
// tokens that emits each function's instructions straight into its
// SQFuncState, with no syntax tree in between. An expression leaves its
// value in the function's target stack (a stack of registers); SQExpState
// says whether what was just named is still to be fetched (a field whose
// object and key sit on the target stack) or is a register (a local, a
// free variable, a constant).
//
// In this file, in order:
//  - SQCompiler's declaration; Compile (the main function, and where every
//    error, thrown as SQCompileError, becomes the message, line and column
//    of the result); token helpers (Expect, OptionalSemicolon);
//  - statements: Statement dispatches on the first token to if, while,
//    do, for, foreach, switch, local, return and yield, break and continue
//    (their jumps resolved when the loop ends: BreakableBlock), function,
//    class, enum, const, try and catch;
//  - expressions, loosest binding first: Expression (assignments and
//    ?:), LogicalOrExp down to MultExp, PrefixedExpr (fields, indexing,
//    calls, postfix ++ and --) and Factor (literals, names, the unary
//    operators with the engine's "@" to-string, tables, arrays, functions,
//    classes, delete, delegate);
//  - the constant loads (EmitLoadConst*) and the rest of Factor's pieces
//    (UnaryOP, PrefixIncDec, DeleteExpr, DelegateExpr, FunctionExp,
//    ClassExp);
//  - ParseTableOrClass and CreateFunction, which compile table and class
//    bodies and nested functions (each into an SQFuncState of its own);
//  - SQCompileSource, the entry point.
//
// Source nested deeper than the running thread's C stack holds is refused
// with the error "stack overflow" rather than left to exhaust the native
// stack; functions nested deeper than SQ_MAX_FUNCTION_NESTING (which closure
// streams and saved states do not hold) with "script too deeply nested".
#include "sqcompiler.h"

#include <cstring>
#include <new>
#include <stdexcept>

#include "sqcstack.h"
#include "sqlexer.h"

namespace {

// Deref states of the expression being compiled: a register number (a local
// or a loaded free variable or constant), a field (object and key on the
// target stack, not yet fetched), or a plain value.
constexpr SQInteger DEREF_NO_DEREF = -1;
// Both markers are negative, so they can't be mistaken for a register number, which starts at 0.
constexpr SQInteger DEREF_FIELD = -2;

// There is one current state, _exst, which the postfix loop overwrites as it goes. Code that
// starts a nested expression saves it first and puts it back afterwards, as Expression,
// DeleteExpr, PrefixIncDec and ClassStatement do.
struct SQExpState {
    SQInteger _deref = DEREF_NO_DEREF;
    // Set for constants too, so that assigning to either ends in the same error.
    bool _freevar = false;
    // Makes NeedGet leave the last field of a chain unfetched, with object and key still on the
    // target stack for the instruction that creates, deletes or steps the slot.
    bool _class_or_delete = false;
};

// The compiler reads one token ahead: _token is always the next token not yet consumed, and each
// parsing method starts on its first token and leaves _token just past its last. Code goes to
// whatever function _fs points at, which CreateFunction switches while it compiles a body.
class SQCompiler {
public:
    // Reads nothing yet. The lexer is made in Compile, inside its try block, so that a failure
    // there is reported like any other. The constants are held by reference and have to outlive
    // the compiler.
    SQCompiler(SQLEXREADFUNC rg, SQUserPointer up, const std::string& sourcename, bool lineinfo,
               SQCompilerConstants& constants)
        : _rg(rg), _up(up), _sourcename(sourcename), _lineinfo(lineinfo), _constants(constants)
    {
    }

    // On true, result.main holds the main function; on false, the error, line and column are
    // filled in instead.
    bool Compile(SQCompileResult& result);

private:
    // Every recursion of the compiler passes one at each step: deeply nested
    // source ends with an error where the C stack left ends, not after a
    // fixed count, so that it compiles as deep as the stack takes it, also
    // when the compiler starts near the end of the stack (from a deep
    // recursion's error handling).
    class NestingGuard {
    public:
        // The check happens here and nothing is undone on destruction, so the guard has to be
        // built before the recursive call it protects. Which block it lives in makes no difference
        // otherwise.
        explicit NestingGuard(SQCompiler& c)
        {
            if (SQCStackExhausted(SQCSTACK_NESTING)) c.Error("stack overflow");
        }
        NestingGuard(const NestingGuard&) = delete;
        NestingGuard& operator=(const NestingGuard&) = delete;
    };

    // Unwinds to Compile. CreateFunction intercepts it on the way just to restore _fs, so code
    // that changes other compiler state need not clean up, as compilation ends there.
    [[noreturn]] void Error(const std::string& message) { throw SQCompileError{message}; }
    // Replaces the token and the lexer's values with it. Whoever needs the name or number of the
    // current token has to take it before this call.
    void Lex() { _token = _lex->Lex(); }
    std::string ExpectIdentifier();
    void Expect(SQInteger tok);
    [[noreturn]] void ErrorExpected(SQInteger tok);
    // A statement ends without a semicolon when a line break came before the current token, or
    // when that token is the end of input, a closing brace or a semicolon. Nothing is consumed.
    bool IsEndOfStatement() const
    {
        return _lex->_prevtoken == '\n' || _token == 0 || _token == '}' || _token == ';';
    }
    void OptionalSemicolon();
    void MoveIfCurrentTargetIsLocal();
    void CleanStack(SQInteger stacksize);

    void Statements();
    void Statement();
    void IfStatement();
    void WhileStatement();
    void DoWhileStatement();
    void ForStatement();
    void ForEachStatement();
    void SwitchStatement();
    void LocalDeclStatement();
    void ReturnOrYieldStatement();
    void BreakStatement();
    void ContinueStatement();
    void FunctionStatement();
    void ClassStatement();
    void EnumStatement();
    void ConstStatement();
    void TryCatchStatement();
    SQCompiledValue ExpectScalar();

    void CommaExpr();
    void Expression();
    void EmitDerefOp(SQOpcode op);
    void Emit2ArgsOP(SQOpcode op, SQInteger p3 = 0);
    void EmitCompoundArith(SQInteger tok, bool deref);
    void BinaryExp(SQOpcode op, void (SQCompiler::*operand)(), SQInteger arg3 = 0);
    void LogicalOrExp();
    void LogicalAndExp();
    void BitwiseOrExp();
    void BitwiseXorExp();
    void BitwiseAndExp();
    void CompExp();
    void ShiftExp();
    void PlusExp();
    void MultExp();
    SQInteger PrefixedExpr();
    // Drops the register PrefixedExpr returns, so that it fits the operand pointer that BinaryExp
    // takes.
    void PrefixedOperand() { PrefixedExpr(); }
    SQInteger Factor();
    SQInteger IdentifierFactor();
    void ArrayConstructor();
    bool NeedGet();
    void FunctionCallArgs();
    void EmitLoadConstInt(SQInteger value, SQInteger target);
    void EmitLoadConstFloat(SQFloat value, SQInteger target);
    void EmitLoadConstant(const SQCompiledValue& value, SQInteger target);
    void UnaryOP(SQOpcode op);
    void PrefixIncDec(SQInteger token);
    void DeleteExpr();
    void DelegateExpr();
    void FunctionExp();
    void ClassExp();
    void ParseTableOrClass(SQInteger separator, SQInteger terminator = '}');
    void CreateFunction(const std::optional<std::string>& name);
    void ResolveBreaks(SQInteger ntoresolve);
    void ResolveContinues(SQInteger ntoresolve, SQInteger targetpos);

    // Loops: breaks and continues jump to places known only at the end.
    struct BreakableBlock {
        // How many jumps were already waiting when the loop began. They belong to enclosing loops
        // and have to stay in the lists when this one ends.
        SQInteger nbreaks;
        SQInteger ncontinues;
    };
    BreakableBlock BeginBreakableBlock();
    void EndBreakableBlock(const BreakableBlock& block, SQInteger continueTarget);

    SQLEXREADFUNC _rg;
    SQUserPointer _up;
    std::string _sourcename;
    bool _lineinfo;
    // Written by enum and const statements and read by IdentifierFactor during the same pass, so a
    // constant is known just to source that comes after it. Compile does not take entries back on
    // an error.
    SQCompilerConstants& _constants;
    // Null until Compile has made it, which is why the error path there tests it.
    std::unique_ptr<SQLexer> _lex;
    SQInteger _token = 0;
    // The function now receiving instructions. It points at states owned by the stack frames of
    // Compile and CreateFunction, so it is valid just while those run.
    SQFuncState* _fs = nullptr;
    SQExpState _exst;
};

// Compiles statements until the input ends and wraps them up as the function "main". Exceptions
// end here: compile errors keep their message, and the two a container can throw when it cannot
// grow become "out of memory".
bool SQCompiler::Compile(SQCompileResult& result)
{
    SQFuncState funcstate(nullptr);
    funcstate._name = "main";
    _fs = &funcstate;
    try {
        _lex = std::make_unique<SQLexer>(_rg, _up);
        // The first parameter, so `this` gets register 0. Code below relies on that wherever it
        // passes a literal 0 as the object.
        _fs->AddParameter("this");
        _fs->_sourcename = _sourcename;
        // Taken after `this` is added, so that the clean-up at the end drops the script's locals
        // but keeps `this`.
        const SQInteger stacksize = _fs->GetStackSize();
        Lex();
        while (_token > 0) {
            Statement();
            // A statement that ended in a closing brace may be followed by another on the same
            // line; others need a semicolon or a line break.
            if (_lex->_prevtoken != '}') OptionalSemicolon();
        }
        CleanStack(stacksize);
        _fs->AddLineInfos(_lex->_currentline, _lineinfo, true);
        // 0xFF in place of the 1 that ReturnOrYieldStatement uses says that there is no value to
        // return.
        _fs->AddInstruction(_OP_RETURN, 0xFF);
        // Ends the remaining locals, `this` included, before the prototype is built from the
        // state.
        _fs->SetStackSize(0);
        result.main = _fs->BuildProto();
        return true;
    } catch (const SQCompileError& e) {
        result.error = e.message;
    } catch (const std::bad_alloc&) {
        result.error = "out of memory";
    } catch (const std::length_error&) {
        result.error = "out of memory";
    }
    // This is how far the lexer has read. Because of the token of look-ahead it can lie past the
    // construct at fault, for instance on the next line. Both numbers are 0 when making the lexer
    // itself failed.
    result.line = _lex ? _lex->_currentline : 0;
    result.column = _lex ? _lex->_currentcolumn : 0;
    return false;
}

[[noreturn]] void SQCompiler::ErrorExpected(SQInteger tok)
{
    // Tokens up to 255 are the characters themselves and print as such: Expect(')') gives
    // "expected ')'". Larger ones need a name, and a '?' stands in when the lexer has none.
    if (tok > 255) {
        const char* name = nullptr;
        switch (tok) {
            case TK_IDENTIFIER:
                name = "IDENTIFIER";
                break;
            case TK_STRING_LITERAL:
                name = "STRING_LITERAL";
                break;
            case TK_INTEGER:
                name = "INTEGER";
                break;
            case TK_FLOAT:
                name = "FLOAT";
                break;
            default:
                name = SQLexer::Tok2Str(tok);
                break;
        }
        Error(std::string("expected '") + (name ? name : "?") + "'");
    }
    Error(std::string("expected '") + static_cast<char>(tok) + "'");
}

// Checks before it advances, so on a mismatch the unexpected token is still the current one.
void SQCompiler::Expect(SQInteger tok)
{
    if (_token != tok) ErrorExpected(tok);
    Lex();
}

// An identifier; the keyword `constructor` is accepted as one.
std::string SQCompiler::ExpectIdentifier()
{
    if (_token != TK_IDENTIFIER && _token != TK_CONSTRUCTOR) ErrorExpected(TK_IDENTIFIER);
    // Copied before Lex, which moves on to the next token.
    std::string id = _lex->_svalue;
    Lex();
    return id;
}

// Takes at most one semicolon. Without one the statement has to end by itself: `a = 1 b = 2` on
// one line is an error, while the same with a line break between is accepted.
void SQCompiler::OptionalSemicolon()
{
    if (_token == ';') {
        Lex();
        return;
    }
    if (!IsEndOfStatement()) Error("end of statement expected (; or lf)");
}

// Call arguments have to sit in consecutive registers, since CALL is given just the first register
// and a count. Naming a local pushes the local's own register, so for f(x) with x in register 3
// the target is 3 itself and the value has to be copied to a fresh register on top.
void SQCompiler::MoveIfCurrentTargetIsLocal()
{
    SQInteger trg = _fs->TopTarget();
    if (_fs->IsLocal(trg)) {
        trg = _fs->PopTarget();
        _fs->AddInstruction(_OP_MOVE, _fs->PushTarget(), trg);
    }
}

// Ends the locals declared since the size was noted, which frees their registers for what follows.
void SQCompiler::CleanStack(SQInteger stacksize)
{
    if (_fs->GetStackSize() != stacksize) _fs->SetStackSize(stacksize);
}

// Stops at `case` and `default` as well as at the closing brace, so that it can read switch
// bodies. It consumes none of the three. At the end of input it does not loop: Statement goes on
// to Factor, which raises "expression expected".
void SQCompiler::Statements()
{
    while (_token != '}' && _token != TK_DEFAULT && _token != TK_CASE) {
        Statement();
        // A nested statement may have taken its semicolon already, as the branches of an if do, so
        // none is asked for twice.
        if (_lex->_prevtoken != '}' && _lex->_prevtoken != ';') OptionalSemicolon();
    }
}

// Compiles one statement without its closing semicolon, which is left to the caller. Whatever the
// statement computes is off the target stack again or has become a local.
void SQCompiler::Statement()
{
    NestingGuard guard(*this);
    // Recorded before any instruction of the statement is emitted, so the line applies to the code
    // that follows.
    _fs->AddLineInfos(_lex->_currentline, _lineinfo);
    switch (_token) {
        case ';':
            Lex();
            break;
        case TK_IF:
            IfStatement();
            break;
        case TK_WHILE:
            WhileStatement();
            break;
        case TK_DO:
            DoWhileStatement();
            break;
        case TK_FOR:
            ForStatement();
            break;
        case TK_FOREACH:
            ForEachStatement();
            break;
        case TK_SWITCH:
            SwitchStatement();
            break;
        case TK_LOCAL:
            LocalDeclStatement();
            break;
        case TK_RETURN:
        case TK_YIELD:
            ReturnOrYieldStatement();
            break;
        case TK_BREAK:
            BreakStatement();
            break;
        case TK_CONTINUE:
            ContinueStatement();
            break;
        case TK_FUNCTION:
            FunctionStatement();
            break;
        case TK_CLASS:
            ClassStatement();
            break;
        case TK_ENUM:
            EnumStatement();
            break;
        case '{': {
            const SQInteger stacksize = _fs->GetStackSize();
            Lex();
            Statements();
            Expect('}');
            // Locals declared in the block end with it, and later statements can reuse their
            // registers.
            _fs->SetStackSize(stacksize);
            break;
        }
        case TK_TRY:
            TryCatchStatement();
            break;
        case TK_THROW:
            Lex();
            CommaExpr();
            _fs->AddInstruction(_OP_THROW, _fs->PopTarget());
            break;
        case TK_CONST:
            ConstStatement();
            break;
        default:
            CommaExpr();
            // The value of an expression used as a statement is not needed; without the pop its
            // register would stay taken.
            _fs->PopTarget();
            break;
    }
    // Keeps the next instruction from being merged into this statement's last one. The next
    // instruction may be a jump target, such as the end of an if or the start of a loop, and needs
    // a place of its own.
    _fs->SnoozeOpt();
}

void SQCompiler::ReturnOrYieldStatement()
{
    SQOpcode op = _OP_RETURN;
    if (_token == TK_YIELD) {
        op = _OP_YIELD;
        // One yield anywhere in the body makes the whole function a generator.
        _fs->_bgenerator = true;
    }
    Lex();
    if (!IsEndOfStatement()) {
        // GetCurrentPos is the index of the last instruction emitted, so one more is where the
        // returned expression will begin.
        const SQInteger retexp = _fs->GetCurrentPos() + 1;
        CommaExpr();
        // A return leaves the try blocks around it, so their handlers are removed first. This
        // comes after the expression, which is still covered by them while it is evaluated. A
        // yield keeps the handlers, as the function goes on from there later.
        if (op == _OP_RETURN && _fs->_traps > 0) _fs->AddInstruction(_OP_POPTRAP, _fs->_traps, 0);
        _fs->_returnexp = retexp;
        _fs->AddInstruction(op, 1, _fs->PopTarget());
    } else {
        if (op == _OP_RETURN && _fs->_traps > 0) _fs->AddInstruction(_OP_POPTRAP, _fs->_traps, 0);
        _fs->_returnexp = -1;
        _fs->AddInstruction(op, 0xFF);
    }
}

void SQCompiler::BreakStatement()
{
    // The top of _breaktargets counts the try blocks opened inside the innermost loop or switch.
    // Their handlers have to go before the jump leaves them: in `while (x) { try { break } ... }`
    // the count is 1 and a POPTRAP 1 comes before the JMP.
    if (_fs->_breaktargets.empty()) Error("'break' has to be in a loop block");
    if (_fs->_breaktargets.back() > 0) _fs->AddInstruction(_OP_POPTRAP, _fs->_breaktargets.back(), 0);
    // The distance is a placeholder. ResolveBreaks overwrites it once the end of the loop or
    // switch is known.
    _fs->AddInstruction(_OP_JMP, 0, -1234);
    _fs->_unresolvedbreaks.push_back(_fs->GetCurrentPos());
    Lex();
}

void SQCompiler::ContinueStatement()
{
    // Continue has a list of its own because a switch takes breaks but not continues. With a
    // switch inside a try inside a loop, break removes no handler (the switch's count is 0), while
    // continue goes to the loop and removes one.
    if (_fs->_continuetargets.empty()) Error("'continue' has to be in a loop block");
    if (_fs->_continuetargets.back() > 0) _fs->AddInstruction(_OP_POPTRAP, _fs->_continuetargets.back(), 0);
    _fs->AddInstruction(_OP_JMP, 0, -1234);
    _fs->_unresolvedcontinues.push_back(_fs->GetCurrentPos());
    Lex();
}

// Notes how many jumps are already waiting and opens try counters at 0 for the new loop. Each call
// needs its EndBreakableBlock, or later breaks would be counted against the wrong loop.
SQCompiler::BreakableBlock SQCompiler::BeginBreakableBlock()
{
    BreakableBlock block{static_cast<SQInteger>(_fs->_unresolvedbreaks.size()),
                         static_cast<SQInteger>(_fs->_unresolvedcontinues.size())};
    _fs->_breaktargets.push_back(0);
    _fs->_continuetargets.push_back(0);
    return block;
}

// Call this after the loop's last instruction, since breaks are sent to whatever comes next.
// continueTarget is the index just before the instruction to continue at, because jumps count from
// the instruction after themselves.
void SQCompiler::EndBreakableBlock(const BreakableBlock& block, SQInteger continueTarget)
{
    const SQInteger nbreaks = static_cast<SQInteger>(_fs->_unresolvedbreaks.size()) - block.nbreaks;
    const SQInteger ncontinues = static_cast<SQInteger>(_fs->_unresolvedcontinues.size()) - block.ncontinues;
    if (ncontinues > 0) ResolveContinues(ncontinues, continueTarget);
    if (nbreaks > 0) ResolveBreaks(nbreaks);
    _fs->_breaktargets.pop_back();
    _fs->_continuetargets.pop_back();
}

// Patches the newest jumps first; inner loops have already removed theirs from the end of the
// list. With the break at 10 and the last instruction at 14 the distance is 4, and execution goes
// on at 15.
void SQCompiler::ResolveBreaks(SQInteger ntoresolve)
{
    while (ntoresolve-- > 0) {
        const SQInteger pos = _fs->_unresolvedbreaks.back();
        _fs->_unresolvedbreaks.pop_back();
        _fs->SetIntructionParams(pos, 0, _fs->GetCurrentPos() - pos, 0);
    }
}

void SQCompiler::ResolveContinues(SQInteger ntoresolve, SQInteger targetpos)
{
    while (ntoresolve-- > 0) {
        const SQInteger pos = _fs->_unresolvedcontinues.back();
        _fs->_unresolvedcontinues.pop_back();
        // Negative when the target lies behind, as in a while loop, and positive in a for loop,
        // whose step follows the body.
        _fs->SetIntructionParams(pos, 0, targetpos - pos, 0);
    }
}

// An if with its chain of `else if`s, compiled in a loop rather than by a
// recursion per branch, so that a chain of any length takes the C stack of
// one if. The code is that of the nested ifs the chain stands for: each
// condition's JZ skips its branch (and the JMP after it) to the next
// condition, and every branch's JMP goes past the end of the chain. After
// the last branch each else ends as a nested if's would, innermost first:
// its optional semicolon, the end of its locals, its jumps.
void SQCompiler::IfStatement()
{
    // One entry per condition of the chain. The jumps are patched after the last branch, when the
    // end of the chain is known.
    struct Branch {
        SQInteger jnepos;       // the JZ past the branch
        SQInteger endifblock;   // the end of the branch
        SQInteger jmppos = -1;  // the JMP past the else, when there is one
        SQInteger elsestacksize = 0;
    };
    std::vector<Branch> chain;
    for (;;) {
        Lex();
        Expect('(');
        CommaExpr();
        Expect(')');
        _fs->AddInstruction(_OP_JZ, _fs->PopTarget());
        Branch branch{_fs->GetCurrentPos(), 0};
        const SQInteger stacksize = _fs->GetStackSize();
        Statement();
        // Takes the semicolon in `if (a) b(); else c()`, so that the else is seen as belonging to
        // this if.
        if (_token != '}' && _token != TK_ELSE) OptionalSemicolon();
        CleanStack(stacksize);
        // Noted before the JMP is added, so it is the last instruction of the branch proper.
        branch.endifblock = _fs->GetCurrentPos();
        if (_token != TK_ELSE) {
            chain.push_back(branch);
            break;
        }
        branch.elsestacksize = _fs->GetStackSize();
        _fs->AddInstruction(_OP_JMP);
        branch.jmppos = _fs->GetCurrentPos();
        chain.push_back(branch);
        Lex();
        if (_token != TK_IF) {
            Statement();
            break;
        }
        // The if after the else is a statement of its own.
        _fs->AddLineInfos(_lex->_currentline, _lineinfo);
    }
    for (auto branch = chain.rbegin(); branch != chain.rend(); ++branch) {
        const bool haselse = branch->jmppos >= 0;
        if (haselse) {
            OptionalSemicolon();
            CleanStack(branch->elsestacksize);
            // Sends the end of the branch past all the code emitted so far, which by now includes
            // the else part.
            _fs->SetIntructionParam(branch->jmppos, 1, _fs->GetCurrentPos() - branch->jmppos);
        }
        // The extra 1 steps over the JMP. With the JZ at 4, the branch ending at 7 and the JMP at
        // 8, the distance is 7 - 4 + 1 = 4 and the else at 9 is reached. Without an else it is 3,
        // and execution goes on at 8.
        _fs->SetIntructionParam(branch->jnepos, 1, branch->endifblock - branch->jnepos + (haselse ? 1 : 0));
    }
}

void SQCompiler::WhileStatement()
{
    // The last instruction before the condition, so the condition itself starts one further on.
    // The jump back and the continues use this same position.
    const SQInteger jmppos = _fs->GetCurrentPos();
    Lex();
    Expect('(');
    CommaExpr();
    Expect(')');
    BreakableBlock block = BeginBreakableBlock();
    _fs->AddInstruction(_OP_JZ, _fs->PopTarget());
    const SQInteger jzpos = _fs->GetCurrentPos();
    const SQInteger stacksize = _fs->GetStackSize();
    Statement();
    CleanStack(stacksize);
    // The JMP will stand one after the current position, hence the extra 1. With jmppos 9 and the
    // body ending at 20, the JMP is at 21 with distance -12 and leads to 10, the start of the
    // condition.
    _fs->AddInstruction(_OP_JMP, 0, jmppos - _fs->GetCurrentPos() - 1);
    // Taken after the JMP was added, so a false condition leaves the loop beyond it.
    _fs->SetIntructionParam(jzpos, 1, _fs->GetCurrentPos() - jzpos);
    EndBreakableBlock(block, jmppos);
}

void SQCompiler::DoWhileStatement()
{
    Lex();
    const SQInteger jzpos = _fs->GetCurrentPos();
    const SQInteger stacksize = _fs->GetStackSize();
    BreakableBlock block = BeginBreakableBlock();
    Statement();
    // The body's locals end here, so the condition after `while` cannot name them.
    CleanStack(stacksize);
    Expect(TK_WHILE);
    // Continue goes to the condition and not to the top of the body, so the test is still made.
    const SQInteger continuetrg = _fs->GetCurrentPos();
    Expect('(');
    CommaExpr();
    Expect(')');
    // Jumps back to the first instruction of the body. With the body starting at 6 (jzpos 5) and
    // the condition ending at 12, the JNZ is at 13 with distance -8, which leads to 6.
    _fs->AddInstruction(_OP_JNZ, _fs->PopTarget(), jzpos - _fs->GetCurrentPos() - 1);
    EndBreakableBlock(block, continuetrg);
}

void SQCompiler::ForStatement()
{
    Lex();
    // Taken before the first clause, so that a variable declared there ends with the loop.
    const SQInteger stacksize = _fs->GetStackSize();
    Expect('(');
    if (_token == TK_LOCAL) {
        LocalDeclStatement();
    } else if (_token != ';') {
        CommaExpr();
        _fs->PopTarget();
    }
    Expect(';');
    // The condition is jumped back to on each round, so its first instruction must not be merged
    // into the initialisation.
    _fs->SnoozeOpt();
    const SQInteger jmppos = _fs->GetCurrentPos();
    // Stays -1 when the condition is empty. Then there is no exit jump to patch, and the loop ends
    // by break, return or throw.
    SQInteger jzpos = -1;
    if (_token != ';') {
        CommaExpr();
        _fs->AddInstruction(_OP_JZ, _fs->PopTarget());
        jzpos = _fs->GetCurrentPos();
    }
    Expect(';');
    _fs->SnoozeOpt();
    // The step is compiled here but placed after the body.
    const SQInteger expstart = _fs->GetCurrentPos() + 1;
    if (_token != ')') {
        CommaExpr();
        _fs->PopTarget();
    }
    Expect(')');
    _fs->SnoozeOpt();
    const SQInteger expend = _fs->GetCurrentPos();
    // An empty step gives 0. With the condition ending at 9, expstart is 10; a step filling 10 to
    // 12 gives 12 - 10 + 1 = 3.
    const SQInteger expsize = (expend - expstart) + 1;
    std::vector<SQInstruction> exp;
    // Copied out and then removed, so that the body directly follows the condition. Jumps inside
    // the step hold distances, so they stay right as long as the block is put back whole and in
    // order.
    for (SQInteger i = 0; i < expsize; i++) exp.push_back(_fs->GetInstruction(expstart + i));
    if (expsize > 0) _fs->PopInstructions(expsize);
    BreakableBlock block = BeginBreakableBlock();
    Statement();
    // The last instruction of the body. The step goes in right behind it, so continue runs the
    // step before the next test.
    const SQInteger continuetrg = _fs->GetCurrentPos();
    // Moved as they are: merging them again could shift the jumps inside
    // the step (&&, ||, ?:) away from their targets.
    for (const SQInstruction& i : exp) {
        _fs->SnoozeOpt();
        _fs->AddInstruction(i);
    }
    _fs->AddInstruction(_OP_JMP, 0, jmppos - _fs->GetCurrentPos() - 1, 0);
    if (jzpos >= 0) _fs->SetIntructionParam(jzpos, 1, _fs->GetCurrentPos() - jzpos);
    CleanStack(stacksize);
    EndBreakableBlock(block, continuetrg);
}

void SQCompiler::ForEachStatement()
{
    Lex();
    Expect('(');
    std::string valname = ExpectIdentifier();
    std::string idxname;
    if (_token == ',') {
        idxname = valname;
        Lex();
        valname = ExpectIdentifier();
    } else {
        // With a single name the index still needs a register, since FOREACH works on index, value
        // and iterator together.
        idxname = "@INDEX@";
    }
    Expect(TK_IN);
    const SQInteger stacksize = _fs->GetStackSize();
    Expression();
    Expect(')');
    // Read with TopTarget and not popped, so that the container's register stays taken and the
    // loop's locals are placed elsewhere.
    const SQInteger container = _fs->TopTarget();
    // FOREACH is told just the register of the index, so value and iterator have to be declared
    // directly after it and in this order. All three start as null.
    const SQInteger indexpos = _fs->PushLocalVariable(idxname);
    _fs->AddInstruction(_OP_LOADNULLS, indexpos, 1);
    const SQInteger valuepos = _fs->PushLocalVariable(valname);
    _fs->AddInstruction(_OP_LOADNULLS, valuepos, 1);
    // The iteration state lives in a local that no name can reach.
    const SQInteger itrpos = _fs->PushLocalVariable("@ITERATOR@");
    _fs->AddInstruction(_OP_LOADNULLS, itrpos, 1);
    const SQInteger jmppos = _fs->GetCurrentPos();
    // The exit distance is 0 for now and set after the body, as it is for the instruction below.
    _fs->AddInstruction(_OP_FOREACH, container, 0, indexpos);
    const SQInteger foreachpos = _fs->GetCurrentPos();
    _fs->AddInstruction(_OP_POSTFOREACH, container, 0, indexpos);
    BreakableBlock block = BeginBreakableBlock();
    Statement();
    _fs->AddInstruction(_OP_JMP, 0, jmppos - _fs->GetCurrentPos() - 1);
    // Leads past the loop's JMP when there is nothing left to visit. With FOREACH at 8 and the JMP
    // at 20 the distance is 12, and execution goes on at 21.
    _fs->SetIntructionParam(foreachpos, 1, _fs->GetCurrentPos() - foreachpos);
    _fs->SetIntructionParam(foreachpos + 1, 1, _fs->GetCurrentPos() - foreachpos);
    CleanStack(stacksize);
    // One before FOREACH, so continue asks for the next element.
    EndBreakableBlock(block, foreachpos - 1);
}

// Compiles the cases as a chain of comparisons in source order, each case value being evaluated
// when its turn comes. With a JZ at 12, its body at 13 to 15 and a fall-through JMP at 16, the JZ
// gets 4 and leads to 17, the next case value. If that case's own JZ is at 19, the JMP gets 3 and
// leads to its body at 20.
void SQCompiler::SwitchStatement()
{
    Lex();
    Expect('(');
    CommaExpr();
    Expect(')');
    Expect('{');
    // Stays on the target stack until the closing brace, since each case compares against it.
    const SQInteger expr = _fs->TopTarget();
    bool bfirst = true;
    // The JZ of the latest case, waiting for the place of the next comparison; -1 while there has
    // been no case.
    SQInteger tonextcondjmp = -1;
    SQInteger skipcondjmp = -1;
    const SQInteger nbreaks = static_cast<SQInteger>(_fs->_unresolvedbreaks.size());
    // Opens a target for breaks but none for continues, so a continue in here belongs to the loop
    // around the switch.
    _fs->_breaktargets.push_back(0);
    while (_token == TK_CASE) {
        if (!bfirst) {
            // A body that does not break falls through into the next one and has to jump over the
            // comparison in between.
            _fs->AddInstruction(_OP_JMP, 0, 0);
            skipcondjmp = _fs->GetCurrentPos();
            _fs->SetIntructionParam(tonextcondjmp, 1, _fs->GetCurrentPos() - tonextcondjmp);
        }
        Lex();
        Expression();
        Expect(':');
        const SQInteger trg = _fs->PopTarget();
        _fs->AddInstruction(_OP_EQ, trg, trg, expr);
        _fs->AddInstruction(_OP_JZ, trg, 0);
        if (skipcondjmp != -1) _fs->SetIntructionParam(skipcondjmp, 1, _fs->GetCurrentPos() - skipcondjmp);
        tonextcondjmp = _fs->GetCurrentPos();
        const SQInteger stacksize = _fs->GetStackSize();
        Statements();
        _fs->SetStackSize(stacksize);
        bfirst = false;
    }
    // When no case matched, goes to the default body, or past the switch if there is none. The
    // last case's body falls into default without a jump, as no comparison lies between them.
    if (tonextcondjmp != -1) _fs->SetIntructionParam(tonextcondjmp, 1, _fs->GetCurrentPos() - tonextcondjmp);
    // Default has to come last: a case after it stops Statements and then fails the check for the
    // closing brace.
    if (_token == TK_DEFAULT) {
        Lex();
        Expect(':');
        const SQInteger stacksize = _fs->GetStackSize();
        Statements();
        _fs->SetStackSize(stacksize);
    }
    Expect('}');
    _fs->PopTarget();
    // Just the breaks added since the switch began; older ones belong to constructs outside it.
    const SQInteger newbreaks = static_cast<SQInteger>(_fs->_unresolvedbreaks.size()) - nbreaks;
    if (newbreaks > 0) ResolveBreaks(newbreaks);
    _fs->_breaktargets.pop_back();
}

void SQCompiler::LocalDeclStatement()
{
    do {
        // Consumes `local` the first time and the comma on later rounds.
        Lex();
        const std::string varname = ExpectIdentifier();
        if (_token == '=') {
            Lex();
            // Compiled before the name is declared, so in `local x = x` the right side still means
            // the outer x.
            Expression();
            // A temporary result already sits in the register handed out next, and no move is
            // needed. In `local b = a` the source is a's own register, so the value has to be
            // copied, or both names would share it.
            const SQInteger src = _fs->PopTarget();
            const SQInteger dest = _fs->PushTarget();
            if (dest != src) _fs->AddInstruction(_OP_MOVE, dest, src);
        } else {
            _fs->AddInstruction(_OP_LOADNULLS, _fs->PushTarget(), 1);
        }
        // Gives the register back so that the new local is placed on it, with its value already
        // there. Nothing may be emitted or pushed between these two calls.
        _fs->PopTarget();
        _fs->PushLocalVariable(varname);
    } while (_token == ',');
}

// Walks a path of names, fetching all but the last, and creates the last as a slot. For `function
// a::b()` it pushes `this`, loads "a", fetches it, loads "b", and then stores the closure under
// "b" in what was fetched.
void SQCompiler::FunctionStatement()
{
    Lex();
    std::string id = ExpectIdentifier();
    // Register 0 is `this`, the object in which the first name is looked up or created.
    _fs->PushTarget(0);
    _fs->AddInstruction(_OP_LOAD, _fs->PushTarget(), _fs->GetConstant(SQCompiledValue::String(id)));
    if (_token == TK_DOUBLE_COLON) Emit2ArgsOP(_OP_GET);
    while (_token == TK_DOUBLE_COLON) {
        Lex();
        id = ExpectIdentifier();
        _fs->AddInstruction(_OP_LOAD, _fs->PushTarget(), _fs->GetConstant(SQCompiledValue::String(id)));
        if (_token == TK_DOUBLE_COLON) Emit2ArgsOP(_OP_GET);
    }
    Expect('(');
    CreateFunction(id);
    // CreateFunction has just appended the new prototype, so it is the last one. Function
    // expressions in default values were added before it.
    _fs->AddInstruction(_OP_CLOSURE, _fs->PushTarget(), static_cast<SQInteger>(_fs->_functions.size()) - 1,
                        0);
    EmitDerefOp(_OP_NEWSLOT);
    _fs->PopTarget();
}

void SQCompiler::ClassStatement()
{
    SQExpState es = _exst;
    Lex();
    // A name has to come first; the class may then be reached through fields, as in `class a.b`.
    if (_token != TK_IDENTIFIER && _token != TK_DOUBLE_COLON && _token != TK_THIS)
        Error("invalid class name");
    _exst._deref = DEREF_NO_DEREF;
    _exst._freevar = false;
    // Makes PrefixedExpr fetch `a` in `class a.b` but leave object and key of `b` on the target
    // stack, where the new slot is created.
    _exst._class_or_delete = true;
    PrefixedExpr();
    if (_exst._deref != DEREF_FIELD) Error("cannot create a class in a local with the syntax(class <local>)");
    ClassExp();
    EmitDerefOp(_OP_NEWSLOT);
    _fs->PopTarget();
    _exst = es;
}

// Reads a literal for enum and const, whose values are fixed during compilation. This is no
// expression, so a minus sign is handled here and names, true, false and null are refused.
SQCompiledValue SQCompiler::ExpectScalar()
{
    SQCompiledValue val;
    switch (_token) {
        case TK_INTEGER:
            val = SQCompiledValue::Integer(_lex->_nvalue);
            break;
        case TK_FLOAT:
            val = SQCompiledValue::Float(_lex->_fvalue);
            break;
        case TK_STRING_LITERAL:
            val = SQCompiledValue::String(_lex->_svalue);
            break;
        case '-':
            Lex();
            switch (_token) {
                case TK_INTEGER:
                    // Negated as unsigned, where wrapping is defined; negating the lowest signed
                    // value directly would overflow.
                    val = SQCompiledValue::Integer(
                        static_cast<SQInteger>(0u - static_cast<SQUnsignedInteger>(_lex->_nvalue)));
                    break;
                case TK_FLOAT:
                    val = SQCompiledValue::Float(-_lex->_fvalue);
                    break;
                default:
                    Error("scalar expected : integer,float");
            }
            break;
        default:
            Error("scalar expected : integer,float or string");
    }
    Lex();
    return val;
}

void SQCompiler::EnumStatement()
{
    Lex();
    const std::string id = ExpectIdentifier();
    Expect('{');
    std::vector<std::pair<std::string, SQCompiledValue>> members;
    SQInteger nval = 0;
    while (_token != '}') {
        std::string key = ExpectIdentifier();
        SQCompiledValue val;
        if (_token == '=') {
            Lex();
            val = ExpectScalar();
        } else {
            // Unnumbered members count on by themselves, whatever the others are.
            val = SQCompiledValue::Integer(nval++);
        }
        members.emplace_back(std::move(key), std::move(val));
        // Commas between members are optional, and one after the last is accepted.
        if (_token == ',') Lex();
    }
    // Registered as a whole once the closing brace is reached. No instruction is emitted; uses are
    // replaced by the member's value.
    _constants.SetEnum(id, members);
    Lex();
}

void SQCompiler::ConstStatement()
{
    Lex();
    const std::string id = ExpectIdentifier();
    Expect('=');
    const SQCompiledValue val = ExpectScalar();
    // Emits no code. The name is known from here on to the rest of the source, inside functions as
    // well.
    _constants.SetConstant(id, val);
}

// The code is PUSHTRAP, the try body, POPTRAP, a JMP over the handler, and then the catch body.
// Both operands of PUSHTRAP are filled in later, when the handler's place and the exception's
// register are known.
void SQCompiler::TryCatchStatement()
{
    Lex();
    _fs->AddInstruction(_OP_PUSHTRAP, 0, 0);
    // While the body is compiled, return, break and continue read these counts to know how many
    // handlers to remove before they leave.
    _fs->_traps++;
    if (!_fs->_breaktargets.empty()) _fs->_breaktargets.back()++;
    if (!_fs->_continuetargets.empty()) _fs->_continuetargets.back()++;
    const SQInteger trappos = _fs->GetCurrentPos();
    Statement();
    // Lowered before the catch body is compiled, because this try's handler is no longer in place
    // when that body runs.
    _fs->_traps--;
    _fs->AddInstruction(_OP_POPTRAP, 1, 0);
    if (!_fs->_breaktargets.empty()) _fs->_breaktargets.back()--;
    if (!_fs->_continuetargets.empty()) _fs->_continuetargets.back()--;
    _fs->AddInstruction(_OP_JMP, 0, 0);
    const SQInteger jmppos = _fs->GetCurrentPos();
    // The current position is the JMP, so the handler begins right after it. With PUSHTRAP at 5
    // and the JMP at 9 the distance is 4, which leads to 10.
    _fs->SetIntructionParam(trappos, 1, _fs->GetCurrentPos() - trappos);
    Expect(TK_CATCH);
    Expect('(');
    const std::string exid = ExpectIdentifier();
    Expect(')');
    const SQInteger stacksize = _fs->GetStackSize();
    const SQInteger ex_target = _fs->PushLocalVariable(exid);
    // Tells PUSHTRAP into which register the exception goes, the one just given to the catch
    // variable.
    _fs->SetIntructionParam(trappos, 0, ex_target);
    Statement();
    _fs->SetIntructionParams(jmppos, 0, _fs->GetCurrentPos() - jmppos, 0);
    CleanStack(stacksize);
}

// Values before a comma are computed and dropped, so `a, b, c` leaves just the value of c on the
// target stack. The recursion takes the rest of the list, so the loop runs at most once per call.
void SQCompiler::CommaExpr()
{
    NestingGuard guard(*this);
    for (Expression(); _token == ',';) {
        _fs->PopTarget();
        Lex();
        CommaExpr();
    }
}

void SQCompiler::Expression()
{
    NestingGuard guard(*this);
    // The nested expression gets a clean state. In `delete a[b.c]` the index b.c has to be fetched
    // although the deletion around it leaves its last field unfetched.
    SQExpState es = _exst;
    _exst._class_or_delete = false;
    _exst._deref = DEREF_NO_DEREF;
    _exst._freevar = false;
    LogicalOrExp();
    switch (_token) {
        case '=':
        case TK_NEWSLOT:
        case TK_MINUSEQ:
        case TK_PLUSEQ:
        case TK_MULEQ:
        case TK_DIVEQ:
        case TK_MODEQ: {
            const SQInteger op = _token;
            // Remembered before the right side is compiled. Object and key, or the register of a
            // local, wait on the target stack below its value.
            const SQInteger ds = _exst._deref;
            const bool freevar = _exst._freevar;
            // The left side was not a name or field, as in `1 = x` or `f() = x`.
            if (ds == DEREF_NO_DEREF) Error("can't assign expression");
            Lex();
            // Recursing for the right side makes assignments group from the right: `a = b = c`
            // assigns b first.
            Expression();
            switch (op) {
                case TK_NEWSLOT:
                    if (freevar) Error("free variables cannot be modified");
                    if (ds == DEREF_FIELD) {
                        EmitDerefOp(_OP_NEWSLOT);
                    } else {
                        Error("can't 'create' a local slot");
                    }
                    break;
                case '=':
                    if (freevar) Error("free variables cannot be modified");
                    if (ds == DEREF_FIELD) {
                        EmitDerefOp(_OP_SET);
                    } else {
                        // A local: the value moves into its register, which
                        // stays the value of the expression.
                        const SQInteger p2 = _fs->PopTarget();
                        // Popping the value uncovers the local's own register, which is read
                        // without a pop and so remains as the result.
                        const SQInteger p1 = _fs->TopTarget();
                        _fs->AddInstruction(_OP_MOVE, p1, p2);
                    }
                    break;
                default:
                    // On a free variable or constant this only changes a
                    // copy, as scripts written for the language expect.
                    EmitCompoundArith(op, ds == DEREF_FIELD);
                    break;
            }
            break;
        }
        case '?': {
            Lex();
            _fs->AddInstruction(_OP_JZ, _fs->PopTarget());
            const SQInteger jzpos = _fs->GetCurrentPos();
            // Both arms have to leave their value in the same register, so it is claimed before
            // either is compiled. Each arm's own target is then popped and moved there if it
            // differs.
            const SQInteger trg = _fs->PushTarget();
            Expression();
            const SQInteger first_exp = _fs->PopTarget();
            if (trg != first_exp) _fs->AddInstruction(_OP_MOVE, trg, first_exp);
            const SQInteger endfirstexp = _fs->GetCurrentPos();
            _fs->AddInstruction(_OP_JMP, 0, 0);
            Expect(':');
            const SQInteger jmppos = _fs->GetCurrentPos();
            Expression();
            const SQInteger second_exp = _fs->PopTarget();
            if (trg != second_exp) _fs->AddInstruction(_OP_MOVE, trg, second_exp);
            _fs->SetIntructionParam(jmppos, 1, _fs->GetCurrentPos() - jmppos);
            // The extra 1 passes the JMP at the end of the first arm. With the JZ at 3, the arm
            // ending at 5 and the JMP at 6, the distance is 3 and the second arm at 7 is reached.
            _fs->SetIntructionParam(jzpos, 1, endfirstexp - jzpos + 1);
            // Both arms meet at the next instruction, so it must not be merged into the end of the
            // second one.
            _fs->SnoozeOpt();
            break;
        }
        default:
            break;
    }
    _exst = es;
}

// Expects object, key and value on the target stack, the value on top. The result register is
// taken after the pops, so it can reuse one of theirs.
void SQCompiler::EmitDerefOp(SQOpcode op)
{
    const SQInteger val = _fs->PopTarget();
    const SQInteger key = _fs->PopTarget();
    const SQInteger src = _fs->PopTarget();
    _fs->AddInstruction(op, _fs->PushTarget(), src, key, val);
}

// For two operands in the order they were pushed, usually object and key. The one on top becomes
// the second operand, and the result replaces both.
void SQCompiler::Emit2ArgsOP(SQOpcode op, SQInteger p3)
{
    const SQInteger p2 = _fs->PopTarget();
    const SQInteger p1 = _fs->PopTarget();
    _fs->AddInstruction(op, _fs->PushTarget(), p1, p2, p3);
}

void SQCompiler::EmitCompoundArith(SQInteger tok, bool deref)
{
    SQInteger oper = 0;
    switch (tok) {
        case TK_MINUSEQ:
            oper = '-';
            break;
        case TK_PLUSEQ:
            oper = '+';
            break;
        case TK_MULEQ:
            oper = '*';
            break;
        case TK_DIVEQ:
            oper = '/';
            break;
        case TK_MODEQ:
            oper = '%';
            break;
        default:
            break;
    }
    if (deref) {
        // Object 3 and value 5 pack to (3 << 16) | 5 = 196613. The value's register therefore has
        // to fit in the lower 16 bits.
        const SQInteger val = _fs->PopTarget();
        const SQInteger key = _fs->PopTarget();
        const SQInteger src = _fs->PopTarget();
        // The object and the value register share the 32-bit operand.
        _fs->AddInstruction(_OP_COMPARITH, _fs->PushTarget(), (src << 16) | val, key, oper);
    } else {
        Emit2ArgsOP(_OP_COMPARITHL, oper);
    }
}

// The left operand is already on the target stack; this reads the operator, compiles the right one
// and combines them. Since the right one is on top, it is passed as the first source and the left
// one as the second: for a - b, op1 is b.
void SQCompiler::BinaryExp(SQOpcode op, void (SQCompiler::*operand)(), SQInteger arg3)
{
    Lex();
    (this->*operand)();
    const SQInteger op1 = _fs->PopTarget();
    const SQInteger op2 = _fs->PopTarget();
    _fs->AddInstruction(op, _fs->PushTarget(), op1, op2, arg3);
}

// The right side runs just when the left one is false. OR is given the result register and the
// left value, and its jump distance stays 0 until the end of the right side is known.
void SQCompiler::LogicalOrExp()
{
    LogicalAndExp();
    if (_token != TK_OR) return;
    NestingGuard guard(*this);
    const SQInteger first_exp = _fs->PopTarget();
    const SQInteger trg = _fs->PushTarget();
    _fs->AddInstruction(_OP_OR, trg, 0, first_exp, 0);
    const SQInteger jpos = _fs->GetCurrentPos();
    // A left side that is a local sits in its own register, so its value is copied to the result
    // register.
    if (trg != first_exp) _fs->AddInstruction(_OP_MOVE, trg, first_exp);
    Lex();
    LogicalOrExp();
    // If the right side is itself an ||, its jump lands on the next instruction. Merged into the
    // one before, the MOVE would be lost to that path.
    _fs->SnoozeOpt();
    const SQInteger second_exp = _fs->PopTarget();
    if (trg != second_exp) _fs->AddInstruction(_OP_MOVE, trg, second_exp);
    _fs->SnoozeOpt();
    _fs->SetIntructionParam(jpos, 1, _fs->GetCurrentPos() - jpos);
}

// Works as LogicalOrExp does, with AND jumping when the left side is false. It loops because `in`
// and `instanceof` share this level with &&.
void SQCompiler::LogicalAndExp()
{
    BitwiseOrExp();
    for (;;) {
        switch (_token) {
            case TK_AND: {
                NestingGuard guard(*this);
                const SQInteger first_exp = _fs->PopTarget();
                const SQInteger trg = _fs->PushTarget();
                _fs->AddInstruction(_OP_AND, trg, 0, first_exp, 0);
                const SQInteger jpos = _fs->GetCurrentPos();
                if (trg != first_exp) _fs->AddInstruction(_OP_MOVE, trg, first_exp);
                Lex();
                LogicalAndExp();
                _fs->SnoozeOpt();
                const SQInteger second_exp = _fs->PopTarget();
                if (trg != second_exp) _fs->AddInstruction(_OP_MOVE, trg, second_exp);
                _fs->SnoozeOpt();
                _fs->SetIntructionParam(jpos, 1, _fs->GetCurrentPos() - jpos);
                break;
            }
            case TK_IN:
                // For `key in table` the table is on top and becomes the first source, the key the
                // second.
                BinaryExp(_OP_EXISTS, &SQCompiler::BitwiseOrExp);
                break;
            case TK_INSTANCEOF:
                BinaryExp(_OP_INSTANCEOF, &SQCompiler::BitwiseOrExp);
                break;
            default:
                return;
        }
    }
}

void SQCompiler::BitwiseOrExp()
{
    BitwiseXorExp();
    while (_token == '|') BinaryExp(_OP_BITW, &SQCompiler::BitwiseXorExp, BW_OR);
}

void SQCompiler::BitwiseXorExp()
{
    BitwiseAndExp();
    while (_token == '^') BinaryExp(_OP_BITW, &SQCompiler::BitwiseAndExp, BW_XOR);
}

// Comparisons bind tighter than the bit operators here, so `a & b == c` means a & (b == c).
void SQCompiler::BitwiseAndExp()
{
    CompExp();
    while (_token == '&') BinaryExp(_OP_BITW, &SQCompiler::CompExp, BW_AND);
}

// Equality and ordering share one level and group from the left, so `a < b == c` means (a < b) ==
// c. The four orderings are one instruction, told apart by its last operand.
void SQCompiler::CompExp()
{
    ShiftExp();
    for (;;) {
        switch (_token) {
            case TK_EQ:
                BinaryExp(_OP_EQ, &SQCompiler::ShiftExp);
                break;
            case '>':
                BinaryExp(_OP_CMP, &SQCompiler::ShiftExp, CMP_G);
                break;
            case '<':
                BinaryExp(_OP_CMP, &SQCompiler::ShiftExp, CMP_L);
                break;
            case TK_GE:
                BinaryExp(_OP_CMP, &SQCompiler::ShiftExp, CMP_GE);
                break;
            case TK_LE:
                BinaryExp(_OP_CMP, &SQCompiler::ShiftExp, CMP_LE);
                break;
            case TK_NE:
                BinaryExp(_OP_NE, &SQCompiler::ShiftExp);
                break;
            default:
                return;
        }
    }
}

void SQCompiler::ShiftExp()
{
    PlusExp();
    for (;;) {
        switch (_token) {
            case TK_USHIFTR:
                BinaryExp(_OP_BITW, &SQCompiler::PlusExp, BW_USHIFTR);
                break;
            case TK_SHIFTL:
                BinaryExp(_OP_BITW, &SQCompiler::PlusExp, BW_SHIFTL);
                break;
            case TK_SHIFTR:
                BinaryExp(_OP_BITW, &SQCompiler::PlusExp, BW_SHIFTR);
                break;
            default:
                return;
        }
    }
}

// The loop groups from the left, so `a - b - c` is (a - b) - c. The operator's character is the
// instruction's last operand; it is passed by value before BinaryExp moves to the next token.
void SQCompiler::PlusExp()
{
    MultExp();
    while (_token == '+' || _token == '-') BinaryExp(_OP_ARITH, &SQCompiler::MultExp, _token);
}

void SQCompiler::MultExp()
{
    PrefixedExpr();
    while (_token == '*' || _token == '/' || _token == '%') {
        BinaryExp(_OP_ARITH, &SQCompiler::PrefixedOperand, _token);
    }
}

// Reads a factor and then its suffixes from left to right. A field is not fetched when its name is
// read but once NeedGet has seen the token after it. The result is the register of a local, free
// variable or constant when no suffix followed, and negative otherwise.
SQInteger SQCompiler::PrefixedExpr()
{
    NestingGuard guard(*this);
    SQInteger pos = Factor();
    for (;;) {
        switch (_token) {
            case '.': {
                pos = -1;
                Lex();
                if (_token == TK_PARENT) {
                    Lex();
                    if (!NeedGet()) Error("parent cannot be set");
                    const SQInteger src = _fs->PopTarget();
                    _fs->AddInstruction(_OP_GETPARENT, _fs->PushTarget(), src);
                    // The parent is a value, not a slot.
                    _exst._deref = DEREF_NO_DEREF;
                    _exst._freevar = false;
                    break;
                }
                _fs->AddInstruction(_OP_LOAD, _fs->PushTarget(),
                                    _fs->GetConstant(SQCompiledValue::String(ExpectIdentifier())));
                // In `a.b.c = 1` the dot after b makes NeedGet true and b is fetched, while the
                // `=` after c leaves object and key for the assignment. The state says DEREF_FIELD
                // either way.
                if (NeedGet()) Emit2ArgsOP(_OP_GET);
                _exst._deref = DEREF_FIELD;
                _exst._freevar = false;
                break;
            }
            case '[':
                // A bracket on a new line would otherwise index the value of the line before, for
                // instance when a table's next slot starts with [exp].
                if (_lex->_prevtoken == '\n')
                    Error("cannot brake deref/or comma needed after [exp]=exp slot declaration");
                Lex();
                Expression();
                Expect(']');
                pos = -1;
                if (NeedGet()) Emit2ArgsOP(_OP_GET);
                _exst._deref = DEREF_FIELD;
                _exst._freevar = false;
                break;
            case TK_MINUSMINUS:
            case TK_PLUSPLUS:
                // Needs something that can be stored to, on the same line. In `a` followed by
                // `++b` on the next line, the ++ is left for the next statement.
                if (_exst._deref != DEREF_NO_DEREF && !IsEndOfStatement()) {
                    const SQInteger diff = _token == TK_MINUSMINUS ? -1 : 1;
                    Lex();
                    if (_exst._deref == DEREF_FIELD) {
                        // PINC takes object and key from the target stack. For a local, the branch
                        // below passes its register and gets a separate one for the result.
                        Emit2ArgsOP(_OP_PINC, diff);
                    } else {
                        const SQInteger src = _fs->PopTarget();
                        _fs->AddInstruction(_OP_PINCL, _fs->PushTarget(), src, 0, diff);
                    }
                    // The result is a plain value, so it cannot be assigned to.
                    _exst._deref = DEREF_NO_DEREF;
                }
                return pos;
            case '(': {
                // A negative pos tells a field from a name held in a register, which also has
                // _deref set but carries no object.
                if (_exst._deref != DEREF_NO_DEREF && pos < 0) {
                    // A method: fetch it and pass its object as `this`.
                    const SQInteger key = _fs->PopTarget();
                    const SQInteger table = _fs->PopTarget();
                    // The function and its `this` get one register each, and the arguments are
                    // pushed after them. FunctionCallArgs pops in the reverse of this order.
                    const SQInteger closure = _fs->PushTarget();
                    const SQInteger ttarget = _fs->PushTarget();
                    _fs->AddInstruction(_OP_PREPCALL, closure, key, table, ttarget);
                } else {
                    // A plain call hands on the caller's own `this`, register 0. The function is
                    // already on the target stack below it.
                    _fs->AddInstruction(_OP_MOVE, _fs->PushTarget(), 0);
                }
                // What a call returns is a value, so `f() = 1` is refused. A following `(` then
                // takes the plain-call path.
                _exst._deref = DEREF_NO_DEREF;
                Lex();
                FunctionCallArgs();
                pos = -1;
                break;
            }
            default:
                return pos;
        }
    }
}

// Whether the field just named is read now. It is not when it is about to
// be assigned, called, incremented, or declared (class, delete).
bool SQCompiler::NeedGet()
{
    switch (_token) {
        case '=':
        case '(':
        case TK_NEWSLOT:
        case TK_PLUSEQ:
        case TK_MINUSEQ:
        case TK_MULEQ:
        case TK_DIVEQ:
        case TK_MODEQ:
            return false;
        case TK_PLUSPLUS:
        case TK_MINUSMINUS:
            // On the next line they belong to the next statement.
            if (!IsEndOfStatement()) return false;
            break;
        default:
            break;
    }
    // In `delete a.b.c` the names a and b are followed by a dot and are fetched, while c is not,
    // so that its slot can be removed.
    return !_exst._class_or_delete || _token == '.' || _token == '[';
}

// Arguments are pushed above the function and `this`, which the caller has put on the target
// stack. For f(a, b) with the function in register 5 and `this` in 6, a and b go to 7 and 8, and
// CALL gets function 5, base 6 and count 3.
void SQCompiler::FunctionCallArgs()
{
    SQInteger nargs = 1;  // this
    while (_token != ')') {
        Expression();
        MoveIfCurrentTargetIsLocal();
        nargs++;
        if (_token == ',') {
            Lex();
            // A comma promises another argument, so `f(a,)` is an error.
            if (_token == ')') Error("expression expected, found ')'");
        }
    }
    Lex();
    // Frees the arguments; the next two pops then yield the register of `this`, which is the base,
    // and that of the function.
    for (SQInteger i = 0; i < nargs - 1; i++) _fs->PopTarget();
    const SQInteger stackbase = _fs->PopTarget();
    const SQInteger closure = _fs->PopTarget();
    _fs->AddInstruction(_OP_CALL, _fs->PushTarget(), closure, stackbase, nargs);
}

// Looks a name up as a local, then a free variable, then a constant or enum, and last as a slot of
// `this`. A local therefore hides a constant of the same name.
SQInteger SQCompiler::IdentifierFactor()
{
    _exst._freevar = false;
    std::string id;
    switch (_token) {
        case TK_IDENTIFIER:
            id = _lex->_svalue;
            break;
        case TK_THIS:
            id = "this";
            break;
        default:
            id = "constructor";
            break;
    }
    // Read on before the lookup, since NeedGet and the enum case judge by the token after the
    // name.
    Lex();
    SQInteger pos = _fs->GetLocalVariable(id);
    if (pos != -1) {
        // Pushes the local's own register without a copy. Assignments write straight to it, and
        // code that needs a separate value has to move it.
        _fs->PushTarget(pos);
        _exst._deref = pos;
        return _exst._deref;
    }
    pos = _fs->GetOuterVariable(id);
    if (pos != -1) {
        _exst._deref = _fs->PushTarget();
        // The value is loaded into a temporary, so a later change would reach just this copy.
        _fs->AddInstruction(_OP_LOADFREEVAR, _exst._deref, pos);
        _exst._freevar = true;
        return _exst._deref;
    }
    SQCompiledValue constant;
    switch (_constants.Find(id, constant)) {
        case SQCompilerConstants::Lookup::Enum: {
            // An enum's name is no value by itself and has to be followed by a member.
            Expect('.');
            const std::string member = ExpectIdentifier();
            if (!_constants.FindMember(id, member, constant))
                Error("invalid constant [" + id + "." + member + "]");
            [[fallthrough]];
        }
        case SQCompilerConstants::Lookup::Value:
            // A constant reads like a value that cannot be assigned.
            _exst._deref = _fs->PushTarget();
            EmitLoadConstant(constant, _exst._deref);
            // Marked like a free variable, which makes `=` and `<-` on a constant fail in
            // Expression.
            _exst._freevar = true;
            return _exst._deref;
        case SQCompilerConstants::Lookup::Unsupported:
            // Error does not return, so control can't run on into the next case.
            Error("invalid constant [" + id + "]");
        case SQCompilerConstants::Lookup::None:
            break;
    }
    // Any other name is a slot of `this` (the machine falls back to the root table).
    _fs->PushTarget(0);
    _fs->AddInstruction(_OP_LOAD, _fs->PushTarget(), _fs->GetConstant(SQCompiledValue::String(id)));
    if (NeedGet()) Emit2ArgsOP(_OP_GET);
    _exst._deref = DEREF_FIELD;
    return _exst._deref;
}

// Compiles one operand without its suffixes and leaves its value on the target stack. For names it
// returns what IdentifierFactor found, a register or DEREF_FIELD, and otherwise -1.
SQInteger SQCompiler::Factor()
{
    NestingGuard guard(*this);
    switch (_token) {
        case TK_STRING_LITERAL:
            _fs->AddInstruction(_OP_LOAD, _fs->PushTarget(),
                                _fs->GetConstant(SQCompiledValue::String(_lex->_svalue)));
            Lex();
            break;
        case TK_VARGC:
            Lex();
            _fs->AddInstruction(_OP_VARGC, _fs->PushTarget());
            break;
        case TK_VARGV: {
            // The bracket is required: the variable arguments can be read one at a time by index
            // but not named as a whole.
            Lex();
            Expect('[');
            Expression();
            Expect(']');
            const SQInteger src = _fs->PopTarget();
            _fs->AddInstruction(_OP_GETVARGV, _fs->PushTarget(), src);
            break;
        }
        case TK_IDENTIFIER:
        case TK_CONSTRUCTOR:
        case TK_THIS:
            return IdentifierFactor();
        case TK_PARENT:
            Lex();
            _fs->AddInstruction(_OP_GETPARENT, _fs->PushTarget(), 0);
            break;
        case TK_DOUBLE_COLON:
            // `::name` is a slot of the root table: read on as `.name`.
            _fs->AddInstruction(_OP_LOADROOTTABLE, _fs->PushTarget());
            _exst._deref = DEREF_FIELD;
            // Overwrites the current token in place of reading on, so PrefixedExpr's loop finds a
            // dot, skips it and reads the name as a field of the root table.
            _token = '.';
            return -1;
        case TK_NULL:
            _fs->AddInstruction(_OP_LOADNULLS, _fs->PushTarget(), 1);
            Lex();
            break;
        case TK_INTEGER:
            // The -1 asks for a fresh register.
            EmitLoadConstInt(_lex->_nvalue, -1);
            Lex();
            break;
        case TK_FLOAT:
            EmitLoadConstFloat(_lex->_fvalue, -1);
            Lex();
            break;
        case TK_TRUE:
        case TK_FALSE:
            _fs->AddInstruction(_OP_LOADBOOL, _fs->PushTarget(), _token == TK_TRUE ? 1 : 0);
            Lex();
            break;
        case '[':
            ArrayConstructor();
            break;
        case '{':
            // Has to be the last instruction before ParseTableOrClass, which takes the current
            // position as the one whose slot count it fills in.
            _fs->AddInstruction(_OP_NEWTABLE, _fs->PushTarget());
            Lex();
            ParseTableOrClass(',');
            break;
        case TK_FUNCTION:
            FunctionExp();
            break;
        case TK_CLASS:
            Lex();
            ClassExp();
            break;
        case '-':
            UnaryOP(_OP_NEG);
            break;
        case '!':
            UnaryOP(_OP_NOT);
            break;
        case '~':
            UnaryOP(_OP_BWNOT);
            break;
        case '@':
            UnaryOP(_OP_TOSTRING);
            break;
        case TK_TYPEOF:
            UnaryOP(_OP_TYPEOF);
            break;
        case TK_RESUME:
            UnaryOP(_OP_RESUME);
            break;
        case TK_CLONE:
            UnaryOP(_OP_CLONE);
            break;
        case TK_MINUSMINUS:
        case TK_PLUSPLUS:
            PrefixIncDec(_token);
            break;
        case TK_DELETE:
            DeleteExpr();
            break;
        case TK_DELEGATE:
            DelegateExpr();
            break;
        case '(':
            Lex();
            // Expression restores the state it found, so a field or local in parentheses is not
            // remembered as something to store to: a statement `(a) = 1` ends in "can't assign
            // expression".
            CommaExpr();
            Expect(')');
            break;
        default:
            // The end of input arrives here too when an operand is missing.
            Error("expression expected");
    }
    return -1;
}

// The array stays on the target stack while each element is computed above it, appended and
// popped. Commas are optional, also after the last element.
void SQCompiler::ArrayConstructor()
{
    _fs->AddInstruction(_OP_NEWARRAY, _fs->PushTarget());
    const SQInteger apos = _fs->GetCurrentPos();
    SQInteger key = 0;
    Lex();
    while (_token != ']') {
        Expression();
        if (_token == ',') Lex();
        const SQInteger val = _fs->PopTarget();
        const SQInteger array = _fs->TopTarget();
        _fs->AddInstruction(_OP_APPENDARRAY, array, val);
        key++;
    }
    // Gives NEWARRAY the number of elements, 3 for [1, 2, 3], which is known just now.
    _fs->SetIntructionParam(apos, 1, key);
    Lex();
}

void SQCompiler::EmitLoadConstInt(SQInteger value, SQInteger target)
{
    if (target < 0) target = _fs->PushTarget();
    // LOADINT takes 31-bit values; others go through the literal table.
    if ((static_cast<SQUnsignedInteger>(value) & ~0x7FFFFFFFu) == 0) {
        _fs->AddInstruction(_OP_LOADINT, target, value);
    } else {
        // Negative values come here as well, since their top bit is set: 5 is stored in the
        // instruction, -1 in the literal table.
        _fs->AddInstruction(_OP_LOAD, target, _fs->GetNumericConstant(value));
    }
}

void SQCompiler::EmitLoadConstFloat(SQFloat value, SQInteger target)
{
    if (target < 0) target = _fs->PushTarget();
    SQInt32 bits = 0;
    // Copies the bit pattern into the operand. A cast would convert the number and turn 1.5 into
    // 1.
    std::memcpy(&bits, &value, sizeof(bits));
    _fs->AddInstruction(_OP_LOADFLOAT, target, bits);
}

// Loads into a register the caller has already claimed, so nothing is pushed here.
void SQCompiler::EmitLoadConstant(const SQCompiledValue& value, SQInteger target)
{
    switch (value.kind) {
        case SQCompiledValue::Kind::Integer:
            EmitLoadConstInt(value.integer, target);
            break;
        case SQCompiledValue::Kind::Float:
            EmitLoadConstFloat(value.real, target);
            break;
        case SQCompiledValue::Kind::String:
            _fs->AddInstruction(_OP_LOAD, target, _fs->GetConstant(value));
            break;
        case SQCompiledValue::Kind::Null:
            _fs->AddInstruction(_OP_LOADNULLS, target, 1);
            break;
    }
}

void SQCompiler::UnaryOP(SQOpcode op)
{
    Lex();
    PrefixedExpr();
    const SQInteger src = _fs->PopTarget();
    _fs->AddInstruction(op, _fs->PushTarget(), src);
}

void SQCompiler::PrefixIncDec(SQInteger token)
{
    const SQInteger diff = token == TK_MINUSMINUS ? -1 : 1;
    SQExpState es = _exst;
    Lex();
    // The slot is updated in place, so its last access is not fetched.
    _exst._deref = DEREF_NO_DEREF;
    _exst._freevar = false;
    _exst._class_or_delete = true;
    PrefixedExpr();
    if (_exst._deref == DEREF_FIELD) {
        Emit2ArgsOP(_OP_INC, diff);
    } else {
        // A name without fields: its register is stepped in place, and the result goes to a
        // register of its own or reuses the freed one.
        const SQInteger src = _fs->PopTarget();
        _fs->AddInstruction(_OP_INCL, _fs->PushTarget(), src, 0, diff);
    }
    _exst = es;
    // The result is a value, so `++a = 1` is refused.
    _exst._deref = DEREF_NO_DEREF;
}

void SQCompiler::DeleteExpr()
{
    SQExpState es = _exst;
    Lex();
    _exst._deref = DEREF_NO_DEREF;
    _exst._freevar = false;
    _exst._class_or_delete = true;
    PrefixedExpr();
    // Something like `delete f()` has no slot behind it. A register means a local, a free variable
    // or a constant, which is not a slot either.
    if (_exst._deref == DEREF_NO_DEREF) Error("can't delete an expression");
    if (_exst._deref != DEREF_FIELD) Error("cannot delete a local");
    Emit2ArgsOP(_OP_DELETE);
    _exst = es;
}

void SQCompiler::DelegateExpr()
{
    Lex();
    CommaExpr();
    Expect(':');
    CommaExpr();
    // The expression after the colon is on top, so in `delegate a : b` the table is b and the
    // delegate a.
    const SQInteger table = _fs->PopTarget();
    const SQInteger delegate = _fs->PopTarget();
    _fs->AddInstruction(_OP_DELEGATE, _fs->PushTarget(), table, delegate);
}

void SQCompiler::FunctionExp()
{
    Lex();
    Expect('(');
    CreateFunction(std::nullopt);
    _fs->AddInstruction(_OP_CLOSURE, _fs->PushTarget(), static_cast<SQInteger>(_fs->_functions.size()) - 1,
                        0);
}

// Expects `class`, and the name if there was one, to be consumed already. It leaves the class on
// the target stack, where ClassStatement stores it in a slot.
void SQCompiler::ClassExp()
{
    SQInteger base = -1;
    SQInteger attrs = -1;
    if (_token == TK_EXTENDS) {
        Lex();
        Expression();
        // Left on the target stack while the attributes are compiled, so that their code does not
        // reuse the base's register.
        base = _fs->TopTarget();
    }
    if (_token == TK_ATTR_OPEN) {
        Lex();
        _fs->AddInstruction(_OP_NEWTABLE, _fs->PushTarget());
        ParseTableOrClass(',', TK_ATTR_CLOSE);
        attrs = _fs->TopTarget();
    }
    Expect('{');
    // Popped in reverse order just before CLASS, which still reads both registers. A -1 tells it
    // that there is no base or no attribute table.
    if (attrs != -1) _fs->PopTarget();
    if (base != -1) _fs->PopTarget();
    _fs->AddInstruction(_OP_CLASS, _fs->PushTarget(), base, attrs);
    // Members are added to the class just pushed, which is the top target.
    ParseTableOrClass(';');
}

// Slots of a table constructor (separator ','), of an attribute table, or
// members of a class body (separator ';', with attributes and `static`).
void SQCompiler::ParseTableOrClass(SQInteger separator, SQInteger terminator)
{
    NestingGuard guard(*this);
    // The instruction that created the table or class, as long as the caller emitted nothing after
    // it.
    const SQInteger tpos = _fs->GetCurrentPos();
    SQInteger nkeys = 0;
    while (_token != terminator) {
        bool hasattrs = false;
        bool isstatic = false;
        if (separator == ';') {
            if (_token == TK_ATTR_OPEN) {
                // Pushed before the key and the value. NEWSLOTA has a flag but no operand for the
                // attribute table, so its place directly before the key has to stay.
                _fs->AddInstruction(_OP_NEWTABLE, _fs->PushTarget());
                Lex();
                ParseTableOrClass(',', TK_ATTR_CLOSE);
                hasattrs = true;
            }
            if (_token == TK_STATIC) {
                isstatic = true;
                Lex();
            }
        }
        switch (_token) {
            case TK_FUNCTION:
            case TK_CONSTRUCTOR: {
                const SQInteger tk = _token;
                Lex();
                // `constructor(...)` needs no `function` before it and is stored under that name.
                const std::string id = tk == TK_FUNCTION ? ExpectIdentifier() : std::string("constructor");
                Expect('(');
                // The key goes on the target stack before the function is compiled, so that key
                // and closure end up in the order the pops below expect.
                _fs->AddInstruction(_OP_LOAD, _fs->PushTarget(),
                                    _fs->GetConstant(SQCompiledValue::String(id)));
                CreateFunction(id);
                _fs->AddInstruction(_OP_CLOSURE, _fs->PushTarget(),
                                    static_cast<SQInteger>(_fs->_functions.size()) - 1, 0);
                break;
            }
            case '[':
                Lex();
                CommaExpr();
                Expect(']');
                Expect('=');
                Expression();
                break;
            default:
                _fs->AddInstruction(_OP_LOAD, _fs->PushTarget(),
                                    _fs->GetConstant(SQCompiledValue::String(ExpectIdentifier())));
                Expect('=');
                Expression();
                break;
        }
        // The separator is optional after any slot or member, the last included.
        if (_token == separator) Lex();
        nkeys++;
        const SQInteger val = _fs->PopTarget();
        const SQInteger key = _fs->PopTarget();
        if (hasattrs) _fs->PopTarget();
        const SQInteger flags =
            (hasattrs ? NEW_SLOT_ATTRIBUTES_FLAG : 0) | (isstatic ? NEW_SLOT_STATIC_FLAG : 0);
        // The table or class is uncovered again by the pops and stays on top for the next slot.
        const SQInteger table = _fs->TopTarget();
        _fs->AddInstruction(_OP_NEWSLOTA, flags, table, key, val);
    }
    // A table constructor tells the machine how many slots to expect.
    if (separator == ',') _fs->SetIntructionParam(tpos, 1, nkeys);
    // Skips the terminator, a closing brace or the end of an attribute table.
    Lex();
}

// Called with the opening parenthesis consumed. Parameters are read while _fs is still the
// enclosing function, and the body after _fs has been switched to the new one. The caller then
// emits the CLOSURE for the prototype appended last.
void SQCompiler::CreateFunction(const std::optional<std::string>& name)
{
    NestingGuard guard(*this);
    auto funcstate = std::make_unique<SQFuncState>(_fs);
    if (funcstate->_depth > SQ_MAX_FUNCTION_NESTING) Error("script too deeply nested");
    funcstate->_name = name;
    funcstate->AddParameter("this");
    funcstate->_sourcename = _sourcename;
    SQInteger defparams = 0;
    while (_token != ')') {
        if (_token == TK_VARPARAMS) {
            if (defparams > 0)
                Error("function with default parameters cannot have variable number of parameters");
            funcstate->_varparams = true;
            Lex();
            // The variable arguments have to be the last parameter.
            if (_token != ')') Error("expected ')'");
            break;
        }
        funcstate->AddParameter(ExpectIdentifier());
        if (_token == '=') {
            // Default values are computed by the enclosing function.
            Lex();
            Expression();
            // Records the register that holds the value in the enclosing function. It stays on the
            // target stack so that the next default gets another one.
            funcstate->AddDefaultParam(_fs->TopTarget());
            defparams++;
        } else if (defparams > 0) {
            // After the first default each later parameter needs one too: `function f(a, b = 1,
            // c)` stops at c.
            Error("expected '='");
        }
        if (_token == ',') {
            Lex();
        } else if (_token != ')') {
            Error("expected ')' or ','");
        }
    }
    Expect(')');
    // Releases the registers of the default values. They still hold them when the caller's CLOSURE
    // runs, as it is the next instruction emitted in the enclosing function.
    for (SQInteger n = 0; n < defparams; n++) _fs->PopTarget();
    // The optional list of free variables, as in `function (a) : (x, y)`. The names are resolved
    // through the new function's state while _fs is still the enclosing one.
    if (_token == ':') {
        Lex();
        Expect('(');
        while (_token != ')') {
            funcstate->AddOuterValue(ExpectIdentifier());
            if (_token == ',') {
                Lex();
            } else if (_token != ')') {
                Error("expected ')' or ','");
            }
        }
        Lex();
    }
    SQFuncState* currchunk = _fs;
    _fs = funcstate.get();
    try {
        // The body is any single statement, so `function f() return 1` works without braces.
        Statement();
    } catch (...) {
        // The new state is destroyed as the exception passes, so _fs must not go on pointing at
        // it.
        _fs = currchunk;
        throw;
    }
    // When a line break came before the token read ahead, the lexer is already beyond the
    // function, so the line of its last token is recorded instead.
    funcstate->AddLineInfos(_lex->_prevtoken == '\n' ? _lex->_lasttokenline : _lex->_currentline, _lineinfo,
                            true);
    // Reached when the body runs off its end without a return of its own.
    funcstate->AddInstruction(_OP_RETURN, -1);
    funcstate->SetStackSize(0);
    _fs = currchunk;
    // Goes to the end of the enclosing function's list, where the caller finds it at size - 1.
    _fs->_functions.push_back(funcstate->BuildProto());
}

}  // namespace

// Builds a compiler for this one source and runs it. Failures of compiling and of memory come back
// in result with false rather than as exceptions; the constants are shared with the caller and can
// gain entries.
bool SQCompileSource(SQLEXREADFUNC rg, SQUserPointer up, const std::string& sourcename, bool lineinfo,
                     SQCompilerConstants& constants, SQCompileResult& result)
{
    SQCompiler compiler(rg, up, sourcename, lineinfo, constants);
    return compiler.Compile(result);
}
