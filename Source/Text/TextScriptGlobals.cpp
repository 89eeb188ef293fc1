#include "Text/TextScriptGlobals.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "App/TextConversion.h"
#include "Script/ScriptBinding.h"
#include "Script/ScriptCall.h"
#include "Script/SquirrelObject.h"
#include "Text/CTextTokenizer.h"
#include "Text/LineBreakTables.h"

namespace Vaskel {

using Squirrel::CreateArray;
using Squirrel::CreateTable;
using Squirrel::RegisterGlobals;
using Squirrel::SquirrelObject;
using Squirrel::SScriptGlobal;

namespace {

// A text as the markup functions measure it: its UTF-16 units without line
// feeds, carriage returns and tabs. An undecodable byte ends the text.
std::u16string measuredUnits(const std::string& text)
{
    std::u16string units;
    convertToWide(kCodePageUtf8, text, units);
    std::erase_if(units, [](char16_t unit) { return unit == u'\n' || unit == u'\r' || unit == u'\t'; });
    return units;
}

int measuredLength(const std::string& text)
{
    return static_cast<int>(measuredUnits(text).size());
}

// The reading of a RUBY tag: its first TEXT attribute; null for any other token.
const std::string* findTextAttribute(const STextToken& token)
{
    if (token.name != "RUBY") return nullptr;
    for (const auto& [name, value] : token.attributes) {
        if (name == "TEXT") return &value;
    }
    return nullptr;
}

// Runs visit(reading or null, token) over every token of the markup in order;
// false when the markup does not tokenize.
template <class Visit>
bool visitTokens(const char* markup, int dropEscapeMarks, Visit&& visit)
{
    CTextTokenizer tokenizer;
    if (!tokenizer.tokenize(markup, dropEscapeMarks)) return false;
    for (const std::vector<STextToken>& line : tokenizer.lines) {
        for (const STextToken& token : line) visit(findTextAttribute(token), token);
    }
    return true;
}

// {"text": units of every token's text, "ruby": units of every reading}, or null.
SquirrelObject CountTextLength(const char* markup)
{
    int text = 0;
    int ruby = 0;
    const bool tokenized = visitTokens(markup, 1, [&](const std::string* reading, const STextToken& token) {
        if (reading) ruby += measuredLength(*reading);
        if (!token.text.empty()) text += measuredLength(token.text);
    });
    if (!tokenized) return SquirrelObject();
    SquirrelObject result = CreateTable();
    result.SetValue("text", text);
    result.SetValue("ruby", ruby);
    return result;
}

// The same measure as CountTextLength, as arrays of the UTF-16 units themselves.
SquirrelObject ConvertToUTF16(const char* markup)
{
    SquirrelObject text = CreateArray(0);
    SquirrelObject ruby = CreateArray(0);
    auto appendUnits = [](SquirrelObject& array, const std::string& part) {
        for (char16_t unit : measuredUnits(part)) array.ArrayAppendInt(unit);
    };
    const bool tokenized = visitTokens(markup, 1, [&](const std::string* reading, const STextToken& token) {
        if (reading) appendUnits(ruby, *reading);
        if (!token.text.empty()) appendUnits(text, token.text);
    });
    if (!tokenized) return SquirrelObject();
    SquirrelObject result = CreateTable();
    result.SetValue("text", text);
    result.SetValue("ruby", ruby);
    return result;
}

// One table of TokenizeText: plain text with its measured length, or a tag
// with its name, own value and attributes (a later attribute of the same
// name wins).
SquirrelObject tokenTable(const STextToken& token)
{
    SquirrelObject table = CreateTable();
    if (token.name.empty()) {
        table.SetValue("text", token.text.c_str());
        table.SetValue("len", measuredLength(token.text));
        return table;
    }
    SquirrelObject param = CreateTable();
    for (const auto& [name, value] : token.attributes) param.SetValue(name.c_str(), value.c_str());
    SquirrelObject tag = CreateTable();
    tag.SetValue("name", token.name.c_str());
    tag.SetValue("value", token.text.c_str());
    tag.SetValue("param", param);
    table.SetValue("text", "");
    table.SetValue("len", 0);
    table.SetValue("tag", tag);
    return table;
}

// An array of lines, each an array of token tables; escape marks stay. Null
// when the markup does not tokenize.
SquirrelObject TokenizeText(const char* markup)
{
    CTextTokenizer tokenizer;
    if (!tokenizer.tokenize(markup, 0)) return SquirrelObject();
    SquirrelObject lines = CreateArray(0);
    for (const std::vector<STextToken>& line : tokenizer.lines) {
        SquirrelObject tokens = CreateArray(0);
        for (const STextToken& token : line) tokens.ArrayAppend(tokenTable(token));
        lines.ArrayAppend(tokens);
    }
    return lines;
}

void ResetNGCode()
{
    initLineBreakTables();
}

// Appends each UTF-16 unit of a string that the table does not hold yet;
// null (or any value that is not a string) adds nothing.
void addLineBreakCharacters(std::vector<int32_t>& table, const SquirrelObject& characters)
{
    HSQOBJECT handle = characters.GetObjectHandle();
    const char* text = sq_objtostring(&handle);
    std::u16string units;
    if (!text || convertToWide(65001, text, units) != 0) return;
    for (char16_t unit : units) {
        if (std::find(table.begin(), table.end(), int32_t(unit)) == table.end()) table.push_back(unit);
    }
}

void AddNGCode_HeadOfLine(SquirrelObject characters)
{
    addLineBreakCharacters(ngCodeHeadOfLine, characters);
}
void AddNGCode_EndOfLine(SquirrelObject characters)
{
    addLineBreakCharacters(ngCodeEndOfLine, characters);
}

}  // namespace

void registerTextMeasureGlobals(HSQUIRRELVM v)
{
    static const SScriptGlobal measureGlobals[] = {
        {"CountTextLength", CountTextLength},
        {"TokenizeText", TokenizeText},
        {"ConvertToUTF16", ConvertToUTF16},
    };
    RegisterGlobals(v, measureGlobals);
}

void registerLineBreakGlobals(HSQUIRRELVM v)
{
    static const SScriptGlobal lineBreakGlobals[] = {
        {"ResetNGCode", ResetNGCode},
        {"AddNGCode_HeadOfLine", AddNGCode_HeadOfLine},
        {"AddNGCode_EndOfLine", AddNGCode_EndOfLine},
    };
    RegisterGlobals(v, lineBreakGlobals);
}

}  // namespace Vaskel
