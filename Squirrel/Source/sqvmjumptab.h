// The interpreter loop's table of handler addresses, in opcode order (one
// entry per opcode up to _OP_LAST, then the invalid-instruction handler for
// every other byte, so the fetch needs no range check). Included inside
// SQVM::Execute, where the labels live; a constant table, so no start-up race
// between threads.
#define SQ_INVALID2 &&L_invalid, &&L_invalid
#define SQ_INVALID16 \
    SQ_INVALID2, SQ_INVALID2, SQ_INVALID2, SQ_INVALID2, SQ_INVALID2, SQ_INVALID2, SQ_INVALID2, SQ_INVALID2
static void* const s_dispatch[] = {
    &&L_OP_LINE,        &&L_OP_LOAD,          &&L_OP_LOADINT,    &&L_OP_LOADFLOAT,
    &&L_OP_DLOAD,       &&L_OP_TAILCALL,      &&L_OP_CALL,       &&L_OP_PREPCALL,
    &&L_OP_PREPCALLK,   &&L_OP_GETK,          &&L_OP_MOVE,       &&L_OP_NEWSLOT,
    &&L_OP_DELETE,      &&L_OP_SET,           &&L_OP_GET,        &&L_OP_EQ,
    &&L_OP_NE,          &&L_OP_ARITH,         &&L_OP_BITW,       &&L_OP_RETURN,
    &&L_OP_LOADNULLS,   &&L_OP_LOADROOTTABLE, &&L_OP_LOADBOOL,   &&L_OP_DMOVE,
    &&L_OP_JMP,         &&L_OP_JNZ,           &&L_OP_JZ,         &&L_OP_LOADFREEVAR,
    &&L_OP_VARGC,       &&L_OP_GETVARGV,      &&L_OP_NEWTABLE,   &&L_OP_NEWARRAY,
    &&L_OP_APPENDARRAY, &&L_OP_GETPARENT,     &&L_OP_COMPARITH,  &&L_OP_COMPARITHL,
    &&L_OP_INC,         &&L_OP_INCL,          &&L_OP_PINC,       &&L_OP_PINCL,
    &&L_OP_CMP,         &&L_OP_EXISTS,        &&L_OP_INSTANCEOF, &&L_OP_AND,
    &&L_OP_OR,          &&L_OP_NEG,           &&L_OP_NOT,        &&L_OP_BWNOT,
    &&L_OP_CLOSURE,     &&L_OP_YIELD,         &&L_OP_RESUME,     &&L_OP_FOREACH,
    &&L_OP_POSTFOREACH, &&L_OP_DELEGATE,      &&L_OP_CLONE,      &&L_OP_TYPEOF,
    &&L_OP_PUSHTRAP,    &&L_OP_POPTRAP,       &&L_OP_THROW,      &&L_OP_CLASS,
    &&L_OP_NEWSLOTA,    &&L_OP_TOSTRING,      SQ_INVALID2,       SQ_INVALID16,
    SQ_INVALID16,       SQ_INVALID16,         SQ_INVALID16,      SQ_INVALID16,
    SQ_INVALID16,       SQ_INVALID16,         SQ_INVALID16,      SQ_INVALID16,
    SQ_INVALID16,       SQ_INVALID16,         SQ_INVALID16};
#undef SQ_INVALID16
#undef SQ_INVALID2
static_assert(_OP_LAST == 61, "the opcode list and the table above change together");
static_assert(sizeof(s_dispatch) / sizeof(s_dispatch[0]) == 256, "one handler per opcode byte");
