// The regexp class: syntax, the engine's non-backtracking matching rules,
// captures, start positions and compile errors.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "StdlibTestVm.h"
#include "ThreadWithStack.h"

namespace {

using Span = std::pair<SQInteger, SQInteger>;

// Leaves a regexp instance for `pattern` on the top of the stack.
bool compileRegexp(StdlibTestVm& vm, const char* pattern)
{
    // Calling the class runs its constructor, which compiles the pattern. A faulty pattern makes
    // the call fail and leaves the message in lastError(), which the error tests read.
    return vm.call("regexp", {pattern});
}

// Reads the result of capture(), an array of tables that must be on the top of the stack, and
// leaves it there. Entry 0 is the whole match, and the groups follow in the order of their opening
// parentheses.
std::vector<Span> captureSpans(StdlibTestVm& vm)
{
    std::vector<Span> spans;
    for (SQInteger i = 0; i < sq_getsize(vm.v, -1); ++i) {
        sq_pushinteger(vm.v, i);
        // With the index on the top, the array is at -2. sq_get replaces the index with the table
        // found there.
        sq_get(vm.v, -2);
        spans.emplace_back(vm.field(-1, "begin"), vm.field(-1, "end"));
        // Drops the table, so that the array is at -1 again for the size check and the next round.
        sq_pop(vm.v, 1);
    }
    return spans;
}

// One pattern run on one text through both search() and match(). Spans are half open: "abc" in
// "xxabcx" is {2, 5}, with the end just past the last matched character.
struct SearchCase {
    const char* pattern;
    const char* text;
    bool found;
    // Not looked at when found is false, so those cases leave it as {}.
    Span span;        // of search()
    // True when the match takes up the whole text. "abc" is found in "xxabcx", yet match() is
    // false there.
    bool wholeMatch;  // match()
};

class StdlibRegexpSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(StdlibRegexpSearchTest, SearchesAndMatches)
{
    const SearchCase& c = GetParam();
    StdlibTestVm vm;
    ASSERT_TRUE(compileRegexp(vm, c.pattern)) << vm.lastError();
    // Kept as an absolute index, since the result of search() lies above the instance when match()
    // is called.
    SQInteger rex = sq_gettop(vm.v);
    ASSERT_TRUE(vm.method(rex, "search", {c.text})) << vm.lastError();
    if (c.found) {
        // Has to stop the test on failure, because the next line reads fields that only a table
        // has.
        ASSERT_EQ(vm.type(), OT_TABLE);
        EXPECT_EQ(Span(vm.field(-1, "begin"), vm.field(-1, "end")), c.span);
    } else {
        // A search without a match is a successful call that returns null, not a script error.
        EXPECT_EQ(vm.type(), OT_NULL);
    }
    ASSERT_TRUE(vm.method(rex, "match", {c.text})) << vm.lastError();
    SQBool matched = SQFalse;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getbool(vm.v, -1, &matched)));
    // SQBool is an integer type, so it is turned into a bool before the comparison.
    EXPECT_EQ(matched != SQFalse, c.wholeMatch);
}

// Some cases fix less obvious syntax. In "x^" the caret is not at the start of the pattern and
// stands for itself, so the text "x^" matches as {0, 2}. In "[a-]+" the last dash is a plain
// character, so "x-a-" gives {1, 4}. "a{2,3}" takes at most three of "aaaa", which gives {0, 3}
// and leaves match() false. The empty pattern matches at position 0 without taking anything.
INSTANTIATE_TEST_SUITE_P(
    Syntax, StdlibRegexpSearchTest,
    ::testing::Values(
        SearchCase{"abc", "xxabcx", true, {2, 5}, false}, SearchCase{"abc", "abc", true, {0, 3}, true},
        SearchCase{"a.c", "a\nc", true, {0, 3}, true}, SearchCase{"\\.", "a.b", true, {1, 2}, false},
        SearchCase{"^abc", "xabc", false, {}, false}, SearchCase{"abc$", "xabc", true, {1, 4}, false},
        SearchCase{"x^", "x^", true, {0, 2}, true}, SearchCase{"[a-c]+", "xxabcd", true, {2, 5}, false},
        SearchCase{"[^a-c]+", "abxyc", true, {2, 4}, false},
        SearchCase{"[\\d_]+", "ab_12", true, {2, 5}, false}, SearchCase{"[a-]+", "x-a-", true, {1, 4}, false},
        SearchCase{"\\d+", "ab123c", true, {2, 5}, false},
        SearchCase{"\\w+", "  hello world", true, {2, 7}, false},
        SearchCase{"\\s\\S", "ab cd", true, {2, 4}, false}, SearchCase{"\\x\\X", "fg", true, {0, 2}, true},
        SearchCase{"\\u\\l", "aBc", true, {1, 3}, false}, SearchCase{"\\p", "ab!", true, {2, 3}, false},
        SearchCase{"\\a\\A", "a1", true, {0, 2}, true}, SearchCase{"\\t\\n", "a\t\n", true, {1, 3}, false},
        SearchCase{"colou?r", "color", true, {0, 5}, true}, SearchCase{"a{2,3}", "aaaa", true, {0, 3}, false},
        SearchCase{"a{2}", "a", false, {}, false}, SearchCase{"a{2,}", "aaaa", true, {0, 4}, true},
        SearchCase{"cat|dog", "hotdog", true, {3, 6}, false},
        SearchCase{"(?:ab)+", "xababab", true, {1, 7}, false}, SearchCase{"", "abc", true, {0, 0}, false},
        SearchCase{"a", "", false, {}, false}));

