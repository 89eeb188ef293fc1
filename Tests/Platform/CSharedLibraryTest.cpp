// Libraries opened at first use: what a missing library or function reports,
// and that the first outcome is the one every later call sees.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Platform/CSharedLibrary.h"

using Platform::CSharedLibrary;

namespace {

using Cosine = double (*)(double);

}  // namespace

// Opens the library twice through the same callback and counts how often the callback runs, so the
// second round shows that a kept success is answered without resolving anything again.
TEST(CSharedLibrary, OpenOnceResolvesTheFunctionsOfTheLibrary)
{
    Cosine cosine = nullptr;
    int resolveCalls = 0;
    // The array length matches the number of names given, here one. Both rounds pass this one
    // lambda, hence one type, which is what lets the second round meet the outcome of the first.
    const auto resolveAll = [&](const CSharedLibrary(&library)[1], std::string& failure) {
        ++resolveCalls;
        library[0].resolve("cos", cosine, failure);
    };
    for (int call = 0; call < 2; ++call) {
        // Starts non-empty to show that success clears the message, even in the round where the
        // callback does not run.
        std::string failure = "stale";
        ASSERT_TRUE(CSharedLibrary::openOnce({"libm.so.6"}, resolveAll, failure)) << failure;
        EXPECT_EQ(failure, "");
    }
    EXPECT_EQ(resolveCalls, 1);
    ASSERT_NE(cosine, nullptr);
    EXPECT_EQ(cosine(0.0), 1.0);
}

TEST(CSharedLibrary, OpenOnceNamesWhatIsMissingOnEveryCall)
{
    struct Case {
        const char* name;
        bool (*load)(std::string& failure);
        const char* expected;
    };
    // Each load is its own lambda type, so each keeps its own outcome.
    const Case cases[] = {
        {"missing library",
         [](std::string& failure) {
             // The first library opens and the second does not, so a partly opened set must never
             // reach the callback.
             return CSharedLibrary::openOnce(
                 {"libm.so.6", "libvaskel-no-such-library.so.1"},
                 [](const CSharedLibrary(&)[2], std::string&) {
                     ADD_FAILURE() << "resolved without its libraries";
                 },
                 failure);
         },
         "libvaskel-no-such-library.so.1 cannot be loaded: "},
        {"missing function",
         [](std::string& failure) {
             return CSharedLibrary::openOnce(
                 {"libm.so.6"},
                 [](const CSharedLibrary(&library)[1], std::string& failure) {
                     // The callback returns nothing, so the text that resolve puts in its failure
                     // argument is what makes openOnce return false.
                     Cosine missing = nullptr;
                     library[0].resolve("vaskel_no_such_function", missing, failure);
                 },
                 failure);
         },
         "the function vaskel_no_such_function is missing"},
    };
    for (const Case& c : cases) {
        for (int call = 0; call < 2; ++call) {
            std::string failure;
            EXPECT_FALSE(c.load(failure)) << c.name;
            // With start position 0, rfind matches only a prefix, which leaves the system's own
            // reason after the colon unchecked.
            EXPECT_EQ(failure.rfind(c.expected, 0), 0u) << c.name << ": " << failure;
        }
    }
}
