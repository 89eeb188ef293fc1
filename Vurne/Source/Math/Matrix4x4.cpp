/*
 * Builds, combines and takes apart 4x4 float matrices for row vectors, with the translation in
 * elements 12 to 14. Most builders fill in the elements directly, and RotationZXY multiplies
 * simpler ones. Input without a usable result, such as a zero axis or a singular matrix, gives the
 * default matrix, which Translation and Scaling rely on being the identity; callers get no other
 * sign of failure. Angles are in degrees, except for the radians of Perspective.
 */
#include "Vurne/Matrix4x4.h"

#include <cmath>
#include <utility>

#include "Vurne/Quaternion.h"

namespace Vurne {

namespace {

constexpr float kRadiansPerDegree = 0.017453292f;

struct SSinCos {
    float s;
    float c;
};

SSinCos sinCosDegrees(float degrees)
{
    const float radians = degrees * kRadiansPerDegree;
    return {std::sin(radians), std::cos(radians)};
}

// Solves the n x n system a x = b in place by Gaussian elimination with
// partial pivoting; false when the system is singular.
template <int N>
bool solveLinear(double (&a)[N][N], double (&b)[N])
{
    // Each pass clears its column in all other rows, not just those below, so no back substitution
    // is needed and the last step only divides by the diagonal.
    for (int column = 0; column < N; ++column) {
        int pivot = column;
        for (int row = column + 1; row < N; ++row)
            if (std::fabs(a[row][column]) > std::fabs(a[pivot][column])) pivot = row;
        if (std::fabs(a[pivot][column]) < 1e-12) return false;
        if (pivot != column) {
            for (int k = 0; k < N; ++k) std::swap(a[pivot][k], a[column][k]);
            std::swap(b[pivot], b[column]);
        }
        for (int row = 0; row < N; ++row) {
            if (row == column) continue;
            const double factor = a[row][column] / a[column][column];
            // Starting at column is enough, as the pivot row is already cleared to the left of it.
            for (int k = column; k < N; ++k) a[row][k] -= factor * a[column][k];
            b[row] -= factor * b[column];
        }
    }
    for (int row = 0; row < N; ++row) b[row] /= a[row][row];
    return true;
}

}  // namespace

Matrix4x4::Matrix4x4(const Quaternion& rotation)
{
    Quaternion q = rotation;
    q.Normalize();
    // A zero quaternion has no direction and leaves the default matrix.
    if (q.LengthSq() == 0.0f) return;
    // The products assume unit length. For 90 degrees about z, z and w are about 0.707, so zz and
    // wz are 0.5 and the first row becomes (0, 1, 0), as in RotationZ.
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    *this = Matrix4x4(1 - 2 * (yy + zz), 2 * (xy + wz), 2 * (xz - wy), 0,  //
                      2 * (xy - wz), 1 - 2 * (xx + zz), 2 * (yz + wx), 0,  //
                      2 * (xz + wy), 2 * (yz - wx), 1 - 2 * (xx + yy), 0,  //
                      0, 0, 0, 1);
}

bool Matrix4x4::operator==(const Matrix4x4& o) const
{
    // The comparison is exact, without a tolerance; a matrix holding NaN is not even equal to
    // itself.
    for (int i = 0; i < 16; ++i)
        if (m[i] != o.m[i]) return false;
    return true;
}

// The left factor acts first on a row vector. Scaling by 2 times a translation by 5 takes x = 1 to
// 7; the other order takes it to 12.
Matrix4x4 Matrix4x4::operator*(const Matrix4x4& o) const
{
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += (*this)(row, k) * o(k, column);
            r(row, column) = sum;
        }
    return r;
}