// The engine never backtracks: a quantifier stops at the first count after
// which the next element matches, and repeats no more once the text is used
// up; word boundaries look at white space only.
INSTANTIATE_TEST_SUITE_P(EngineRules, StdlibRegexpSearchTest,
                         ::testing::Values(SearchCase{"a*a", "aaa", true, {0, 2}, false},
                                           SearchCase{"x.*y", "x1y2y", true, {0, 3}, false},
                                           SearchCase{"x.*y$", "x1y2y", false, {}, false},
                                           SearchCase{"a*", "aaa", true, {0, 3}, true},
                                           SearchCase{"a*b*", "aab", true, {0, 3}, true},
                                           SearchCase{"(a|ab)c", "abc", false, {}, false},
                                           SearchCase{"\\bfoo\\b", "foo", true, {0, 3}, true},
                                           SearchCase{"\\bfoo\\b", " foo ", false, {}, false},
                                           SearchCase{"foo\\B", "foox", true, {0, 3}, false},
                                           SearchCase{"(a?)*b", "cb", true, {1, 2}, false},
                                           SearchCase{"(a?){2}", "a", false, {}, false},
                                           SearchCase{"(a?){2}", "ab", true, {0, 1}, false}));

// A search tries each start position but the end of the text, which only the
// empty text offers.
INSTANTIATE_TEST_SUITE_P(StartPositions, StdlibRegexpSearchTest,
                         ::testing::Values(SearchCase{"$", "abc", false, {}, false},
                                           SearchCase{"a*$", " =1aa.", false, {}, false},
                                           SearchCase{"a*$", " =1aa", true, {3, 5}, false},
                                           SearchCase{"x*", "abc", true, {0, 0}, false},
                                           SearchCase{"$", "", true, {0, 0}, true},
                                           SearchCase{"a*", "", true, {0, 0}, true},
                                           SearchCase{"\\B", "a b", true, {2, 2}, false}));

// One call of capture() with the spans it should give: the whole match first, then one span for
// each capturing group.
struct CaptureCase {
    const char* pattern;
    const char* text;
    // Where the search begins. It also becomes the place where "^" matches: "^(\\w+)" on "first
    // second" from 6 gives {6, 12}, still counted from the start of the text.
    SQInteger start;
    // Even a pattern without groups yields the span of the whole match, so an empty list is free
    // to mean that null is expected.
    std::vector<Span> spans;  // empty: no match
};

// googletest finds this function by argument-dependent lookup when it prints a parameter, so it
// must stay in the namespace of CaptureCase. Without it a failing case would be shown as raw
// bytes.
void PrintTo(const CaptureCase& c, std::ostream* os)
{
    *os << '"' << c.pattern << "\" on \"" << c.text << '"';
}

