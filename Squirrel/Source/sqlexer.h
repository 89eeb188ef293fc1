// The tokenizer of the script language. It reads the source one byte at a
// time through a read function and hands tokens to the compiler. Besides
// the usual tokens it accepts UTF-8 in identifiers and literals, "$" verbatim
// strings, and '@' as a token of its own.
#pragma once

#include <string>

#include "squirrel.h"

// Token numbers (characters stand for themselves below 256).
enum SQTokenType {
    TK_IDENTIFIER = 258,
    TK_STRING_LITERAL = 259,
    TK_INTEGER = 260,
    TK_FLOAT = 261,
    TK_DELEGATE = 262,
    TK_DELETE = 263,
    TK_EQ = 264,
    TK_NE = 265,
    TK_LE = 266,
    TK_GE = 267,
    TK_SWITCH = 268,
    TK_ARROW = 269,
    TK_AND = 270,
    TK_OR = 271,
    TK_IF = 272,
    TK_ELSE = 273,
    TK_WHILE = 274,
    TK_BREAK = 275,
    TK_FOR = 276,
    TK_DO = 277,
    TK_NULL = 278,
    TK_FOREACH = 279,
    TK_IN = 280,
    TK_NEWSLOT = 281,
    TK_MODULO = 282,
    TK_LOCAL = 283,
    TK_CLONE = 284,
    TK_FUNCTION = 285,
    TK_RETURN = 286,
    TK_TYPEOF = 287,
    TK_UMINUS = 288,
    TK_PLUSEQ = 289,
    TK_MINUSEQ = 290,
    TK_CONTINUE = 291,
    TK_YIELD = 292,
    TK_TRY = 293,
    TK_CATCH = 294,
    TK_THROW = 295,
    TK_SHIFTL = 296,
    TK_SHIFTR = 297,
    TK_RESUME = 298,
    TK_DOUBLE_COLON = 299,
    TK_CASE = 300,
    TK_DEFAULT = 301,
    TK_THIS = 302,
    TK_PLUSPLUS = 303,
    TK_MINUSMINUS = 304,
    TK_PARENT = 305,
    TK_USHIFTR = 306,
    TK_CLASS = 307,
    TK_EXTENDS = 308,
    TK_CONSTRUCTOR = 310,
    TK_INSTANCEOF = 311,
    TK_VARPARAMS = 312,
    TK_VARGC = 313,
    TK_VARGV = 314,
    TK_TRUE = 315,
    TK_FALSE = 316,
    TK_MULEQ = 317,
    TK_DIVEQ = 318,
    TK_MODEQ = 319,
    TK_ATTR_OPEN = 320,
    TK_ATTR_CLOSE = 321,
    TK_STATIC = 322,
    TK_ENUM = 323,
    TK_CONST = 324,
};

// A compile error: the message; the position is the lexer's at the time.
struct SQCompileError {
    std::string message;
};

class SQLexer {
public:
    SQLexer(SQLEXREADFUNC rg, SQUserPointer up);

    // Reads the next token; 0 at the end of the input. Throws SQCompileError.
    SQInteger Lex();
    // The keyword text of a token, or nullptr when it is not a keyword.
    static const char* Tok2Str(SQInteger tok);
    [[noreturn]] void Error(const std::string& message) const;

    // Value of the last identifier, string literal or keyword (may hold NULs).
    std::string _svalue;
    SQInteger _nvalue = 0;
    SQFloat _fvalue = 0;
    SQInteger _currentline = 1;
    SQInteger _currentcolumn = 0;
    SQInteger _lasttokenline = 1;
    SQInteger _prevtoken = -1;

private:
    static constexpr int kEndOfInput = -1;

    void Next();
    int Cur() const { return _currdata; }
    SQInteger ReturnToken(SQInteger t);
    void LexBlockComment();
    void LexLineComment();
    SQInteger ReadID();
    SQInteger ReadString(int delimiter, bool verbatim);
    SQInteger ReadNumber();
    void AppendMultiByte(const char* invalidMessage);

    SQLEXREADFUNC _readf;
    SQUserPointer _up;
    int _currdata = kEndOfInput;
    SQInteger _curtoken = -1;
};