Matrix4x4 Matrix4x4::Translation(float x, float y, float z)
{
    Matrix4x4 r;
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

Matrix4x4 Matrix4x4::Scaling(float x, float y, float z)
{
    Matrix4x4 r;
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

// A positive angle turns y towards z; RotationY turns z towards x, and RotationZ turns x towards
// y.
Matrix4x4 Matrix4x4::RotationX(float degrees)
{
    const auto [s, c] = sinCosDegrees(degrees);
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}

Matrix4x4 Matrix4x4::RotationY(float degrees)
{
    const auto [s, c] = sinCosDegrees(degrees);
    return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
}

Matrix4x4 Matrix4x4::RotationZ(float degrees)
{
    const auto [s, c] = sinCosDegrees(degrees);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

Matrix4x4 Matrix4x4::RotationZXY(float xDegrees, float yDegrees, float zDegrees)
{
    // With row vectors the turn about z comes first, then x, then y; another order gives another
    // rotation.
    return RotationZ(zDegrees) * RotationX(xDegrees) * RotationY(yDegrees);
}

Matrix4x4 Matrix4x4::RotationAxis(float degrees, const Vector3D& axis)
{
    Vector3D n = axis;
    n.Normalize();
    if (n.LengthSq() == 0.0f) return {};
    const auto [s, c] = sinCosDegrees(degrees);
    const float t = 1.0f - c;
    // For the axis (0, 0, 1) the t terms vanish except in the third diagonal element, where t + c
    // is 1, and the result equals RotationZ.
    return {t * n.x * n.x + c,
            t * n.x * n.y + s * n.z,
            t * n.x * n.z - s * n.y,
            0,
            t * n.x * n.y - s * n.z,
            t * n.y * n.y + c,
            t * n.y * n.z + s * n.x,
            0,
            t * n.x * n.z + s * n.y,
            t * n.y * n.z - s * n.x,
            t * n.z * n.z + c,
            0,
            0,
            0,
            0,
            1};
}

Matrix4x4 Matrix4x4::LookAt(const Vector3D& eye, const Vector3D& at, const Vector3D& up)
{
    // The view looks along positive z: from the origin towards (0, 0, 1) with up (0, 1, 0), the x
    // axis comes out as (1, 0, 0).
    Vector3D zAxis = at - eye;
    zAxis.Normalize();
    Vector3D xAxis;
    xAxis.Cross(up, zAxis).Normalize();
    // This happens when eye and at coincide or up is parallel to the view direction.
    if (zAxis.LengthSq() == 0.0f || xAxis.LengthSq() == 0.0f) return {};
    Vector3D yAxis;
    yAxis.Cross(zAxis, xAxis);
    // The axes stand in the columns because a rotation's inverse is its transpose. The last row
    // moves the eye to the origin: with the eye at z = -5 looking at the origin, the origin lands
    // at z = 5.
    return {xAxis.x, yAxis.x, zAxis.x, 0, xAxis.y,         yAxis.y,         zAxis.y,         0,
            xAxis.z, yAxis.z, zAxis.z, 0, -xAxis.Dot(eye), -yAxis.Dot(eye), -zAxis.Dot(eye), 1};
}

Matrix4x4 Matrix4x4::LookAt(const Vector4D& eye, const Vector4D& at, const Vector4D& up)
{
    return LookAt(eye.XYZ(), at.XYZ(), up.XYZ());
}

Matrix4x4 Matrix4x4::Ortho(float width, float height, float nearZ, float farZ)
{
    if (width == 0.0f || height == 0.0f || nearZ == farZ) return {};
    const float depth = farZ - nearZ;
    // x and y within half the width and height map to -1..1, and depth maps to 0..1. With near 1
    // and far 101, z is scaled by 0.01 and shifted by -0.01.
    return {2.0f / width, 0, 0, 0, 0, 2.0f / height, 0, 0, 0, 0, 1.0f / depth, 0, 0, 0, -nearZ / depth, 1};
}

Matrix4x4 Matrix4x4::Perspective(float fovRadians, float nearZ, float farZ, float aspect)
{
    const float tanHalf = std::tan(fovRadians * 0.5f);
    if (tanHalf == 0.0f || !std::isfinite(tanHalf) || aspect == 0.0f || nearZ == farZ) return {};
    const float yScale = 1.0f / tanHalf;
    const float xScale = yScale / aspect;
    const float zScale = farZ / (farZ - nearZ);
    // The 1 in the third row copies z into w for the later division. With near 1 and far 101,
    // zScale is 1.01: z = 1 gives 0, and z = 101 gives 101 / 101 = 1.
    return {xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, zScale, 1, 0, 0, -nearZ * zScale, 0};
}

// Solves the eight unknowns h of x' = (h0 x + h1 y + h2) / (h6 x + h7 y + 1),
// y' = (h3 x + h4 y + h5) / (h6 x + h7 y + 1) from the four corner pairs.
Matrix4x4 Matrix4x4::Homographic2D(const Vector2D q[4], const Vector2D d[4])
{
    double a[8][8] = {};
    double h[8] = {};
    for (int i = 0; i < 4; ++i) {
        const double x = q[i].x, y = q[i].y;
        // d holds offsets from the corners q, not target positions.
        const double tx = static_cast<double>(q[i].x) + d[i].x;
        const double ty = static_cast<double>(q[i].y) + d[i].y;
        double* rowX = a[2 * i];
        double* rowY = a[2 * i + 1];
        // Multiplying out the denominator makes each equation linear in h. A corner (1, 0) moved
        // to (2, 0) gives h0 + h2 - 2 h6 = 2.
        rowX[0] = x, rowX[1] = y, rowX[2] = 1, rowX[6] = -x * tx, rowX[7] = -y * tx;
        rowY[3] = x, rowY[4] = y, rowY[5] = 1, rowY[6] = -x * ty, rowY[7] = -y * ty;
        h[2 * i] = tx;
        h[2 * i + 1] = ty;
    }
    // Four corners on one line, for example, leave the system singular.
    if (!solveLinear(a, h)) return {};
    Matrix4x4 r;
    // The unknowns go where a row vector (x, y, 0, 1) meets them: column 0 gives x', column 1 y'
    // and column 3 the divisor, so the result must still be divided by w. Element 15 keeps the 1
    // of the default matrix.
    r.m[0] = static_cast<float>(h[0]);
    r.m[4] = static_cast<float>(h[1]);
    r.m[12] = static_cast<float>(h[2]);
    r.m[1] = static_cast<float>(h[3]);
    r.m[5] = static_cast<float>(h[4]);
    r.m[13] = static_cast<float>(h[5]);
    r.m[3] = static_cast<float>(h[6]);
    r.m[7] = static_cast<float>(h[7]);
    return r;
}

Matrix4x4 Matrix4x4::Inverse() const
{
    double a[4][8];
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            a[row][column] = (*this)(row, column);
            a[row][column + 4] = row == column ? 1.0 : 0.0;
        }
    // Gauss-Jordan with partial pivoting on [M | I].
    for (int column = 0; column < 4; ++column) {
        int pivot = column;
        for (int row = column + 1; row < 4; ++row)
            if (std::fabs(a[row][column]) > std::fabs(a[pivot][column])) pivot = row;
        // Unlike solveLinear, this accepts tiny pivots, so matrices with a very small scale can
        // still be inverted.
        if (a[pivot][column] == 0.0 || !std::isfinite(a[pivot][column])) return {};
        if (pivot != column)
            for (int k = 0; k < 8; ++k) std::swap(a[pivot][k], a[column][k]);
        const double inversePivot = 1.0 / a[column][column];
        for (int k = 0; k < 8; ++k) a[column][k] *= inversePivot;
        for (int row = 0; row < 4; ++row) {
            if (row == column) continue;
            // The copy is needed because the loop below overwrites this element while later
            // columns still use the factor.
            const double factor = a[row][column];
            for (int k = 0; k < 8; ++k) a[row][k] -= factor * a[column][k];
        }
    }
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            const float value = static_cast<float>(a[row][column + 4]);
            // A value that fits a double can overflow a float: inverting a scale of 1e-40 would
            // need 1e40.
            if (!std::isfinite(value)) return {};
            r(row, column) = value;
        }
    return r;
}

Matrix4x4 Matrix4x4::Transpose() const
{
    Matrix4x4 r;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) r(row, column) = (*this)(column, row);
    return r;
}