class StdlibRegexpCaptureTest : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(StdlibRegexpCaptureTest, CapturesTheSpansOfThisEngine)
{
    const CaptureCase& c = GetParam();
    StdlibTestVm vm;
    ASSERT_TRUE(compileRegexp(vm, c.pattern)) << vm.lastError();
    // compileRegexp left the instance on the top, so -1 names it. This is the one method call made
    // on it, and no absolute index has to be kept.
    ASSERT_TRUE(vm.method(-1, "capture", {c.text, c.start})) << vm.lastError();
    if (c.spans.empty()) {
        EXPECT_EQ(vm.type(), OT_NULL);
    } else {
        // captureSpans indexes the value as an array, so the test must not go on with another
        // type.
        ASSERT_EQ(vm.type(), OT_ARRAY);
        EXPECT_EQ(captureSpans(vm), c.spans);
    }
}

// Which groups a match leaves set, and where, under the engine's rules: a
// repeated group keeps its first pass, an alternative or a repetition that
// fails leaves no captures behind, the look at the element after a quantifier
// sets none, and a group that took no part or matched empty text gives {0, 0}.
INSTANTIATE_TEST_SUITE_P(
    Cases, StdlibRegexpCaptureTest,
    ::testing::Values(
        CaptureCase{"(a|b)+c", "xabbac", 0, {{1, 6}, {1, 2}}},
        CaptureCase{"(ab|a)(bc|c)", "abc", 0, {{0, 3}, {0, 2}, {2, 3}}},
        CaptureCase{"(a|ab)(c|bcd)", "abcd", 0, {{0, 4}, {0, 1}, {1, 4}}},
        CaptureCase{"((a)|(b))+", "abba", 0, {{0, 4}, {0, 1}, {0, 1}, {1, 2}}},
        CaptureCase{"((a)|(b))*c", "abac", 0, {{0, 4}, {0, 1}, {0, 1}, {1, 2}}},
        CaptureCase{
            "(\\w+)@(\\w+)\\.(\\w+)", "mail bob@host.com now", 0, {{5, 17}, {5, 8}, {9, 13}, {14, 17}}},
        CaptureCase{"(\\d+)-(\\d+)-(\\d+)", "on 2024-3-15 and 1-2", 0, {{3, 12}, {3, 7}, {8, 9}, {10, 12}}},
        CaptureCase{"(\\d+)-(\\d+)-(\\d+)", "1-2 and 3-4-5", 0, {{8, 13}, {8, 9}, {10, 11}, {12, 13}}},
        CaptureCase{"<(.*)>", "a <b> <c>", 0, {{2, 5}, {3, 4}}},
        CaptureCase{"<(.*)>$", "a <b> <c>", 0, {{6, 9}, {7, 8}}},
        CaptureCase{"(.*)(\\d)", "ab12c3", 0, {{0, 3}, {0, 2}, {2, 3}}},
        CaptureCase{"(\\w*)(\\d)", "ab12c3", 0, {{0, 3}, {0, 2}, {2, 3}}},
        CaptureCase{"x(.*)y(.*)z", "x1y2y3z", 0, {{0, 7}, {1, 2}, {3, 6}}},
        CaptureCase{"(a*)(a)", "aaa", 0, {{0, 2}, {0, 1}, {1, 2}}},
        CaptureCase{"(a*)(b)?(a)", "aaba", 0, {{0, 4}, {0, 2}, {2, 3}, {3, 4}}},
        CaptureCase{"(?:(a)|b)*", "abab", 0, {{0, 4}, {0, 1}}},
        CaptureCase{"(?:(a)|(b))*", "abab", 0, {{0, 4}, {0, 1}, {1, 2}}},
        CaptureCase{"(?:(a)x|(a)y)", "ay", 0, {{0, 2}, {0, 0}, {0, 1}}},
        CaptureCase{"((a)x|a(y))", "ay", 0, {{0, 2}, {0, 2}, {0, 0}, {1, 2}}},
        CaptureCase{"(a)?(a)", "a", 0, {}}, CaptureCase{"(a?)(a)", "aa", 0, {{0, 2}, {0, 1}, {1, 2}}},
        CaptureCase{"([a-c]+)([c-e]+)", "abcde", 0, {{0, 5}, {0, 2}, {2, 5}}},
        CaptureCase{"([^ ]+) ([^ ]+)", "one two three", 0, {{0, 7}, {0, 3}, {4, 7}}},
        CaptureCase{"^(\\w+)", "first second", 0, {{0, 5}, {0, 5}}},
        CaptureCase{"^(\\w+)", "first second", 6, {{6, 12}, {6, 12}}},
        CaptureCase{"(\\w+)$", "first second", 0, {{6, 12}, {6, 12}}},
        CaptureCase{"(\\s*)(\\S+)", "  lead", 0, {{0, 6}, {0, 2}, {2, 6}}},
        CaptureCase{"(ok|fail|skip)$", "state fail ok", 0, {{11, 13}, {11, 13}}},
        CaptureCase{"(ok|fail|skip)$", "state fail okay", 0, {}},
        CaptureCase{"\\b(\\w+)\\b", " two words", 0, {{3, 4}, {3, 4}}},
        CaptureCase{"(\\w+)\\B(\\w)", "abc", 0, {{0, 2}, {0, 1}, {1, 2}}},
        CaptureCase{"(a{2,3})(a*)", "aaaaa", 0, {{0, 5}, {0, 2}, {2, 5}}},
        CaptureCase{"(a{2})(a{1,})", "aaaaa", 0, {{0, 5}, {0, 2}, {2, 5}}},
        CaptureCase{"((\\w)(\\w))+", "abcde", 0, {{0, 4}, {0, 2}, {0, 1}, {1, 2}}},
        CaptureCase{"((\\w)(\\w))+(e)", "abcde", 0, {{0, 5}, {0, 2}, {0, 1}, {1, 2}, {4, 5}}},
        CaptureCase{"(a(b(c)?)?)+", "ababcab", 0, {{0, 7}, {0, 2}, {1, 2}, {4, 5}}},
        CaptureCase{"(?:(\\d)|(\\a))+", "1a2", 0, {{0, 3}, {0, 1}, {1, 2}}},
        CaptureCase{"(\\d)*(\\d)", "123", 0, {{0, 2}, {0, 1}, {1, 2}}},
        CaptureCase{"((\\d)*)x", "12x", 0, {{0, 3}, {0, 2}, {0, 1}}},
        CaptureCase{"(x)*(x)", "xxx", 0, {{0, 2}, {0, 1}, {1, 2}}},
        CaptureCase{"(a|b)*?(c)", "ab?c", 0, {{0, 4}, {0, 1}, {3, 4}}},
        CaptureCase{"(a)|(b)|(c)", "zzc", 0, {{2, 3}, {0, 0}, {0, 0}, {2, 3}}},
        CaptureCase{"(.)(.)(.)", "ab", 0, {}},
        CaptureCase{"(a)(b)?c|(a)", "abd", 0, {{0, 1}, {0, 0}, {0, 0}, {0, 1}}},
        CaptureCase{"()a", "ba", 0, {{1, 2}, {0, 0}}}, CaptureCase{"\\B", "a b", 0, {{0, 0}}},
        CaptureCase{"(()|a)+b", "aab", 0, {{2, 3}, {0, 0}, {0, 0}}},
        CaptureCase{"(a|)+b", "aab", 0, {{0, 3}, {0, 1}}},
        CaptureCase{"(x(y)?)+z", "xyxz", 0, {{0, 4}, {0, 2}, {1, 2}}},
        CaptureCase{"(x(y)?)+z", "xyxyz", 0, {{0, 5}, {0, 2}, {1, 2}}},
        CaptureCase{"a*(?:x|(y))+x", "axxy", 0, {{0, 3}, {0, 0}}},
        CaptureCase{"(?:a|(b))*(?:x|(y))+x", "abxxy", 0, {{0, 4}, {1, 2}, {0, 0}}},
        CaptureCase{"a*(?:x|(y))+x|(z)", "z", 0, {{0, 1}, {0, 0}, {0, 1}}}));

