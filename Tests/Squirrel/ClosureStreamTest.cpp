// Closure streams from outside: well-formed ones load and run; malformed ones
// (damaged tags, short data, forged counts, bytecode whose operands point
// outside the function) are refused with an error before any code runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "TestPaths.h"

namespace {

using script_test::Machine;
using Bytes = std::vector<unsigned char>;

// Builds closure streams byte by byte and checks which of them the script machine accepts. A Proto
// describes a function, Writer turns it into the stream layout without checking anything, and
// Machine loads the result. The malformed cases start from one small working function and break a
// single thing, so the error can be traced to that change. The last tests use a stored stream, cut
// at each length, and one written by the machine itself. The opcode values must match those of the
// machine.
enum Op : uint8_t {
    LOAD = 0x01,
    LOADINT = 0x02,
    CALL = 0x06,
    JMP = 0x18,
    LOADFREEVAR = 0x1B,
    RETURN = 0x13,
    CLOSURE = 0x30,
    FOREACH = 0x33,
    NEWSLOTA = 0x3C,
    TOSTRING = 0x3D
};

// The fields are in reading order, not in stream order: the writer puts a1 first as a 32-bit word
// and then the four single bytes, 8 bytes in all.
struct Instr {
    uint8_t op;
    uint8_t a0;
    int32_t a1;
    uint8_t a2;
    uint8_t a3;
};

// The type word decides what follows it: text for a string, number for an integer, and nothing for
// other types, whatever the two fields hold.
struct Value {
    uint32_t type;  // 0x08000010 string, 0x05000002 integer, 0x01000001 null, others as given
    std::string text;
    int32_t number = 0;
};

Value str(const std::string& s)
{
    return {0x08000010, s, 0};
}
Value integer(int32_t n)
{
    return {0x05000002, "", n};
}

// The defaults already form a complete function, so a test sets only what it is about.
struct Proto {
    Value source = str("forged.nut");
    Value name = str("main");
    std::vector<Value> literals;
    std::vector<Value> parameters{str("this")};
    struct Outer {
        uint32_t kind;
        Value src;
        Value name;
    };
    std::vector<Outer> outers;
    std::vector<Instr> code{{RETURN, 0xFF, 0, 0, 0}};
    std::vector<int32_t> defaults;
    std::vector<Proto> nested;
    // Two registers, 0 and 1, so register 2 is the first one out of range.
    int32_t stacksize = 2;
    uint8_t generator = 0;
    uint8_t varargs = 0;
    // Counts written instead of the real ones when set (forged headers).
    int64_t forcedLiteralCount = -1;
};

class Writer {
public:
    Bytes bytes;
    void u8(uint8_t b) { bytes.push_back(b); }
    void u32(uint32_t x)
    {
        // Lowest byte first, on any host.
        for (int i = 0; i < 4; i++) u8((uint8_t)(x >> (8 * i)));
    }
    void tag(const char* four)
    {
        // The tags are spelled backwards because the reader takes the four bytes as one word:
        // "TRAP" stands for PART and "RIQS" for SQIR.
        for (int i = 0; i < 4; i++) u8((uint8_t)four[i]);
    }
    void value(const Value& v)
    {
        u32(v.type);
        if (v.type == 0x08000010) {
            // The length goes before the characters, and no terminating zero is written.
            u32((uint32_t)v.text.size());
            for (char c : v.text) u8((uint8_t)c);
        } else if (v.type == 0x05000002) {
            u32((uint32_t)v.number);
        }
    }
    void proto(const Proto& p)
    {
        tag("TRAP");
        value(p.source);
        value(p.name);
        tag("TRAP");
        // A forged count changes only this header; the literals written below stay the real ones,
        // so the reader is told to expect more than there is.
        u32(p.forcedLiteralCount >= 0 ? (uint32_t)p.forcedLiteralCount : (uint32_t)p.literals.size());
        u32((uint32_t)p.parameters.size());
        u32((uint32_t)p.outers.size());
        u32(0);  // local variable records
        u32(0);  // line records
        u32((uint32_t)p.defaults.size());
        u32((uint32_t)p.code.size());
        u32((uint32_t)p.nested.size());
        tag("TRAP");
        for (auto& l : p.literals) value(l);
        tag("TRAP");
        for (auto& l : p.parameters) value(l);
        tag("TRAP");
        for (auto& o : p.outers) {
            u32(o.kind);
            value(o.src);
            value(o.name);
        }
        // Three tags in a row, as the sections for local variables and lines between them are
        // empty. This agrees with the two zero counts in the header.
        tag("TRAP");
        tag("TRAP");
        tag("TRAP");
        for (int32_t d : p.defaults) u32((uint32_t)d);
        tag("TRAP");
        for (auto& i : p.code) {
            u32((uint32_t)i.a1);
            u8(i.op);
            u8(i.a0);
            u8(i.a2);
            u8(i.a3);
        }
        tag("TRAP");
        // A nested function is a full record with its own tags and counts, but without the
        // stream's head and tail.
        for (auto& n : p.nested) proto(n);
        u32((uint32_t)p.stacksize);
        u8(p.generator);
        u8(p.varargs);
    }
    static Bytes stream(const Proto& p, uint32_t charsize = 1)
    {
        Writer w;
        w.u8(0xFA);
        w.u8(0xFA);
        w.tag("RIQS");
        w.u32(charsize);
        w.proto(p);
        w.tag("LIAT");
        return w.bytes;
    }
};

Proto returning42()
{
    Proto p;
    // Loads 42 into register 1, the highest one that the stack size of 2 allows, and returns it.
    p.code = {{LOADINT, 1, 42, 0, 0}, {RETURN, 1, 1, 0, 0}};
    return p;
}

TEST(ClosureStreamTest, ForgedWellFormedStreamLoadsAndRuns)
{
    Machine m;
    ASSERT_TRUE(m.load(Writer::stream(returning42()))) << m.lastError();
    ASSERT_TRUE(m.callTop(true));
    SQInteger result = 0;
    sq_getinteger(m.v, -1, &result);
    EXPECT_EQ(result, 42);
}

struct MalformedCase {
    const char* what;
    Bytes stream;
    const char* error;  // a part of the expected message
};

std::vector<MalformedCase> malformedCases()
{
    std::vector<MalformedCase> cases;
    auto add = [&](const char* what, const Proto& p, const char* error) {
        cases.push_back({what, Writer::stream(p), error});
    };
    cases.push_back({"empty input", Bytes{}, "io error"});
    cases.push_back({"wrong stream tag", Bytes{0xFB, 0xFA, 'R', 'I', 'Q', 'S'}, "invalid stream"});
    {
        Bytes b = Writer::stream(returning42());
        // Bytes 0 and 1 are the stream mark, so index 2 is the first letter of the head tag.
        b[2] = 'X';
        cases.push_back({"wrong head tag", b, "invalid or corrupted closure stream"});
    }
    {
        Bytes b = Writer::stream(returning42());
        b[b.size() - 1] = 'X';
        cases.push_back({"wrong tail tag", b, "invalid or corrupted closure stream"});
    }
    cases.push_back({"other character size", Writer::stream(returning42(), 2), "character size"});
    Proto p = returning42();
    // One past 0x3D, the highest opcode listed above.
    p.code[0].op = 0x3E;
    add("unknown opcode", p, "invalid instruction");
    p = returning42();
    p.code[0].a0 = 2;
    add("target register beyond the stack size", p, "register out of range");
    p = returning42();
    p.code[0] = {LOAD, 1, 0, 0, 0};
    add("literal that does not exist", p, "literal out of range");
    p = returning42();
    // With one literal present, the index -1 is refused for being negative and not because the
    // list is empty.
    p.literals = {str("x")};
    p.code[0] = {LOAD, 1, -1, 0, 0};
    add("negative literal index", p, "literal out of range");
    p = returning42();
    p.code[0] = {JMP, 0, 100, 0, 0};
    add("jump past the end", p, "jump out of range");
    p = returning42();
    p.code[0] = {JMP, 0, -5, 0, 0};
    add("jump before the start", p, "jump out of range");
    p = returning42();
    // The loop uses several registers in a row from a2 = 1 on, and only register 1 itself exists.
    p.code[0] = {FOREACH, 0, 0, 1, 0};
    add("foreach registers beyond the stack size", p, "register out of range");
    p = returning42();
    // Five arguments from register 1 on would reach register 5.
    p.code[0] = {CALL, 0, 0, 1, 5};
    add("call arguments beyond the stack size", p, "register out of range");
    p = returning42();
    p.code[0] = {CLOSURE, 1, 0, 0, 0};
    add("closure of a missing nested function", p, "function out of range");
    p = returning42();
    p.code[0] = {LOADFREEVAR, 1, 0, 0, 0};
    add("outer value that does not exist", p, "outer value out of range");
    p = returning42();
    // The attributes lie in the register just before the key. The key is in register 0 here, which
    // puts them at -1.
    p.code[0] = {NEWSLOTA, 1, 0, 0, 1};
    add("member attributes below register 0", p, "register out of range");
    p = returning42();
    // Without the RETURN, execution would go on past the last instruction.
    p.code.pop_back();
    add("code that runs off its end", p, "does not end");
    p = returning42();
    p.code.clear();
    add("no instructions", p, "empty function");
    p = returning42();
    p.stacksize = 0;
    add("stack size 0", p, "stack size");
    p = returning42();
    p.stacksize = 0x7FFFFFFF;
    add("huge stack size", p, "stack size");
    p = returning42();
    p.parameters.clear();
    add("no this parameter", p, "parameter count");
    p = returning42();
    p.parameters = {integer(3)};
    add("parameter name that is not a string", p, "parameter name");
    p = returning42();
    p.literals = {Value{0x0A000020, "", 0}};
    add("literal of a type streams cannot hold", p, "cannot serialize a table");
    p = returning42();
    p.literals = {Value{0xFFFFFFFF, "", 0}};
    add("literal whose type word is no type", p, "cannot serialize a unknown type");
    p = returning42();
    // The reader accepts this count and starts on the literals, but there are none: it takes the
    // next tag for a type word and fails there. The larger count in the next case is refused as a
    // count.
    p.forcedLiteralCount = 0x00FFFFFF;
    add("literal count beyond the data", p, "serialize");
    p = returning42();
    p.forcedLiteralCount = 0x7FFFFFFF;
    add("literal count beyond any limit", p, "invalid or corrupted");
    p = returning42();
    p.literals = {str("abc")};
    {
        Bytes b = Writer::stream(p);
        // The literal's length field follows its type word; claim 2 GB.
        const unsigned char needle[] = {0x10, 0x00, 0x00, 0x08, 0x03, 0x00, 0x00, 0x00, 'a'};
        // The place depends on the lengths of everything before it, so the literal is found by its
        // type word, its length of 3 and its first letter.
        auto it = std::search(b.begin(), b.end(), std::begin(needle), std::end(needle));
        EXPECT_NE(it, b.end());
        if (it != b.end()) {
            // Bytes 4 to 7 hold the length, lowest first: 03 00 00 00 becomes F0 00 00 7F, or
            // 0x7F0000F0.
            it[4] = 0xF0;
            it[7] = 0x7F;
        }
        cases.push_back({"string length beyond the data", b, "io error"});
    }
    {
        Proto inner = returning42();
        inner.outers = {{7, integer(0), str("x")}};
        p = returning42();
        p.nested = {inner};
        add("outer value of an unknown kind", p, "invalid or corrupted");
    }
    {
        Proto inner = returning42();
        // The outer value asks for register 9 of the enclosing function, which has only 0 and 1.
        inner.outers = {{0, integer(9), str("x")}};
        p = returning42();
        p.nested = {inner};
        add("outer value from a register the parent does not have", p, "invalid outer value");
    }
    {
        Proto deep = returning42();
        // Wraps from the inside out, giving 301 functions one inside the other, each of them valid
        // by itself.
        for (int i = 0; i < 300; i++) {
            Proto outer = returning42();
            outer.nested = {deep};
            deep = outer;
        }
        add("functions nested too deeply", deep, "invalid or corrupted");
    }
    return cases;
}

TEST(ClosureStreamTest, MalformedStreamsAreRefusedWithAnError)
{
    for (const auto& c : malformedCases()) {
        SCOPED_TRACE(c.what);
        // A new machine for each case, so that an error left by an earlier one can't satisfy the
        // check.
        Machine m;
        SQInteger top = sq_gettop(m.v);
        EXPECT_FALSE(m.load(c.stream));
        EXPECT_NE(m.lastError().find(c.error), std::string::npos) << m.lastError();
        // A refused stream must leave nothing on the stack, or callers would find their values
        // shifted.
        EXPECT_EQ(sq_gettop(m.v), top);
    }
}

// Every cut-off prefix of a real stream fails cleanly.
TEST(ClosureStreamTest, EveryTruncationOfAStreamIsRefused)
{
    auto stream =
        script_test::readBytes(TestPaths::dataDir() / "squirrel-vectors" / "class_inheritance.cnut");
    ASSERT_FALSE(stream.empty());
    // The same machine takes all the failed loads and then the full stream, which shows that
    // failures leave it usable.
    Machine m;
    // Starts with the empty prefix and stops one byte short of the whole stream.
    for (size_t n = 0; n < stream.size(); n++) {
        Bytes cut(stream.begin(), stream.begin() + (long)n);
        ASSERT_FALSE(m.load(cut)) << "prefix of " << n << " bytes";
    }
    EXPECT_TRUE(m.load(stream)) << m.lastError();
}

TEST(ClosureStreamTest, OnlyScriptClosuresCanBeWritten)
{
    Machine m;
    sq_pushinteger(m.v, 3);
    Bytes out;
    EXPECT_TRUE(SQ_FAILED(sq_writeclosure(m.v, script_test::writeToVector, &out)));
    ASSERT_TRUE(m.compile("return { a = 1 }"));
    // The call leaves the returned table on top of the stack, so the second attempt is made on a
    // table and not on the compiled closure.
    ASSERT_TRUE(m.callTop(true));
    EXPECT_TRUE(SQ_FAILED(sq_writeclosure(m.v, script_test::writeToVector, &out)));
}

// A function whose literal is a table cannot be streamed; compile-time
// values are strings and numbers only, so write a closure and reread it.
TEST(ClosureStreamTest, WrittenStreamLoadsAndRunsAgain)
{
    Machine m;
    ASSERT_TRUE(m.compile(
        "local s = 0; foreach (i, v in [1, 2, 3]) s += v * 1.5; print(\"sum \" + s + \" \" + 0xFFFFFFFF)"));
    Bytes out;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_writeclosure(m.v, script_test::writeToVector, &out)));
    // Writing leaves the closure on the stack. It is removed so that the call below can only run
    // the one read back.
    sq_pop(m.v, 1);
    ASSERT_TRUE(m.load(out)) << m.lastError();
    m.callTop();
    // 1.5 + 3 + 4.5 = 9, printed without a decimal part; 0xFFFFFFFF comes out as -1 because
    // integers are 32 bits wide and signed.
    EXPECT_EQ(m.output(), "sum 9 -1");
}

}  // namespace
