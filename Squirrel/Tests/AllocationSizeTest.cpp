// Sizes of the machine's memory blocks. Every size computed from a count
// goes through sq_blocksize, which refuses a count past the limit and a size
// past what size_t holds; a refused size is the script error "out of memory",
// never a request for a smaller block than the writes need. The tests never
// allocate what they ask for: requests past 4 GiB are made under an
// allocation cap, which refuses them before anything is allocated, and the
// count limit is lowered so that scripts reach it with little memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <string>

#include "ScriptTestSupport.h"
#include "sqclass.h"
#include "sqobject.h"
#include "sqstate.h"
#include "sqstring.h"
#include "sqtable.h"
#include "squtils.h"
#include "sqvm.h"

namespace {

using script_test::Machine;

constexpr size_t kGiB = size_t(1) << 30;

// Holds the allocation cap for its lifetime.
struct AllocationCap {
    explicit AllocationCap(SQInteger bytes) { sq_vm_setallocationlimit(bytes); }
    ~AllocationCap() { sq_vm_setallocationlimit(-1); }
    AllocationCap(const AllocationCap&) = delete;
    AllocationCap& operator=(const AllocationCap&) = delete;
};

// Holds a lowered count limit for its lifetime.
struct CountLimit {
    explicit CountLimit(SQInteger count) { sq_vm_setcountlimit(count); }
    ~CountLimit() { sq_vm_setcountlimit(-1); }
    CountLimit(const CountLimit&) = delete;
    CountLimit& operator=(const CountLimit&) = delete;
};

struct SizeCase {
    const char* name;
    size_t count;
    size_t elemsize;
    size_t header;
    bool refused;
    size_t bytes;  // when not refused
};

TEST(AllocationSizeTest, BlockSizesAreComputedWithoutWrapping)
{
    const SizeCase cases[] = {
        {"nothing", 0, 16, 0, false, 0},
        {"an array's 2^28 values", size_t(1) << 28, 16, 0, false, 4 * kGiB},
        {"a table's 2^29 nodes", size_t(1) << 29, 40, 0, false, 20 * kGiB},
        {"the longest string", SQ_MAX_COUNT, 1, 32, false, SQ_MAX_COUNT + 32},
        {"one past the longest string", SQ_MAX_COUNT + 1, 1, 0, true, 0},
        {"a negative SQInteger count", (size_t)(SQInteger)-1, 1, 0, true, 0},
        {"a product past size_t", SQ_MAX_COUNT, SIZE_MAX / 2, 0, true, 0},
        {"a header past size_t", 1, 1, SIZE_MAX, true, 0},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refused) {
            EXPECT_THROW(sq_blocksize(c.count, c.elemsize, c.header), std::bad_alloc);
        } else {
            EXPECT_EQ(sq_blocksize(c.count, c.elemsize, c.header), c.bytes);
        }
    }
    EXPECT_EQ(sq_checkedcount(SQ_MAX_COUNT), 0x7FFFFFFF);
    EXPECT_THROW(sq_checkedcount(SQ_MAX_COUNT + 1), std::bad_alloc);
    {
        CountLimit limit(100);
        EXPECT_EQ(sq_checkedcount(100), 100);
        EXPECT_THROW(sq_blocksize(101, 1), std::bad_alloc);
    }
    EXPECT_EQ(sq_checkedcount(101), 101);
}