// A quantifier on the last element of a group stops for what follows the
// group, and so on outward through nested groups. Inside one of several
// alternatives only a quantifier looks past itself, at the next element of
// that alternative; the alternative's last element, and the last element of a
// group there, have nothing after them.
INSTANTIATE_TEST_SUITE_P(
    QuantifierAtTheEndOfAGroup, StdlibRegexpCaptureTest,
    ::testing::Values(CaptureCase{"(.*)a", "xa", 0, {{0, 2}, {0, 1}}},
                      CaptureCase{"^(.*)=(.*)$", "key=value", 0, {{0, 9}, {0, 3}, {4, 9}}},
                      CaptureCase{"(.+)b", "aab", 0, {{0, 3}, {0, 2}}},
                      CaptureCase{"<(.*)>", "<b>", 0, {{0, 3}, {1, 2}}},
                      CaptureCase{"(.*),(.*)", "a,b,c", 0, {{0, 5}, {0, 1}, {2, 5}}},
                      CaptureCase{"(\\w+)(\\d)", "ab12", 0, {{0, 3}, {0, 2}, {2, 3}}},
                      CaptureCase{"(a{1,3})a", "aaa", 0, {{0, 2}, {0, 1}}},
                      CaptureCase{"(x(.*))y", "x12y3y", 0, {{0, 4}, {0, 3}, {1, 3}}},
                      CaptureCase{"((.*)),", "a,b", 0, {{0, 2}, {0, 1}, {0, 1}}},
                      CaptureCase{"(x.*)+y", "x1yx2y", 0, {{0, 3}, {0, 2}}},
                      CaptureCase{"(b|.*)x", "ax", 0, {}}, CaptureCase{"^(?:(.*)=|x)", "k=v", 0, {}},
                      CaptureCase{"^(?:.*=|x)", "k=v", 0, {{0, 2}}}));

