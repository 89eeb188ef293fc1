// Helpers for the compiler tests: a constant table kept in a map, a reader
// over a text, and the closure-stream form of a compiled function (the
// layout the machine writes), so that compiler output can be compared with
// reference streams byte for byte.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sqcompiler.h"

namespace compiler_test {

// Supplies what a compiler test needs around SQCompileSource: a constant table in memory, a byte
// source over a string, and two ways to look at the result. compileText feeds the text through
// TextReader::Read and hands the constant table to the compiler. The function tree that comes back
// is then turned into readable lines by listing, or into bytes by StreamWriter, which walks it
// recursively. SetConstant and SetEnum each drop the name from the other map, so a name set
// through them is either a constant or an enum, not both.
class MapConstants : public SQCompilerConstants {
public:
    Lookup Find(const std::string& name, SQCompiledValue& value) override
    {
        // Enums are looked at first, and value is left as it was for them; their members come from
        // FindMember.
        if (auto it = enums.find(name); it != enums.end()) return Lookup::Enum;
        auto it = values.find(name);
        if (it == values.end()) return Lookup::None;
        value = it->second;
        return Lookup::Value;
    }
    bool FindMember(const std::string& name, const std::string& member, SQCompiledValue& value) override
    {
        auto it = enums.find(name);
        if (it == enums.end()) return false;
        // There is no early exit, so with a repeated member name the last entry wins: {a = 1, a =
        // 2} gives 2 for a.
        for (const auto& [key, v] : it->second) {
            if (key == member) value = v;
        }
        for (const auto& [key, v] : it->second) {
            if (key == member) return true;
        }
        return false;
    }
    void SetConstant(const std::string& name, const SQCompiledValue& value) override
    {
        // Without this, Find would go on reporting the old enum, since it looks in enums first.
        enums.erase(name);
        values[name] = value;
    }
    void SetEnum(const std::string& name,
                 const std::vector<std::pair<std::string, SQCompiledValue>>& members) override
    {
        values.erase(name);
        enums[name] = members;
    }

    std::map<std::string, SQCompiledValue> values;
    std::map<std::string, std::vector<std::pair<std::string, SQCompiledValue>>> enums;
};

// The text is borrowed, so the string must outlive the reader.
struct TextReader {
    const std::string* text;
    size_t pos = 0;
    static SQInteger Read(SQUserPointer up)
    {
        auto* r = static_cast<TextReader*>(up);
        // A 0 tells the caller that the text has ended, and further calls keep giving 0.
        if (r->pos >= r->text->size()) return 0;
        // The cast keeps bytes above 127 positive: 0xE9 is read as 233, not as -23.
        return static_cast<unsigned char>((*r->text)[r->pos++]);
    }
};

// One instruction as "NAME arg0 arg1 arg2 arg3".
inline std::string instructionText(const SQInstruction& i)
{
    // Indexed by opcode number, so the order must follow the opcodes: LINE is 0, LOAD is 1. A name
    // put in the wrong place shifts the ones after it.
    static const char* const names[] = {
        "LINE",          "LOAD",      "LOADINT",  "LOADFLOAT",   "DLOAD",       "TAILCALL",  "CALL",
        "PREPCALL",      "PREPCALLK", "GETK",     "MOVE",        "NEWSLOT",     "DELETE",    "SET",
        "GET",           "EQ",        "NE",       "ARITH",       "BITW",        "RETURN",    "LOADNULLS",
        "LOADROOTTABLE", "LOADBOOL",  "DMOVE",    "JMP",         "JNZ",         "JZ",        "LOADFREEVAR",
        "VARGC",         "GETVARGV",  "NEWTABLE", "NEWARRAY",    "APPENDARRAY", "GETPARENT", "COMPARITH",
        "COMPARITHL",    "INC",       "INCL",     "PINC",        "PINCL",       "CMP",       "EXISTS",
        "INSTANCEOF",    "AND",       "OR",       "NEG",         "NOT",         "BWNOT",     "CLOSURE",
        "YIELD",         "RESUME",    "FOREACH",  "POSTFOREACH", "DELEGATE",    "CLONE",     "TYPEOF",
        "PUSHTRAP",      "POPTRAP",   "THROW",    "CLASS",       "NEWSLOTA",    "TOSTRING"};
    // An opcode past the end of the table is shown as "?" instead of being read out of bounds.
    std::string name = i.op < sizeof(names) / sizeof(names[0]) ? names[i.op] : "?";
    return name + " " + std::to_string(i._arg0) + " " + std::to_string(i._arg1) + " " +
           std::to_string(i._arg2) + " " + std::to_string(i._arg3);
}

inline std::vector<std::string> listing(const SQCompiledFunction& f)
{
    std::vector<std::string> out;
    for (const SQInstruction& i : f.instructions) out.push_back(instructionText(i));
    return out;
}

inline bool compileText(const std::string& text, const std::string& source, SQCompileResult& result,
                        SQCompilerConstants& constants, bool lineinfo = false)
{
    // The reader lives on this stack frame, which is enough because it is used only while
    // SQCompileSource runs.
    TextReader reader{&text};
    return SQCompileSource(&TextReader::Read, &reader, source, lineinfo, constants, result);
}

class StreamWriter {
public:
    std::vector<uint8_t> bytes;

