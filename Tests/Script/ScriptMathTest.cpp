// The math registers as script globals and the SQMATH_* functions: which
// registers each function reads and which it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "Script/ScriptBinding.h"
#include "Script/ScriptMath.h"
#include "ScriptBindingTestVm.h"
#include "Vurne/Matrix4x4.h"
#include "Vurne/Quaternion.h"
#include "Vurne/Vector3D.h"

namespace {

using Vaskel::Squirrel::SMathRegisters;
using Vurne::Matrix4x4;
using Vurne::Quaternion;
using Vurne::Vector3D;

// Checks the vector and quaternion functions that scripts call without arguments, since operands
// and results travel through a shared block of float registers. Scripts see each register as a
// global named SQMATH_..., and the tests can look at the same storage through `registers`. A table
// pairs each function with a result computed directly by the math classes. Operands are set again
// before every case, because a case leaves its results behind.
class ScriptMathTest : public testing::Test {
protected:
    ScriptMathTest()
    {
        Vaskel::Squirrel::bindMathRegisters(registers);
        Vaskel::Squirrel::registerMathFunctions(vm.v, registers);
    }

    // Sets the operands from script, with every result register first set to 9.
    void setOperands()
    {
        // These numbers must stay equal to kA, kB, kP and kQ below, from which the expected
        // results are computed. A failure here only leaves this helper, and the calling test goes
        // on.
        ASSERT_EQ(vm.run("SQMATH_V3_1_X = 1.0; SQMATH_V3_1_Y = 2.0; SQMATH_V3_1_Z = 3.0;"
                         "SQMATH_V3_2_X = 4.0; SQMATH_V3_2_Y = -5.0; SQMATH_V3_2_Z = 6.0;"
                         "SQMATH_Q_1_X = 30.0; SQMATH_Q_1_Y = 0.2; SQMATH_Q_1_Z = 0.3; SQMATH_Q_1_W = 0.9;"
                         "SQMATH_Q_2_X = 0.5; SQMATH_Q_2_Y = -0.5; SQMATH_Q_2_Z = 0.1; SQMATH_Q_2_W = 0.7;"
                         "SQMATH_RET_1 = 9.0; SQMATH_RET_2 = 9.0; SQMATH_RET_3 = 9.0; SQMATH_RET_4 = 9.0;"
                         "SQMATH_RET_5 = 9.0"),
                  "");
    }

    // Declared before the machine, so it is destroyed after it: the script globals refer to this
    // storage for as long as the machine exists.
    SMathRegisters registers;
    ScriptBindingTestVm vm;
};

const Vector3D kA{1, 2, 3};
const Vector3D kB{4, -5, 6};
// The first component is 30 because SQMATH_V3_RotAxis takes its angle from SQMATH_Q_1_X. In the
// same way kB.x = 4 serves as the scalar for MulS and DivS and as the angle for SQMATH_Q_RotAxis.
const Quaternion kP{30, 0.2f, 0.3f, 0.9f};
const Quaternion kQ{0.5f, -0.5f, 0.1f, 0.7f};
// The value every result register holds before a call. Finding it afterwards means the function
// did not write there.
constexpr float kKept = 9.0f;

std::vector<float> results(Vector3D v)
{
    // A vector result fills three registers, so the fourth must still hold the old value.
    return {v.x, v.y, v.z, kKept};
}
std::vector<float> results(Quaternion q)
{
    return {q.x, q.y, q.z, q.w};
}
std::vector<float> results(float s)
{
    return {s, kKept, kKept, kKept};
}

// The expected values are held as functions so that they are computed when the case runs, not
// while the table is being initialised.
struct SMathCase {
    const char* name;
    std::function<std::vector<float>()> expected;  // RET_1 .. RET_4
};

// Some are worked out by hand: Dot is 1*4 + 2*(-5) + 3*6 = 12, MulS is (1, 2, 3) times 4, and
// LenSq is 1 + 4 + 9 = 14. The others go through the math classes, so they check which registers
// are read and not the formulas themselves.
const SMathCase kMathCases[] = {
    {"SQMATH_V3_Add",
     [] {
         return results(Vector3D{5, -3, 9});
     }},
    {"SQMATH_V3_Sub",
     [] {
         return results(Vector3D{-3, 7, -3});
     }},
    {"SQMATH_V3_Dot", [] { return results(4.0f - 10.0f + 18.0f); }},
    {"SQMATH_V3_Cross", [] { return results(Vector3D().Cross(kA, kB)); }},
    {"SQMATH_V3_MulS",
     [] {
         return results(Vector3D{4, 8, 12});
     }},
    {"SQMATH_V3_DivS",
     [] {
         return results(Vector3D{0.25f, 0.5f, 0.75f});
     }},
    {"SQMATH_V3_Norm", [] { return results(Vector3D(kA).Normalize()); }},
    {"SQMATH_V3_LenSq", [] { return results(14.0f); }},
    {"SQMATH_V3_Len", [] { return results(std::sqrt(14.0f)); }},
    {"SQMATH_V3_RotZXY",
     [] { return results(Vector3D(kA).TransformCoord(Matrix4x4::RotationZXY(4, -5, 6))); }},
    {"SQMATH_V3_RotAxis", [] { return results(Vector3D(kA).RotationAxis(30, kB)); }},
    {"SQMATH_V3_RotQ", [] { return results(Vector3D(kA).TransformCoord(Matrix4x4(kP))); }},
    {"SQMATH_Q_Add", [] { return results(Quaternion(kP).Add(kQ)); }},
    {"SQMATH_Q_Sub", [] { return results(Quaternion(kP).Sub(kQ)); }},
    {"SQMATH_Q_Mul", [] { return results(Quaternion(kP).Mul(kQ)); }},
    {"SQMATH_Q_Dot", [] { return results(kP.Dot(kQ)); }},
    {"SQMATH_Q_Norm", [] { return results(Quaternion(kP).Normalize()); }},
    {"SQMATH_Q_LenSq", [] { return results(kP.LengthSq()); }},
    {"SQMATH_Q_Len", [] { return results(kP.Length()); }},
    {"SQMATH_Q_Conj", [] { return results(Quaternion(kP).Conjugate()); }},
    {"SQMATH_Q_RotXYZ", [] { return results(Quaternion().RotationXYZ(1, 2, 3)); }},
    {"SQMATH_Q_RotAxis", [] { return results(Quaternion().RotationAxis(4, kA)); }},
};

TEST_F(ScriptMathTest, EachFunctionReadsItsOperandsAndWritesOnlyItsResults)
{
    for (const SMathCase& c : kMathCases) {
        SCOPED_TRACE(c.name);
        setOperands();
        // Copied after the operands are set, so any later difference comes from the function under
        // test.
        SMathRegisters before = registers;
        ASSERT_EQ(
            vm.run(std::string(c.name) + "(); r <- [SQMATH_RET_1, SQMATH_RET_2, SQMATH_RET_3, SQMATH_RET_4]"),
            "");
        std::vector<float> expected = c.expected();
        Vaskel::Squirrel::SquirrelObject r = vm.global("r");
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(r.GetValue(i).GetType(), OT_FLOAT);
            EXPECT_NEAR(r.GetValue(i).ToFloat(), expected[i], 1e-5f) << "SQMATH_RET_" << i + 1;
        }
        // The operand registers come before RET_1 in the enumeration, so this loop shows that none
        // of them was changed. RET_5 is checked as the first register beyond the widest result.
        for (int i = 0; i < SMathRegisters::RET_1; ++i) EXPECT_EQ(registers.values[i], before.values[i]) << i;
        EXPECT_EQ(registers[SMathRegisters::RET_5], kKept);
    }
}