// The span kept is that of the first pass in which the group itself took part. "(a+|b)*c" on
// "aabac" goes through "aa", "b" and "a", and the group stays {0, 2} while the whole match reaches
// 5. "(?:(\\d)|x)+" on "x12" takes "x" in its first pass without setting the group. The second
// pass sets it to {1, 2}, and the third, on "2", does not replace that.
INSTANTIATE_TEST_SUITE_P(FirstPassOfARepeatedGroup, StdlibRegexpCaptureTest,
                         ::testing::Values(CaptureCase{"(a+|b)*c", "aabac", 0, {{0, 5}, {0, 2}}},
                                           CaptureCase{"(\\w+,)+", "ab,cd,ef", 0, {{0, 6}, {0, 3}}},
                                           CaptureCase{"(?:(\\d)|x)+", "x12", 0, {{0, 3}, {1, 2}}}));

// The outer group opens first and so comes before the two inside it, though it closes last. In
// "tel 12-345 x" the whole match and the outer group are both {4, 10}, followed by {4, 6} for "12"
// and {7, 10} for "345".
TEST(StdlibRegexpTest, CapturesGroupsInOrderOfTheirOpeningParenthesis)
{
    StdlibTestVm vm;
    ASSERT_TRUE(compileRegexp(vm, "((\\d+)-(\\d+))"));
    ASSERT_TRUE(vm.method(-1, "capture", {"tel 12-345 x"})) << vm.lastError();
    EXPECT_EQ(captureSpans(vm), (std::vector<Span>{{4, 10}, {4, 10}, {4, 6}, {7, 10}}));
}

// A group that took no part keeps its place in the array, so the index of a later group does not
// depend on which alternative matched. The price is that {0, 0} alone does not tell such a group
// from one that matched empty text at 0.
TEST(StdlibRegexpTest, GroupsOutsideTheMatchGiveZeroSpans)
{
    StdlibTestVm vm;
    ASSERT_TRUE(compileRegexp(vm, "(a)|(b)"));
    ASSERT_TRUE(vm.method(-1, "capture", {"xb"}));
    EXPECT_EQ(captureSpans(vm), (std::vector<Span>{{1, 2}, {0, 0}, {1, 2}}));
    vm.reset();
    // The inner group matched before its enclosing optional group failed.
    ASSERT_TRUE(compileRegexp(vm, "(?:(a)x)?a"));
    // On "ay" the inner group takes "a" at 0, then "x" fails against "y" and the optional group is
    // given up. The last "a" of the pattern matches at 0 instead. The span {0, 1} set on the way
    // must be undone, or the group would seem to belong to the match.
    ASSERT_TRUE(vm.method(-1, "capture", {"ay"}));
    EXPECT_EQ(captureSpans(vm), (std::vector<Span>{{0, 1}, {0, 0}}));
}

TEST(StdlibRegexpTest, StartPositionCountsFromTheStartOfTheText)
{
    StdlibTestVm vm;
    ASSERT_TRUE(compileRegexp(vm, "(a)"));
    SQInteger rex = sq_gettop(vm.v);
    // From position 1 the next "a" of "abca" is at 3. The result is {3, 4}, not {2, 3}, which
    // would count from the start position.
    ASSERT_TRUE(vm.method(rex, "search", {"abca", 1}));
    EXPECT_EQ(Span(vm.field(-1, "begin"), vm.field(-1, "end")), Span(3, 4));
    ASSERT_TRUE(vm.method(rex, "capture", {"abca", 1}));
    EXPECT_EQ(captureSpans(vm), (std::vector<Span>{{3, 4}, {3, 4}}));
    // Positions before the text and past its end, which is 4 here, give null from both methods.
    // The calls themselves succeed, so a script gets no error for a start out of range.
    for (SQInteger start : {-1, 5, 1000}) {
        ASSERT_TRUE(vm.method(rex, "search", {"abca", start}));
        EXPECT_EQ(vm.type(), OT_NULL) << start;
        ASSERT_TRUE(vm.method(rex, "capture", {"abca", start}));
        EXPECT_EQ(vm.type(), OT_NULL) << start;
    }
}

