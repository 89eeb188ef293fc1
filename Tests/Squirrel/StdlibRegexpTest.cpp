// The regexp class: syntax, the engine's non-backtracking matching rules,
// captures, start positions and compile errors.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "StdlibTestVm.h"

namespace {

using Span = std::pair<SQInteger, SQInteger>;

// Leaves a regexp instance for `pattern` on the top of the stack.
bool compileRegexp(StdlibTestVm& vm, const char* pattern)
{
    return vm.call("regexp", {pattern});
}

std::vector<Span> captureSpans(StdlibTestVm& vm)
{
    std::vector<Span> spans;
    for (SQInteger i = 0; i < sq_getsize(vm.v, -1); ++i) {
        sq_pushinteger(vm.v, i);
        sq_get(vm.v, -2);
        spans.emplace_back(vm.field(-1, "begin"), vm.field(-1, "end"));
        sq_pop(vm.v, 1);
    }
    return spans;
}

struct SearchCase {
    const char* pattern;
    const char* text;
    bool found;
    Span span;        // of search()
    bool wholeMatch;  // match()
};

class StdlibRegexpSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(StdlibRegexpSearchTest, SearchesAndMatches)
{
    const SearchCase& c = GetParam();
    StdlibTestVm vm;
    ASSERT_TRUE(compileRegexp(vm, c.pattern)) << vm.lastError();
    SQInteger rex = sq_gettop(vm.v);
    ASSERT_TRUE(vm.method(rex, "search", {c.text})) << vm.lastError();
    if (c.found) {
        ASSERT_EQ(vm.type(), OT_TABLE);
        EXPECT_EQ(Span(vm.field(-1, "begin"), vm.field(-1, "end")), c.span);
    } else {
        EXPECT_EQ(vm.type(), OT_NULL);
    }
    ASSERT_TRUE(vm.method(rex, "match", {c.text})) << vm.lastError();
    SQBool matched = SQFalse;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getbool(vm.v, -1, &matched)));
    EXPECT_EQ(matched != SQFalse, c.wholeMatch);
}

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
        SearchCase{"$", "abc", true, {3, 3}, false}, SearchCase{"a", "", false, {}, false}));

// The engine never backtracks: a quantifier stops at the first count after
// which the next element matches, and word boundaries look at white space only.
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
                                           SearchCase{"(a?)*b", "cb", true, {1, 2}, false}));

TEST(StdlibRegexpTest, CapturesGroupsInOrderOfTheirOpeningParenthesis)
{
    StdlibTestVm vm;
    ASSERT_TRUE(compileRegexp(vm, "((\\d+)-(\\d+))"));
    ASSERT_TRUE(vm.method(-1, "capture", {"tel 12-345 x"})) << vm.lastError();
    EXPECT_EQ(captureSpans(vm), (std::vector<Span>{{4, 10}, {4, 10}, {4, 6}, {7, 10}}));
}

TEST(StdlibRegexpTest, GroupsOutsideTheMatchGiveZeroSpans)
{
    StdlibTestVm vm;
    ASSERT_TRUE(compileRegexp(vm, "(a)|(b)"));
    ASSERT_TRUE(vm.method(-1, "capture", {"xb"}));
    EXPECT_EQ(captureSpans(vm), (std::vector<Span>{{1, 2}, {0, 0}, {1, 2}}));
    vm.reset();
    // The inner group matched before its enclosing optional group failed.
    ASSERT_TRUE(compileRegexp(vm, "(?:(a)x)?a"));
    ASSERT_TRUE(vm.method(-1, "capture", {"ay"}));
    EXPECT_EQ(captureSpans(vm), (std::vector<Span>{{0, 1}, {0, 0}}));
}

TEST(StdlibRegexpTest, StartPositionCountsFromTheStartOfTheText)
{
    StdlibTestVm vm;
    ASSERT_TRUE(compileRegexp(vm, "(a)"));
    SQInteger rex = sq_gettop(vm.v);
    ASSERT_TRUE(vm.method(rex, "search", {"abca", 1}));
    EXPECT_EQ(Span(vm.field(-1, "begin"), vm.field(-1, "end")), Span(3, 4));
    ASSERT_TRUE(vm.method(rex, "capture", {"abca", 1}));
    EXPECT_EQ(captureSpans(vm), (std::vector<Span>{{3, 4}, {3, 4}}));
    for (SQInteger start : {-1, 5, 1000}) {
        ASSERT_TRUE(vm.method(rex, "search", {"abca", start}));
        EXPECT_EQ(vm.type(), OT_NULL) << start;
        ASSERT_TRUE(vm.method(rex, "capture", {"abca", start}));
        EXPECT_EQ(vm.type(), OT_NULL) << start;
    }
}

TEST(StdlibRegexpTest, NoMatchGivesNull)
{
    StdlibTestVm vm;
    ASSERT_TRUE(compileRegexp(vm, "z"));
    ASSERT_TRUE(vm.method(-1, "capture", {"abc"}));
    EXPECT_EQ(vm.type(), OT_NULL);
}

TEST(StdlibRegexpTest, SubexpcountCountsCapturingGroupsPlusOne)
{
    StdlibTestVm vm;
    ASSERT_TRUE(compileRegexp(vm, "(a)(?:b)(c(d))"));
    ASSERT_TRUE(vm.method(-1, "subexpcount"));
    EXPECT_EQ(vm.integer(), 4);
}

TEST(StdlibRegexpTest, InstanceWithoutPatternIsRefused)
{
    StdlibTestVm vm;
    ASSERT_TRUE(vm.call("regexp", {"a"}));
    ASSERT_TRUE(SQ_SUCCEEDED(sq_getclass(vm.v, -1)));
    ASSERT_TRUE(SQ_SUCCEEDED(sq_createinstance(vm.v, -1)));
    EXPECT_FALSE(vm.method(-1, "match", {"a"}));
    EXPECT_EQ(vm.lastError(), "invalid regexp");
}

struct ErrorCase {
    const char* pattern;
    const char* message;
};

class StdlibRegexpErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(StdlibRegexpErrorTest, CompileErrorBecomesTheScriptError)
{
    StdlibTestVm vm;
    EXPECT_FALSE(compileRegexp(vm, GetParam().pattern));
    EXPECT_EQ(vm.lastError(), GetParam().message);
}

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

TEST(StdlibRegexpTest, DeeplyNestedPatternIsAnErrorNotACrash)
{
    StdlibTestVm vm;
    std::string pattern(100000, '(');
    EXPECT_FALSE(compileRegexp(vm, pattern.c_str()));
    EXPECT_EQ(vm.lastError(), "pattern nested too deeply");
}

}  // namespace
