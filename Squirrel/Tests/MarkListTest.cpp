// The collector's marking where its work list is full or was refused: what
// does not fit waits on the object chain, each object is taken from there at
// most once whatever the data's shape, and every kind of container keeps what
// it holds through the collections.
#include <gtest/gtest.h>

#include <string>

#include "ScriptTestSupport.h"
#include "sqpcheader.h"
#include "sqstate.h"
#include "sqvm.h"

namespace {

using script_test::Machine;

SQMarkList& markListOf(Machine& m)
{
    return _ss(m.v)->_marklist;
}

// The objects on the machine's chain, or -1 where a link does not point
// back (marking moves objects along it) or a mark was left set.
SQInteger chainLength(Machine& m)
{
    SQInteger n = 0;
    SQCollectable* prev = nullptr;
    for (SQCollectable* c = _ss(m.v)->_gc_chain; c; prev = c, c = c->_next, ++n)
        if (c->_prev != prev || c->_gcmarked) return -1;
    return n;
}

// Data that fills a small work list, kept by the global `data`; sum() reads
// every value back.
struct SShape {
    const char* name;
    const char* build;
    const char* sum;
};

const SShape kShapes[] = {
    {"records appended at the tail, each holding 8 small tables",
     "local head = [null], tail = head\n"
     "for (local i = 0; i < 2000; i++) {\n"
     "  local r = []; for (local k = 0; k < 8; k++) r.append({ v = i + k }); r.append(null)\n"
     "  tail[tail.len() - 1] = r; tail = r\n"
     "}\n"
     "::data <- head\n"
     "function sum() { local s = 0; for (local r = ::data[0]; r; r = r[8]) for (local k = 0; k < 8; k++) s "
     "+= "
     "r[k].v; return s }\n",
     "16048000"},
    {"a list of [{v = i}, next] nodes appended at the tail",
     "::data <- [{ v = 0 }, null]; local tail = ::data\n"
     "for (local i = 1; i < 5000; i++) { local node = [{ v = i }, null]; tail[1] = node; tail = node }\n"
     "function sum() { local s = 0; for (local n = ::data; n; n = n[1]) s += n[0].v; return s }\n",
     "12497500"},
    {"a list of [{v = i}, next] nodes made head first",
     "::data <- null\n"
     "for (local i = 0; i < 5000; i++) ::data = [{ v = i }, ::data]\n"
     "function sum() { local s = 0; for (local n = ::data; n; n = n[1]) s += n[0].v; return s }\n",
     "12497500"},
    {"tables appended to each other's delegates and members",
     "::data <- delegate { d = 0 } : { v = 0 }\n"
     "local tail = ::data\n"
     "for (local i = 1; i < 5000; i++) {\n"
     "  local t = { v = i }\n"
     "  tail.next <- delegate { d = i } : t\n"
     "  tail = t\n"
     "}\n"
     "function sum() {\n"
     "  local s = 0\n"
     "  for (local t = ::data; t; t = (\"next\" in t) ? t.next : null) s += t.v + t.d\n"
     "  return s\n"
     "}\n",
     "24995000"},
    {"tables linked in a shuffled order",
     "local t = array(5000), x = 1\n"
     "foreach (i, _ in t) t[i] = { v = i }\n"
     "for (local i = t.len() - 1; i > 0; i--) {\n"
     "  x = (x * 1103515245 + 12345) & 0x7FFFFFFF\n"
     "  local j = x % (i + 1), s = t[i]\n"
     "  t[i] = t[j]; t[j] = s\n"
     "}\n"
     "for (local i = 1; i < t.len(); i++) t[i - 1].next <- t[i]\n"
     "::data <- t[0]\n"
     "function sum() { local s = 0; for (local t = ::data; t; t = (\"next\" in t) ? t.next : null) s += t.v; "
     "return s }\n",
     "12497500"},
    {"one wide array of tables",
     "::data <- array(20000)\n"
     "foreach (i, _ in ::data) ::data[i] = { v = i }\n"
     "function sum() { local s = 0; foreach (t in ::data) s += t.v; return s }\n",
     "199990000"},
};

// A collection of each shape with a list of no entries (its mapping refused)
// and of a few: each reachable object is taken from the chain at most once,
// and with no list exactly once. Passes over the whole chain per overflow
// would take each object many times over.
TEST(MarkListTest, MarkingTakesEachObjectFromTheChainAtMostOnce)
{
    for (const SShape& shape : kShapes) {
        for (size_t entries : {size_t{0}, size_t{16}}) {
            SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(entries) + " entries");
            Machine m;
            ASSERT_TRUE(m.run(shape.build)) << m.output();
            markListOf(m).Limit(entries);
            sq_collectgarbage(m.v);
            const SQInteger live = chainLength(m);
            ASSERT_GT(live, 5000);
            const size_t taken = markListOf(m).ScannedFromChain();
            if (entries == 0)
                EXPECT_EQ(taken, (size_t)live);
            else
                EXPECT_GT(taken, 0u);
            EXPECT_LE(taken, (size_t)live);
            EXPECT_EQ(m.eval("return sum()"), shape.sum);
        }
    }
}