// Started at the end of a non-empty text, a search finds nothing, not even
// with a pattern that matches empty text.
TEST(StdlibRegexpTest, SearchFromTheEndOfTheTextFindsNothing)
{
    StdlibTestVm vm;
    ASSERT_TRUE(compileRegexp(vm, "x*"));
    SQInteger rex = sq_gettop(vm.v);
    for (const char* operation : {"search", "capture"}) {
        // 3 is the length of the text, so there is no start position left to try.
        ASSERT_TRUE(vm.method(rex, operation, {"abc", 3}));
        EXPECT_EQ(vm.type(), OT_NULL) << operation;
        // From 2 there is still one position to try, and "x*" matches empty text in front of the
        // "c". The pair of calls pins the limit to the exact end.
        ASSERT_TRUE(vm.method(rex, operation, {"abc", 2}));
        EXPECT_NE(vm.type(), OT_NULL) << operation;
    }
}

// capture() reports a failed search in the same way as search(), with null and not with an empty
// array or an error.
TEST(StdlibRegexpTest, NoMatchGivesNull)
{
    StdlibTestVm vm;
    ASSERT_TRUE(compileRegexp(vm, "z"));
    ASSERT_TRUE(vm.method(-1, "capture", {"abc"}));
    EXPECT_EQ(vm.type(), OT_NULL);
}

// The pattern has three capturing groups, (a), (c(d)) and (d), and the whole match adds one. (?:b)
// does not count. The result is thus the number of spans that capture() returns for the pattern.
TEST(StdlibRegexpTest, SubexpcountCountsCapturingGroupsPlusOne)
{
    StdlibTestVm vm;
    ASSERT_TRUE(compileRegexp(vm, "(a)(?:b)(c(d))"));
    ASSERT_TRUE(vm.method(-1, "subexpcount"));
    EXPECT_EQ(vm.integer(), 4);
}

// An instance can exist without a compiled pattern, and the methods have to detect this rather
// than use a pattern that is not there.
TEST(StdlibRegexpTest, InstanceWithoutPatternIsRefused)
{
    StdlibTestVm vm;
    ASSERT_TRUE(vm.call("regexp", {"a"}));
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getclass(vm.v, -1)));
    // sq_createinstance makes an instance of the class on the top without running the constructor,
    // which is the step that compiles a pattern.
    ASSERT_TRUE(SQ_SUCCEEDED(sq_createinstance(vm.v, -1)));
    EXPECT_FALSE(vm.method(-1, "match", {"a"}));
    EXPECT_EQ(vm.lastError(), "invalid regexp");
}

// A faulty pattern and the exact text of the error it must raise.
struct ErrorCase {
    const char* pattern;
    const char* message;
};

class StdlibRegexpErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(StdlibRegexpErrorTest, CompileErrorBecomesTheScriptError)
{
    StdlibTestVm vm;
    // The error comes from the constructor, so a faulty pattern is reported before there is an
    // instance to search with.
    EXPECT_FALSE(compileRegexp(vm, GetParam().pattern));
    EXPECT_EQ(vm.lastError(), GetParam().message);
}

// Several cases mark the edge of accepted syntax. "a{,2}" is refused since the lower bound is
// required, whereas the Syntax cases accept "a{2,}" without an upper one. A character class such
// as \\d or \\w may stand in brackets but not as either end of a range. An opening parenthesis
// left open and a closing one too many give different messages.
INSTANTIATE_TEST_SUITE_P(
    Cases, StdlibRegexpErrorTest,
    ::testing::Values(ErrorCase{"(ab", "expected paren"}, ErrorCase{"[abc", "unfinished range"},
                      ErrorCase{"[z-a]", "invalid range"},
                      ErrorCase{"[\\d-z]", "cannot use character classes in ranges"},
                      ErrorCase{"[a-\\w]", "cannot use character classes in ranges"},
                      ErrorCase{"ab\\", "letter expected"}, ErrorCase{"a{", "number expected"},
                      ErrorCase{"a{,2}", "number expected"}, ErrorCase{"a{1", ", or } expected"},
                      ErrorCase{"a{1,2", ", or } expected"},
                      ErrorCase{"a{99999}", "overflow in numeric constant"}, ErrorCase{"[]", "empty class"},
                      ErrorCase{"[^]", "empty class"}, ErrorCase{"ab)", "unexpected character"}));