TEST_F(ScriptMathTest, ScalarAndAngleComeFromTheirOwnRegisters)
{
    setOperands();
    // With 100 in Y and Z, only a scalar read from X gives 2 * 4 = 8; either of the others would
    // give 200.
    ASSERT_EQ(vm.run("SQMATH_V3_2_Y = 100.0; SQMATH_V3_2_Z = 100.0; SQMATH_V3_MulS(); m <- SQMATH_RET_2"),
              "");
    EXPECT_FLOAT_EQ(vm.global("m").ToFloat(), 8.0f);
    // The axis is now (0, 0, 1) and the angle 0, so w is cos(0) = 1, although SQMATH_Q_1_X still
    // holds 30.
    ASSERT_EQ(vm.run("SQMATH_V3_1_X = 0.0; SQMATH_V3_1_Y = 0.0; SQMATH_V3_1_Z = 1.0; SQMATH_V3_2_X = 0.0;"
                     "SQMATH_Q_RotAxis(); w <- SQMATH_RET_4"),
              "");
    EXPECT_FLOAT_EQ(vm.global("w").ToFloat(), 1.0f) << "angle 0 from SQMATH_V3_2_X gives the identity";
}

TEST_F(ScriptMathTest, RegistersAreFloatGlobals)
{
    EXPECT_EQ(vm.run("z <- SQMATH_RET_16"), "");
    EXPECT_EQ(vm.global("z").GetType(), OT_FLOAT);
    EXPECT_EQ(vm.global("z").ToFloat(), 0.0f);
    // Assigning an integer to a register converts it to float, unlike function arguments, where an
    // integer is refused for a float.
    ASSERT_EQ(vm.run("SQMATH_V3_1_X = 3; x <- SQMATH_V3_1_X"), "");
    EXPECT_EQ(vm.global("x").GetType(), OT_FLOAT);
    EXPECT_EQ(registers[SMathRegisters::V3_1_X], 3.0f);
    EXPECT_EQ(vm.run("local u = NOT_A_GLOBAL"), "the index 'NOT_A_GLOBAL' does not exist");
    EXPECT_NE(vm.run("NOT_A_GLOBAL = 1"), "");
    // A script value put where a variable record lives is never used as one.
    EXPECT_EQ(vm.run("::_vSQMATH_V3_1_Y <- \"fake\""), "");
    // The slot written above now holds a string, so the assignment must fail with an error and the
    // register must keep its initial 0.
    EXPECT_NE(vm.run("SQMATH_V3_1_Y = 5.0"), "");
    EXPECT_EQ(registers[SMathRegisters::V3_1_Y], 0.0f);
}

TEST_F(ScriptMathTest, AccessInsideACoroutineLeavesTheMainMachineCurrent)
{
    // The function body runs on the coroutine's own machine and touches the registers both before
    // and after being suspended. `first` is the value handed to suspend and `second` the return
    // value, and both read the 2.0 stored in the shared register.
    ASSERT_EQ(vm.run("function body() { SQMATH_RET_1 = 2.0; ::suspend(SQMATH_RET_1); return SQMATH_RET_1 }"
                     "co <- ::newthread(body); first <- co.call(); second <- co.wakeup()"),
              "");
    EXPECT_EQ(Vaskel::Squirrel::BindingVm(), vm.v);
    EXPECT_FLOAT_EQ(vm.global("first").ToFloat(), 2.0f);
    EXPECT_FLOAT_EQ(vm.global("second").ToFloat(), 2.0f);
}

}  // namespace