// Each grow path asked for a block whose byte size does not fit 32 bits (or
// whose count does not fit an SQInteger): the request is refused whole, never
// cut to a small block that the writes would then run past.
TEST(AllocationSizeTest, RequestsPastFourGibibytesAreRefusedNotWrapped)
{
    Machine m;
    SQSharedState* ss = _ss(m.v);
    static char text[64] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde";
    struct Request {
        const char* name;
        std::function<void()> make;
    };
    const Request requests[] = {
        {"the allocator itself", [] { sq_vm_free(sq_vm_malloc(4 * kGiB), 4 * kGiB); }},
        {"an array's values",
         [] {
             sqallocator<SQObjectPtr> values;
             values.deallocate(values.allocate(size_t(1) << 28), size_t(1) << 28);
         }},
        {"room for more values than 32 bits count",
         [] {
             sqvector<SQObjectPtr> values(1);
             values.reservemore(0xFFFFFFFFu);
         }},
        {"a table's nodes", [ss] { SQObjectPtr t(SQTable::Create(ss, SQInteger(1) << 29)); }},
        {"a string joined from two long parts",
         [ss] { SQObjectPtr s(SQString::Concat(ss, text, 0x40000000, text, 0x40000000)); }},
        {"the scratch pad", [ss] { ss->GetScratchPad(0x7FFFFFFF); }},
    };
    for (const Request& r : requests) {
        SCOPED_TRACE(r.name);
        AllocationCap cap(64 << 20);
        EXPECT_THROW(r.make(), std::bad_alloc);
    }
    EXPECT_EQ(m.eval("return \"ok \" + [1, 2, 3].len()"), "ok 3");
}

struct ScriptCase {
    const char* name;
    const char* script;
    const char* result;
};

