/*
 * Does vector and quaternion arithmetic for scripts through a shared block of float registers, not
 * through arguments. Each operation copies its operands out of fixed registers, computes, and lets
 * a store overload write the result from RET_1 on. One template turns every operation into a
 * native closure that carries the register block's address as its free variable. The same
 * SMathRegisters object has to go to bindMathRegisters and registerMathFunctions, or scripts would
 * write to one block and the functions work on another.
 */
#include "Script/ScriptMath.h"

#include <string>

#include "Script/ScriptBinding.h"
#include "Script/ScriptVariables.h"
#include "Vurne/Matrix4x4.h"
#include "Vurne/Quaternion.h"
#include "Vurne/Vector3D.h"

namespace Vaskel::Squirrel {

namespace {

using R = SMathRegisters;
using Vurne::Matrix4x4;
using Vurne::Quaternion;
using Vurne::Vector3D;

// The order must match SMathRegisters::Index, since name i is bound to value i. A name too few
// would still compile and leave a null at the end.
constexpr const char* kRegisterNames[R::Count] = {
    "SQMATH_V3_1_X", "SQMATH_V3_1_Y", "SQMATH_V3_1_Z", "SQMATH_V3_2_X", "SQMATH_V3_2_Y", "SQMATH_V3_2_Z",
    "SQMATH_Q_1_X",  "SQMATH_Q_1_Y",  "SQMATH_Q_1_Z",  "SQMATH_Q_1_W",  "SQMATH_Q_2_X",  "SQMATH_Q_2_Y",
    "SQMATH_Q_2_Z",  "SQMATH_Q_2_W",  "SQMATH_RET_1",  "SQMATH_RET_2",  "SQMATH_RET_3",  "SQMATH_RET_4",
    "SQMATH_RET_5",  "SQMATH_RET_6",  "SQMATH_RET_7",  "SQMATH_RET_8",  "SQMATH_RET_9",  "SQMATH_RET_10",
    "SQMATH_RET_11", "SQMATH_RET_12", "SQMATH_RET_13", "SQMATH_RET_14", "SQMATH_RET_15", "SQMATH_RET_16",
};

Vector3D vectorA(R& r)
{
    return {r[R::V3_1_X], r[R::V3_1_Y], r[R::V3_1_Z]};
}
Vector3D vectorB(R& r)
{
    return {r[R::V3_2_X], r[R::V3_2_Y], r[R::V3_2_Z]};
}
// The scalar shares its register with the x of the second vector, so setting one overwrites the
// other.
float scalarS(R& r)
{
    return r[R::V3_2_X];
}
Quaternion quaternionP(R& r)
{
    return {r[R::Q_1_X], r[R::Q_1_Y], r[R::Q_1_Z], r[R::Q_1_W]};
}
Quaternion quaternionQ(R& r)
{
    return {r[R::Q_2_X], r[R::Q_2_Y], r[R::Q_2_Z], r[R::Q_2_W]};
}

// The type of the result picks the overload, which writes one, three or four registers. After a
// quaternion product, a dot product changes only RET_1, and RET_2 to RET_4 still hold the old y, z
// and w.
void store(R& r, float value)
{
    r[R::RET_1] = value;
}

void store(R& r, const Vector3D& value)
{
    r[R::RET_1] = value.x;
    r[R::RET_2] = value.y;
    r[R::RET_3] = value.z;
}

void store(R& r, const Quaternion& value)
{
    r[R::RET_1] = value.x;
    r[R::RET_2] = value.y;
    r[R::RET_3] = value.z;
    r[R::RET_4] = value.w;
}

void v3Add(R& r)
{
    store(r, vectorA(r) + vectorB(r));
}
void v3Sub(R& r)
{
    store(r, vectorA(r) - vectorB(r));
}
void v3Dot(R& r)
{
    store(r, vectorA(r).Dot(vectorB(r)));
}
void v3Cross(R& r)
{
    store(r, Vector3D().Cross(vectorA(r), vectorB(r)));
}
void v3MulS(R& r)
{
    store(r, vectorA(r) * scalarS(r));
}
void v3DivS(R& r)
{
    store(r, vectorA(r) / scalarS(r));
}
void v3Norm(R& r)
{
    store(r, vectorA(r).Normalize());
}
void v3LenSq(R& r)
{
    store(r, vectorA(r).LengthSq());
}
void v3Len(R& r)
{
    store(r, vectorA(r).Length());
}

void v3RotZXY(R& r)
{
    // The second vector holds the three angles, and the first is the point to turn.
    Vector3D angles = vectorB(r);
    store(r, vectorA(r).TransformCoord(Matrix4x4::RotationZXY(angles.x, angles.y, angles.z)));
}

// Both vectors are taken, by the point and the axis, so the angle comes from Q_1_X. Setting it
// overwrites the x of the first quaternion.
void v3RotAxis(R& r)
{
    store(r, vectorA(r).RotationAxis(r[R::Q_1_X], vectorB(r)));
}
void v3RotQ(R& r)
{
    // The rotation is the first quaternion, turned into a matrix; the second one is not read.
    store(r, vectorA(r).TransformCoord(Matrix4x4(quaternionP(r))));
}
void qAdd(R& r)
{
    store(r, quaternionP(r).Add(quaternionQ(r)));
}
void qSub(R& r)
{
    store(r, quaternionP(r).Sub(quaternionQ(r)));
}
void qMul(R& r)
{
    store(r, quaternionP(r).Mul(quaternionQ(r)));
}
void qDot(R& r)
{
    store(r, quaternionP(r).Dot(quaternionQ(r)));
}
void qNorm(R& r)
{
    store(r, quaternionP(r).Normalize());
}
void qLenSq(R& r)
{
    store(r, quaternionP(r).LengthSq());
}
void qLen(R& r)
{
    store(r, quaternionP(r).Length());
}
void qConj(R& r)
{
    store(r, quaternionP(r).Conjugate());
}

// The angles come from the first vector here, while v3RotZXY takes them from the second.
void qRotXYZ(R& r)
{
    Vector3D angles = vectorA(r);
    store(r, Quaternion().RotationXYZ(angles.x, angles.y, angles.z));
}

// The axis is the first vector and the angle is V3_2_X. In v3RotAxis the axis is the second vector
// and the angle is Q_1_X, so a script cannot reuse one setup for both.
void qRotAxis(R& r)
{
    store(r, Quaternion().RotationAxis(scalarS(r), vectorA(r)));
}

// Body of every math closure: its free variable points at the registers.
template <void (*Operation)(R&)>
SQInteger mathFunction(HSQUIRRELVM v)
{
    // The machine pushes free variables after the arguments, so the single one is on the stack top
    // even if a script passes arguments.
    SQUserPointer registers = nullptr;
    if (SQ_FAILED(sq_getuserpointer(v, sq_gettop(v), &registers)) || !registers) {
        return sq_throwerror(v, "Invalid Instance Type");
    }
    Operation(*static_cast<R*>(registers));
    // No script return value: the result is in the registers only.
    return 0;
}

struct SMathFunction {
    const char* name;
    SQFUNCTION function;
};

// Each template instance is a separate SQFUNCTION, so the operation is fixed at compile time. A
// new entry is all it takes to register another one.
constexpr SMathFunction kMathFunctions[] = {
    {"SQMATH_V3_Add", mathFunction<v3Add>},         {"SQMATH_V3_Sub", mathFunction<v3Sub>},
    {"SQMATH_V3_Dot", mathFunction<v3Dot>},         {"SQMATH_V3_Cross", mathFunction<v3Cross>},
    {"SQMATH_V3_MulS", mathFunction<v3MulS>},       {"SQMATH_V3_DivS", mathFunction<v3DivS>},
    {"SQMATH_V3_Norm", mathFunction<v3Norm>},       {"SQMATH_V3_LenSq", mathFunction<v3LenSq>},
    {"SQMATH_V3_Len", mathFunction<v3Len>},         {"SQMATH_V3_RotZXY", mathFunction<v3RotZXY>},
    {"SQMATH_V3_RotAxis", mathFunction<v3RotAxis>}, {"SQMATH_V3_RotQ", mathFunction<v3RotQ>},
    {"SQMATH_Q_Add", mathFunction<qAdd>},           {"SQMATH_Q_Sub", mathFunction<qSub>},
    {"SQMATH_Q_Mul", mathFunction<qMul>},           {"SQMATH_Q_Dot", mathFunction<qDot>},
    {"SQMATH_Q_Norm", mathFunction<qNorm>},         {"SQMATH_Q_LenSq", mathFunction<qLenSq>},
    {"SQMATH_Q_Len", mathFunction<qLen>},           {"SQMATH_Q_Conj", mathFunction<qConj>},
    {"SQMATH_Q_RotXYZ", mathFunction<qRotXYZ>},     {"SQMATH_Q_RotAxis", mathFunction<qRotAxis>},
};

}  // namespace

// The address of each float is recorded, so the register block must not move or be destroyed while
// the machine can still reach these globals.
void bindMathRegisters(SMathRegisters& registers)
{
    for (int i = 0; i < R::Count; ++i) BindVariable(&registers.values[i], kRegisterNames[i]);
}

int registerMathFunctions(HSQUIRRELVM v, SMathRegisters& registers)
{
    SQInteger top = sq_gettop(v);
    for (const SMathFunction& entry : kMathFunctions) {
        sq_pushroottable(v);
        sq_pushstring(v, entry.name, -1);
        // sq_newclosure takes this pointer off the stack as the closure's free variable. That
        // leaves table, name and closure, with the table at -3 for sq_newslot.
        sq_pushuserpointer(v, &registers);
        sq_newclosure(v, entry.function, 1);
        sq_setnativeclosurename(v, -1, entry.name);
        sq_newslot(v, -3, SQFalse);
        sq_settop(v, top);
    }
    return 0;
}

}  // namespace Vaskel::Squirrel