// Captures saved and restored at every level of the deepest nesting a
// pattern may have.
TEST(StdlibRegexpTest, CapturesAtTheNestingLimit)
{
    std::string pattern;
    // Opens 200 groups, capturing ones at even i and plain ones at odd i, so 100 of them capture
    // and the innermost is a plain one.
    for (int i = 0; i < 200; ++i) pattern += i % 2 == 0 ? "(" : "(?:";
    pattern += "a|b";
    // The groups close from the inside out, so the ")+" of i = 0 ends the innermost plain group,
    // and the ")" of i = 1 the capturing group around it. The repetition therefore falls on the
    // plain groups, and no capturing group is itself repeated.
    for (int i = 0; i < 200; ++i) pattern += i % 2 == 0 ? ")+" : ")";
    pattern += "c";
    StdlibTestVm vm;
    ASSERT_TRUE(compileRegexp(vm, pattern.c_str())) << vm.lastError();
    ASSERT_TRUE(vm.method(-1, "capture", {"xxabbac"})) << vm.lastError();
    // The whole match and 100 groups make 101 spans. In "xxabbac" the innermost repetition takes
    // "abba", from 2 to 6. Each capturing group encloses a whole repetition rather than one pass
    // of it, so they share the span {2, 6}.
    std::vector<Span> expected(101, Span(2, 6));
    // The whole match also takes the "c" at 6.
    expected[0] = Span(2, 7);
    EXPECT_EQ(captureSpans(vm), expected);
}

// A quantifier tests the element after it, which may be a quantifier that
// tests the one after it in turn: a long chain of them goes deep into the C
// stack, and at its end matching is an error, not a crash.
TEST(StdlibRegexpTest, ChainOfQuantifiersAtTheStacksEndIsAnError)
{
    // Matches a chain of "a+" and gives the outcome as text, either "true", "false" or an error
    // message. The VM is created inside, so all the work happens on the stack of the calling
    // thread.
    auto chainMatch = [](int links) {
        std::string pattern;
        for (int i = 0; i < links; ++i) pattern += "a+";
        // One "a" for each link is the shortest text that can match. Each quantifier stops after
        // one character because the next link matches there, and so the chain uses up the text.
        const std::string text(static_cast<size_t>(links), 'a');
        StdlibTestVm vm;
        if (!compileRegexp(vm, pattern.c_str())) return "compile error: " + vm.lastError();
        if (!vm.method(-1, "match", {text.c_str()})) return vm.lastError();
        SQBool matched = SQFalse;
        sq_getbool(vm.v, -1, &matched);
        // The return type of the lambda is deduced, so each return has to give a std::string. A
        // bare literal here would not compile.
        return std::string(matched ? "true" : "false");
    };
    std::string onSmallStack;
    // The small stack makes 4000 links enough to reach its end. The outcome is handed over in the
    // captured string, since a fatal assertion belongs in the test body.
    ASSERT_TRUE(ThreadWithStack::run(128 * 1024, [&] { onSmallStack = chainMatch(4000); }));
    EXPECT_EQ(onSmallStack, "stack overflow");
    // A shorter chain on the ordinary stack matches, which shows that the error above comes from
    // the depth and not from the form of the pattern.
    EXPECT_EQ(chainMatch(200), "true");
}

TEST(StdlibRegexpTest, DeeplyNestedPatternIsAnErrorNotACrash)
{
    StdlibTestVm vm;
    // None of the parentheses is closed, yet the expected error is about the nesting and not
    // "expected paren". The parser must give up on the way down, before it reaches the end of the
    // pattern.
    std::string pattern(100000, '(');
    EXPECT_FALSE(compileRegexp(vm, pattern.c_str()));
    EXPECT_EQ(vm.lastError(), "pattern nested too deeply");
}

}  // namespace