// Every way a script grows storage, run until the count limit stops it: the
// script catches "out of memory", and what it built so far is intact.
TEST(AllocationSizeTest, GrowingPastTheCountLimitIsAScriptError)
{
    const ScriptCase cases[] = {
        {"append",
         "local a = []\ntry { while (true) a.append(a.len()) } catch (e) { return e + \" \" + a.len() }",
         "out of memory 512"},
        {"push",
         "local a = []\ntry { while (true) a.push(a.len()) } catch (e) { return e + \" \" + a.top() }",
         "out of memory 511"},
        {"insert",
         "local a = []\ntry { while (true) a.insert(0, a.len()) } catch (e) { return e + \" \" + a[0] }",
         "out of memory 511"},
        {"extend", "local a = [1]\ntry { while (true) a.extend(a) } catch (e) { return e + \" \" + a.len() }",
         "out of memory 512"},
        {"array(n)", "try { array(2000, 0) } catch (e) { return e }", "out of memory"},
        {"resize", "local a = [1]\ntry { a.resize(2000) } catch (e) { return e + \" \" + a.len() }",
         "out of memory 1"},
        {"a table",
         "local t = {}\nlocal i = 0\ntry { for (;; i++) t[i] <- i } catch (e) {\n"
         "  return e + \" \" + t.len() + \" \" + (i in t) + \" \" + t[i - 1] }",
         "out of memory 511 false 510"},
        {"a class's fields",
         "class C {}\nlocal i = 0\ntry { for (;; i++) C[\"m\" + i] <- i } catch (e) {\n"
         "  return e + \" \" + ((\"m\" + i) in C) + \" \" + C[\"m\" + (i - 1)] + \" \" + C().m7 }",
         "out of memory false 510 7"},
        {"a class's methods",
         "class C {}\nlocal i = 0\ntry { for (;; i++) C[\"f\" + i] <- function() { return 1 } } catch (e) {\n"
         "  return e + \" \" + ((\"f\" + i) in C) + \" \" + C()[\"f\" + (i - 1)]() }",
         "out of memory false 1"},
        {"a string doubled",
         "local s = \"x\"\ntry { while (true) s += s } catch (e) { return e + \" \" + s.len() }",
         "out of memory 512"},
        {"a string built by format",
         "local s = \"\"\nfor (local i = 0; i < 600; i++) s += \"y\"\n"
         "try { format(\"%s%s\", s, s) } catch (e) { return e }",
         "out of memory"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        ASSERT_TRUE(m.compile(c.script)) << m.lastError();
        {
            CountLimit limit(1000);
            ASSERT_TRUE(m.callTop(true)) << m.output();
        }
        sq_tostring(m.v, -1);
        const SQChar* s = "";
        sq_getstring(m.v, -1, &s);
        EXPECT_EQ(std::string(s), c.result);
        sq_pop(m.v, 2);
        EXPECT_EQ(
            m.eval("local a = []\nfor (local i = 0; i < 3000; i++) a.append(\"x\" + i)\nreturn a.len()"),
            "3000");
    }
}

// A class's member map keeps a field's or a method's index below its kind
// bits: the limit on each is the first index those bits cannot hold.
TEST(AllocationSizeTest, AClassHoldsNoMoreMembersThanItsIndexesCanName)
{
    const SQInteger last = (SQInteger)SQ_MAX_CLASS_MEMBERS - 1;
    EXPECT_EQ(SQClass::MaxMembers(), SQUnsignedInteger(1) << 24);
    EXPECT_EQ(_member_idx(SQObjectPtr(_make_field_idx(last))), last);
    EXPECT_EQ(_member_idx(SQObjectPtr(_make_method_idx(last))), last);
    EXPECT_NE(_member_idx(SQObjectPtr(_make_field_idx(last + 1))), last + 1);
    CountLimit limit(600);
    EXPECT_EQ(SQClass::MaxMembers(), 600u);
}

// A class filled to the member limit (lowered with the count limit) refuses
// the next field or method with a script error, and keeps what it has: its
// members and its instances' values read as they were, a member it has can
// still be set, and the other kind still has room.
TEST(AllocationSizeTest, TheMemberPastTheLimitIsAScriptError)
{
    const ScriptCase cases[] = {
        {"fields",
         "for (local i = 0; i < 600; i++) C[\"m\" + i] <- i\n"
         "::probe <- function() {\n"
         "  try { C.m600 <- 600 } catch (e) {\n"
         "    C.m0 <- -1; C.f <- function() { return \"f\" }\n"
         "    return e + \" \" + (\"m600\" in C) + \" \" + C.m599 + \" \" + C().m599 + \" \" + C.m0 + \" \" "
         "+ C().f() }\n"
         "}\n",
         "too many members false 599 599 -1 f"},
        {"methods",
         "for (local i = 0; i < 600; i++) C[\"f\" + i] <- function() { return 7 }\n"
         "::probe <- function() {\n"
         "  try { C.f600 <- function() { return 8 } } catch (e) {\n"
         "    C.x <- 1\n"
         "    return e + \" \" + (\"f600\" in C) + \" \" + C().f599() + \" \" + C().x }\n"
         "}\n",
         "too many members false 7 1"},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        ASSERT_TRUE(m.run(std::string("class C {}\n") + c.script)) << m.output();
        CountLimit limit(600);
        EXPECT_EQ(m.eval("return ::probe()"), c.result);
    }
}

// A compiled function's instructions are counted as the machine counts
// them: more than the limit fail to compile with the error.
TEST(AllocationSizeTest, CompilingPastTheCountLimitFailsWithTheError)
{
    Machine m;
    std::string text = "local x = 0\n";
    for (int i = 0; i < 1500; i++) text += "x++\n";
    text += "return x";
    {
        CountLimit limit(1000);
        EXPECT_FALSE(m.compile(text));
    }
    EXPECT_EQ(m.lastError(), "out of memory");
    EXPECT_EQ(m.eval(text), "1500");
}

// A table that could not grow took the key of the failed insert out again;
// once memory is back it grows as before.
TEST(AllocationSizeTest, ATableThatCannotGrowKeepsItsSlotsWhole)
{
    Machine m;
    ASSERT_TRUE(
        m.compile("::t <- {}\n::i <- 0\ntry { for (;; ::i++) ::t[::i] <- ::i } catch (e) { return e }"));
    {
        AllocationCap cap(4 << 20);
        ASSERT_TRUE(m.callTop(true)) << m.output();
    }
    sq_pop(m.v, 1);
    EXPECT_EQ(m.eval("local n = 0\nforeach (k, v in ::t) { if (k != v) return \"mismatch\"; n++ }\n"
                     "return (::i in ::t) + \" \" + (n == ::t.len()) + \" \" + (n == ::i)"),
              "false true true");
    EXPECT_EQ(m.eval("for (local k = 0; k < 2 * ::i; k++) ::t[k] <- -k\n"
                     "return ::t.len() == 2 * ::i && ::t[::i] == -::i"),
              "true");
}

}  // namespace