SQInteger returnOuterValue(HSQUIRRELVM)
{
    return 1;  // the native closure's one outer value is on the stack's top
}

// nativeholding(x): a native closure with x as its outer value, returning it.
SQInteger nativeHolding(HSQUIRRELVM v)
{
    sq_push(v, 2);
    sq_newclosure(v, returnOuterValue, 1);
    return 1;
}

// userdatawith(delegate): a userdata with that delegate.
SQInteger userDataWith(HSQUIRRELVM v)
{
    sq_newuserdata(v, sizeof(SQInteger));
    sq_push(v, 2);
    sq_setdelegate(v, -2);
    return 1;
}

// Levels appended at the tail, each holding {v = i} in every kind of
// container and a dropped cycle through every kind; check() reads each
// level's values back and names the ones that are not i.
const char* const kEveryKind =
    "class Base </ kind = \"base\" /> {\n"
    "  tag = null; static shared = [\"s\"]\n"
    "  constructor(t) { tag = t }\n"
    "  function read() { return tag.v }\n"
    "}\n"
    "function level(i) {\n"
    "  local C = class extends Base { own = { v = i }; extra = null }\n"
    "  local inst = C({ v = i })\n"
    "  local l = delegate { dv = i } : { i = i, next = null, inst = inst, arr = [{ v = i }] }\n"
    "  l.f <- function(d = { v = i }) : (inst) { return [inst, d] }\n"
    "  l.g <- (function(t) { while (true) yield t.v })({ v = i }); resume l.g\n"
    "  l.th <- newthread(function(t) { while (true) suspend(t.v) }); l.th.call({ v = i })\n"
    "  l.native <- nativeholding({ v = i })\n"
    "  l.ud <- userdatawith({ uv = i })\n"
    "  l.weak <- inst.weakref()\n"
    "  l.cls <- C\n"
    // The dropped cycles: one through each kind.
    "  local t = {}; t.me <- t; l.gone <- t.weakref()\n"
    "  local a = []; a.append(a)\n"
    "  local c = {}; c.f <- function() : (c) { return c }\n"
    "  local gi = C({ v = i }); gi.extra = gi\n"
    "  local gt = {}; local g = (function(t) { while (true) yield t })(gt); resume g; gt.g <- g\n"
    "  local tt = {}; local th = newthread(function(t) { suspend(t) }); th.call(tt); tt.th <- th\n"
    "  local nt = {}; nt.f <- nativeholding(nt)\n"
    "  local ut = {}; ut.u <- userdatawith(ut)\n"
    "  local ct = {}; local K = class { held = ct }; ct.k <- K\n"
    "  return l\n"
    "}\n"
    "::first <- level(0); local last = ::first\n"
    "for (local i = 1; i < 300; i++) { local l = level(i); last.next = l; last = l }\n"
    "function check() {\n"
    "  local n = 0, wrong = \"\"\n"
    "  for (local l = ::first; l; l = l.next) {\n"
    "    local i = l.i, f = l.f()\n"
    "    local got = [l.dv, l.arr[0].v, l.inst.read(), l.inst.own.v, f[0].tag.v, f[1].v, resume l.g,\n"
    "      l.th.wakeup(), l.native().v, l.ud.uv, l.weak == l.inst ? i : \"lost\",\n"
    "      l.gone == null ? i : \"kept\", l.cls.getattributes(null) ? \"attributes\" : i,\n"
    "      Base.getattributes(null).kind == \"base\" && l.cls.shared[0] == \"s\" ? i : \"base\"]\n"
    "    foreach (k, x in got) if (x != i) wrong += \" level \" + i + \" value \" + k + \": \" + x\n"
    "    n++\n"
    "  }\n"
    "  return n + \" levels\" + wrong\n"
    "}\n";

// The same graph collected twice with the full list, a list of no entries
// and lists of a few: the same garbage is freed and every value read back.
TEST(MarkListTest, EveryKindOfContainerKeepsWhatItHoldsThroughCollections)
{
    SQInteger freedWithTheFullList = -1;
    for (size_t entries : {SQMarkList::kCapacity, size_t{0}, size_t{1}, size_t{7}}) {
        SCOPED_TRACE(std::to_string(entries) + " entries");
        Machine m;
        m.defineFunction("nativeholding", nativeHolding, 2);
        m.defineFunction("userdatawith", userDataWith, 2, ".t");
        ASSERT_TRUE(m.run(kEveryKind)) << m.output();
        markListOf(m).Limit(entries);
        const SQInteger freed = sq_collectgarbage(m.v);
        if (entries == SQMarkList::kCapacity)
            freedWithTheFullList = freed;
        else
            EXPECT_GT(markListOf(m).ScannedFromChain(), 0u);
        EXPECT_EQ(freed, freedWithTheFullList);
        EXPECT_GE(freed, 300 * 10);
        EXPECT_GT(chainLength(m), 0);
        EXPECT_EQ(m.eval("return check()"), "300 levels");
        EXPECT_EQ(sq_collectgarbage(m.v), 0);
        EXPECT_GT(chainLength(m), 0);
        EXPECT_EQ(m.eval("return check()"), "300 levels");
    }
}

}  // namespace
