// The reference answers of the regexp class (Tests/Data/regexp-answers): each
// case runs through the class by the script that printed its answer. The few
// cases where this engine knowingly answers otherwise are listed with the
// reason; every other case must give the reference answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "StdlibTestVm.h"
#include "TestFiles.h"
#include "TestPaths.h"

namespace {

struct AnswerCase {
    std::string pattern;
    std::string subject;
    std::string reference;
};

// The string value of `key` in one line of the answers file, a flat JSON
// object of strings. False when the key is missing or the string holds an
// escape the file does not use.
bool jsonString(const std::string& line, const std::string& key, std::string& value)
{
    const std::string quotedKey = '"' + key + "\":";
    size_t at = line.find(quotedKey);
    if (at == std::string::npos) return false;
    at = line.find('"', at + quotedKey.size());
    if (at == std::string::npos) return false;
    value.clear();
    for (++at; at < line.size() && line[at] != '"'; ++at) {
        if (line[at] != '\\') {
            value += line[at];
            continue;
        }
        if (++at == line.size()) return false;
        switch (line[at]) {
            case '\\':
            case '"':
            case '/':
                value += line[at];
                break;
            case 'n':
                value += '\n';
                break;
            case 't':
                value += '\t';
                break;
            default:
                return false;
        }
    }
    return at < line.size();
}

std::vector<AnswerCase> readAnswers()
{
    std::istringstream lines(
        TestFiles::readText(TestPaths::dataDir() / "regexp-answers" / "regexp-answers.jsonl"));
    std::vector<AnswerCase> cases;
    for (std::string line; std::getline(lines, line);) {
        AnswerCase c;
        if (!jsonString(line, "pattern", c.pattern) || !jsonString(line, "subject", c.subject) ||
            !jsonString(line, "reference", c.reference)) {
            ADD_FAILURE() << "unreadable line: " << line;
            continue;
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

// The script that printed the reference answers, returning the line instead.
constexpr const char* kAnswerScript = R"(
function answer(pattern, subject) {
    local r = regexp(pattern); local s = subject;
    local m = r.match(s); local c = r.capture(s); local f = r.search(s);
    local out = "match " + m + " capture";
    if (c) foreach (g in c) out += " " + g.begin + "-" + g.end; else out += " null";
    out += " search " + (f ? f.begin + "-" + f.end : "null");
    return out;
}
)";

enum class Reason {
    // The reference answer has a bound past the end of the subject: `.` or a
    // negated class took the end there and matching went on past it. Here
    // nothing matches past the end.
    ReadPastTheEnd,
    // The reference answer finds nothing in the empty subject with search
    // and capture, though match() matches it; here they find the empty match
    // at 0.
    EmptySubject,
    // The reference answer gives a group the span of a try that then failed;
    // here a group outside the match gives {0, 0}.
    GroupOfAFailedTry,
    // The reference answer gives {0, 0} for a group that matched, once a
    // group before it was skipped by an alternative that failed before
    // reaching it; here the group gives its span.
    GroupAfterASkippedOne,
};

const char* describe(Reason reason)
{
    switch (reason) {
        case Reason::ReadPastTheEnd:
            return "a bound past the end of the subject";
        case Reason::EmptySubject:
            return "no search of the empty subject";
        case Reason::GroupOfAFailedTry:
            return "a group of a failed try";
        case Reason::GroupAfterASkippedOne:
            return "a group that matched given as {0, 0}";
    }
    return "";
}

struct Difference {
    const char* pattern;
    const char* subject;
    const char* ours;
    Reason reason;
};

const Difference kDifferences[] = {
    {R"((([a-x]? ?)*\w*\.*)*(1+0|a?(b*[^a]\d[^a]*| {1,2}\d+(\d+..*\d)?)*))", "=0",
     "match true capture 0-2 0-0 0-0 0-2 0-2 0-0 search 0-2", Reason::ReadPastTheEnd},
    {R"([ab](((\.b[ab]*|.){1,2}(=+)+(.+b?[^a]+\w)+)?|b*))", ".x0a",
     "match false capture 3-4 0-0 0-0 0-0 0-0 0-0 search 3-4", Reason::ReadPastTheEnd},
    {R"(\w+.?(.a*(\w))*\d*)", "abx", "match true capture 0-3 0-0 0-0 search 0-3", Reason::ReadPastTheEnd},
    {R"(b{1,2}\s?b*(\.?[^a]*(x{0,1}0x*)*[^a]*|([^a]*\s\d[a-x]+)+)*)",
     " 0bx==", "match false capture 2-6 3-6 0-0 0-0 search 2-6", Reason::ReadPastTheEnd},
    {R"((((.[^a]| )*(\w[ab]*)1?([^a][^a][ab]*1?|\s0)?|([^a]*\s*\d+)+0*[^a]+(a[^a]*\w +)?)+)([^a]))", "11 .x ",
     "match true capture 0-6 0-5 0-5 0-2 4-5 0-0 0-0 0-0 5-6 search 0-6", Reason::ReadPastTheEnd},
    {R"(^([^a]*.*)x*.*)", " 0aa1x", "match true capture 0-6 0-6 search 0-6", Reason::ReadPastTheEnd},
    {R"(([ab]*\w*(([ab]*[ab])=+)?)+x?)", "", "match true capture 0-0 0-0 0-0 0-0 search 0-0",
     Reason::EmptySubject},
    {R"(\s*=*|[a-x](\s*).)", "", "match true capture 0-0 0-0 search 0-0", Reason::EmptySubject},
    {R"(^a*\w*$)", "", "match true capture 0-0 search 0-0", Reason::EmptySubject},
    {R"(^( ?)=*)", "", "match true capture 0-0 0-0 search 0-0", Reason::EmptySubject},
    {R"(^[a-x]?0*(0?)\w*)", "", "match true capture 0-0 0-0 search 0-0", Reason::EmptySubject},
    {R"(((( ?0+|.)*( )*1)b)*)", " 11==11", "match false capture 0-0 0-0 0-0 0-0 0-0 search 0-0",
     Reason::GroupOfAFailedTry},
    {R"(((\s?)+(a*\d?(a+)+){1,2}[^a]|\d +[^a]*)*(((\wb+b?)+|1+([^a]*\d\.[ab]*)?)\.(1*))?0*|[ab]\w+[ab]*$)",
     "0b0 x", "match false capture 0-1 0-0 0-0 0-0 0-0 0-0 0-0 0-0 0-0 0-0 search 0-1",
     Reason::GroupOfAFailedTry},
    {R"(^x*(\w)\d+|\d+)", "1xb xa", "match false capture 0-1 0-0 search 0-1", Reason::GroupOfAFailedTry},
    {R"(x*(([^a]*)\.[a-x]a*)[^a]*(\w\s+|((\d+)..(\d*a+)+|=+)*)|(ax[^a]+)*.+ *[a-x]*)", " a01 bx ",
     "match true capture 0-8 0-0 0-0 0-0 0-0 0-0 0-0 0-0 search 0-8", Reason::GroupOfAFailedTry},
    {R"(([ab](0\d.*[a-x]|(\.+=+[ab][ab])\s*\.+(1\.+[a-x]))+)*(.[ab]))", "b1bx.b..b",
     "match false capture 1-3 0-0 0-0 0-0 0-0 1-3 search 1-3", Reason::GroupAfterASkippedOne},
    {R"(0.(.)?(1+[ab])|([^a]*((x)?=+x| )(\w[a-x].\.*))+)", "xx ab 1b ",
     "match false capture 0-6 0-0 0-0 0-6 2-3 0-0 3-6 search 0-6", Reason::GroupAfterASkippedOne},
};

// The largest position the answer prints.
size_t largestBound(const std::string& answer)
{
    size_t largest = 0;
    std::istringstream words(answer);
    for (std::string word; words >> word;) {
        const size_t dash = word.find('-');
        if (dash == std::string::npos) continue;
        largest = std::max({largest, std::strtoul(word.c_str(), nullptr, 10),
                            std::strtoul(word.c_str() + dash + 1, nullptr, 10)});
    }
    return largest;
}

TEST(StdlibRegexpAnswersTest, EveryCaseGivesTheReferenceAnswerSaveTheListedOnes)
{
    const std::vector<AnswerCase> cases = readAnswers();
    ASSERT_EQ(cases.size(), 606u);
    std::map<std::pair<std::string, std::string>, const Difference*> differences;
    for (const Difference& d : kDifferences) differences[{d.pattern, d.subject}] = &d;

    StdlibTestVm vm;
    ASSERT_TRUE(vm.run(kAnswerScript)) << vm.lastError();
    size_t agreeing = 0;
    size_t listedFound = 0;
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE("pattern \"" + c.pattern + "\" subject \"" + c.subject + "\"");
        ASSERT_TRUE(vm.call("answer", {c.pattern.c_str(), c.subject.c_str()})) << vm.lastError();
        const std::string ours = vm.string();
        vm.reset();
        const auto listed = differences.find({c.pattern, c.subject});
        if (listed == differences.end()) {
            EXPECT_EQ(ours, c.reference);
            if (ours == c.reference) ++agreeing;
            continue;
        }
        ++listedFound;
        const Difference& d = *listed->second;
        EXPECT_NE(ours, c.reference) << "listed, but now agrees";
        EXPECT_EQ(ours, d.ours) << describe(d.reason);
        if (d.reason == Reason::ReadPastTheEnd) {
            EXPECT_GT(largestBound(c.reference), c.subject.size());
        }
        if (d.reason == Reason::EmptySubject) {
            EXPECT_TRUE(c.subject.empty());
        }
    }
    EXPECT_EQ(listedFound, std::size(kDifferences)) << "a listed case is not in the answers";
    EXPECT_EQ(agreeing, cases.size() - std::size(kDifferences));
}

}  // namespace