void Matrix4x4::Dissolution(Vector3D* translation, Vector3D* scale, Matrix4x4* rotation) const
{
    // The rows are copied before anything is written, so rotation may point to this same matrix.
    // Null outputs are skipped.
    const Vector3D rows[3] = {GetRight(), GetUp(), GetFront()};
    // Lengths are never negative, so a mirroring stays in the rotation: a scale of -2 on x comes
    // back as 2 with a first row of (-1, 0, 0).
    const Vector3D lengths(rows[0].Length(), rows[1].Length(), rows[2].Length());
    if (translation) *translation = GetPosition();
    if (scale) *scale = lengths;
    if (rotation) {
        *rotation = Matrix4x4();
        const float rowLengths[3] = {lengths.x, lengths.y, lengths.z};
        for (int row = 0; row < 3; ++row) {
            // A row of length zero has no direction, and the test avoids dividing by it.
            const Vector3D unit = rowLengths[row] > 0.0f ? rows[row] / rowLengths[row] : Vector3D();
            (*rotation)(row, 0) = unit.x;
            (*rotation)(row, 1) = unit.y;
            (*rotation)(row, 2) = unit.z;
        }
    }
}

// Replaces only this row, without normalizing it or turning the other axes to match; a caller that
// needs a pure rotation must see to both.
void Matrix4x4::SetFront(const Vector3D& front)
{
    m[8] = front.x;
    m[9] = front.y;
    m[10] = front.z;
}

}  // namespace Vurne
