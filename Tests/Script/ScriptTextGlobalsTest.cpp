// The markup globals CountTextLength, TokenizeText and ConvertToUTF16, run
// through the real host.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Script/CSquirrel.h"
#include "Script/ScriptBinding.h"
#include "Script/ScriptConsole.h"
#include "Script/SquirrelObject.h"
#include "TestPaths.h"

namespace {

using Vaskel::CSquirrel;

// Script helpers that print a result in one line: tables by their slots,
// arrays joined by ",", lines by " | ", a tag as <NAME|value ATTR=v|'text':len>.
const char* const kPrinters = R"(
function join(a) { local s = ""; foreach (i, x in a) s += (i ? "," : "") + x; return s; }
function showCount(r) { return r == null ? "null" : r.text + "/" + r.ruby; }
function showUnits(r) { return r == null ? "null" : join(r.text) + "/" + join(r.ruby); }
function showToken(t) {
    if (!("tag" in t)) return "'" + t.text + "':" + t.len;
    local s = "<" + t.tag.name + "|" + t.tag.value;
    foreach (k, v in t.tag.param) s += " " + k + "=" + v;
    return s + "|'" + t.text + "':" + t.len + ">";
}
function showLines(r) {
    if (r == null) return "null";
    local s = "";
    foreach (i, line in r) {
        s += i ? " | " : "";
        foreach (j, t in line) s += (j ? "," : "") + showToken(t);
    }
    return s;
}
)";

class ScriptTextGlobalsTest : public testing::Test {
protected:
    ScriptTextGlobalsTest() : folder(TestPaths::makeTempDir("script-text-globals") / "media" / "script")
    {
        std::filesystem::create_directories(folder);
    }

    // Runs `out <- expression` as the start script; the text of out.
    std::string evaluate(const std::string& expression)
    {
        host.restart();
        host.startScriptPath = (folder / "main.nut").string();
        // The byte-order mark makes the host read the source as UTF-8.
        std::ofstream(host.startScriptPath, std::ios::binary)
            << "\xEF\xBB\xBF" << kPrinters << "out <- " << expression << "\n";
        if (host.runFrame() != CSquirrel::kFinished) return "error: " + Vaskel::consoleBuffer();
        HSQOBJECT out = Vaskel::Squirrel::GetRootTable().GetValue("out").GetObjectHandle();
        const char* text = sq_objtostring(&out);
        return text ? text : "<not a string>";
    }

    std::filesystem::path folder;
    CSquirrel host;
};

struct SGlobalCase {
    const char* expression;
    std::string expected;
};

TEST_F(ScriptTextGlobalsTest, MeasureConvertAndTokenizeMarkup)
{
    const SGlobalCase cases[] = {
        {R"(showCount(CountTextLength("ab\nc")))", "3/0"},
        {R"(showCount(CountTextLength("#{よみ}漢字#")))", "2/2"},
        // A tag's own value counts as text; escape marks and tabs do not.
        {R"(showCount(CountTextLength("<SIZE=32>a&&b\t")))", "5/0"},
        {R"(showCount(CountTextLength("#{abc")))", "null"},
        {R"(showCount(CountTextLength("")))", "0/0"},
        // Bytes that are not UTF-8 end the measured text.
        {R"(showCount(CountTextLength("a\xff-b")))", "1/0"},
        {R"(showUnits(ConvertToUTF16("#{か}A#b\n")))", "65,98/12363"},
        {R"(showUnits(ConvertToUTF16("a&&b")))", "97,38,98/"},
        {R"(showUnits(ConvertToUTF16("#{abc}def")))", "null"},
        {R"(showLines(TokenizeText("ab\ncd")))", "'ab\n':2 | 'cd':2"},
        {R"(showLines(TokenizeText("a&<b\n<ruby text='x'>c")))", "'a&<b\n':4 | <RUBY| TEXT=x|'':0>,'c':1"},
        {R"(showLines(TokenizeText("<SIZE=32>")))", "<SIZE|32|'':0>"},
        {R"(showLines(TokenizeText("<f a='1' a='2'>")))", "<F| A=2|'':0>"},
        {R"(showLines(TokenizeText("#{")))", "null"},
    };
    for (const SGlobalCase& c : cases) EXPECT_EQ(evaluate(c.expression), c.expected) << c.expression;
}

TEST_F(ScriptTextGlobalsTest, MarkupMustBeAString)
{
    for (const char* call : {"CountTextLength(5)", "TokenizeText(null)", "ConvertToUTF16()"}) {
        EXPECT_NE(evaluate(call).find("Incorrect function argument"), std::string::npos) << call;
    }
}

}  // namespace