    void u32(uint32_t v)
    {
        // Lowest byte first, whatever the host's byte order: 0x05000002 becomes 02 00 00 05.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // Takes exactly four characters and leaves out the terminator, so t must have at least four.
    void tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); }
    // Type word, length, then the bytes without a terminator: "ab" gives 10 00 00 08, 02 00 00 00,
    // 61 62.
    void string(const std::string& s)
    {
        u32(0x08000010);
        u32(static_cast<uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    void value(const SQCompiledValue& v)
    {
        switch (v.kind) {
            case SQCompiledValue::Kind::Null:
                u32(0x01000001);
                break;
            case SQCompiledValue::Kind::Integer:
                u32(0x05000002);
                u32(static_cast<uint32_t>(v.integer));
                break;
            case SQCompiledValue::Kind::Float: {
                u32(0x05000004);
                uint32_t bits;
                // Copies the bit pattern, where a cast would convert the number: 1.0 is written as
                // 0x3F800000, not as 1.
                std::memcpy(&bits, &v.real, 4);
                u32(bits);
                break;
            }
            case SQCompiledValue::Kind::String:
                string(v.text);
                break;
        }
    }
    // Calls itself for nested functions. The order of the sections is the format, so moving one
    // makes the bytes differ from the reference.
    void function(const SQCompiledFunction& f)
    {
        tag("TRAP");
        string(f.sourcename);
        if (f.name) {
            string(*f.name);
        } else {
            u32(0x01000001);
        }
        tag("TRAP");
        // The eight counts come before the contents, in an order that differs from the order of
        // the sections: instructions are counted before functions, but parameters come after
        // literals in both.
        for (size_t n :
             {f.literals.size(), f.parameters.size(), f.outervalues.size(), f.localvarinfos.size(),
              f.lineinfos.size(), f.defaultparams.size(), f.instructions.size(), f.functions.size()}) {
            u32(static_cast<uint32_t>(n));
        }
        tag("TRAP");
        for (const auto& l : f.literals) value(l);
        tag("TRAP");
        for (const auto& p : f.parameters) string(p);
        tag("TRAP");
        for (const auto& o : f.outervalues) {
            u32(static_cast<uint32_t>(o.type));
            // Type 1 refers to the outer value by name, so the name is written twice; other types
            // give src as an integer value first.
            if (o.type == 1) {
                string(o.name);
            } else {
                value(SQCompiledValue::Integer(o.src));
            }
            string(o.name);
        }
        tag("TRAP");
        for (const auto& l : f.localvarinfos) {
            string(l.name);
            u32(l.pos);
            u32(l.start_op);
            u32(l.end_op);
        }
        tag("TRAP");
        for (const auto& l : f.lineinfos) {
            u32(static_cast<uint32_t>(l.line));
            u32(static_cast<uint32_t>(l.op));
        }
        tag("TRAP");
        for (SQInteger d : f.defaultparams) u32(static_cast<uint32_t>(d));
        tag("TRAP");
        for (const SQInstruction& i : f.instructions) {
            // Eight bytes an instruction, with the wide _arg1 in front: op 1 with arguments 2, 5,
            // 0, 0 gives 05 00 00 00 01 02 00 00.
            u32(static_cast<uint32_t>(i._arg1));
            bytes.push_back(i.op);
            bytes.push_back(i._arg0);
            bytes.push_back(i._arg2);
            bytes.push_back(i._arg3);
        }
        tag("TRAP");
        // Each child is written whole, its own stack size and flags included, before its parent's
        // stack size.
        for (const auto& child : f.functions) function(*child);
        u32(static_cast<uint32_t>(f.stacksize));
        bytes.push_back(f.bgenerator ? 1 : 0);
        bytes.push_back(f.varparams ? 1 : 0);
    }
    // The whole stream as the machine writes it, with its FA FA tag.
    static std::vector<uint8_t> closureStream(const SQCompiledFunction& main)
    {
        StreamWriter w;
        w.bytes = {0xFA, 0xFA};
        w.tag("RIQS");
        w.u32(1);
        w.function(main);
        w.tag("LIAT");
        return w.bytes;
    }
};

}  // namespace compiler_test
