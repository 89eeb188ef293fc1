/*
 * Keeps a camera's settings and derives its matrices from them: each setter stores its values and
 * then calls recompute, which reads both the look-at and the projection state.
 */
#include "Render/CCamera.h"

namespace Vurne {

CCamera::CCamera()
{
    recompute();
}

void CCamera::SetPerspective(float fovRadians, float aspect, float nearZ, float farZ)
{
    m_fovRadians = fovRadians;
    m_aspect = aspect;
    m_near = nearZ;
    m_far = farZ;
    m_orthographic = false;
    recompute();
}

void CCamera::SetOrtho(float width, float height, float nearZ, float farZ)
{
    m_orthoWidth = width;
    m_orthoHeight = height;
    // A zero height keeps the previous aspect instead of dividing by zero; 1920 by 1080 gives
    // about 1.78.
    m_aspect = height != 0.0f ? width / height : m_aspect;
    m_near = nearZ;
    m_far = farZ;
    m_orthographic = true;
    recompute();
}

void CCamera::LookAt(const Vector3D& eye, const Vector3D& target, const Vector3D& up)
{
    m_eye = eye;
    m_target = target;
    m_up = up;
    recompute();
}

void CCamera::GetLookAt(Vector3D* eye, Vector3D* target, Vector3D* up)
{
    if (eye) *eye = m_eye;
    if (target) *target = m_target;
    if (up) *up = m_up;
}

void CCamera::recompute()
{
    m_view = Matrix4x4::LookAt(m_eye, m_target, m_up);
    m_projection = m_orthographic ? Matrix4x4::Ortho(m_orthoWidth, m_orthoHeight, m_near, m_far)
                                  : Matrix4x4::Perspective(m_fovRadians, m_near, m_far, m_aspect);
    // Vectors are rows here, so the view, which applies first, stands on the left.
    m_viewProjection = m_view * m_projection;
    m_inverseView = m_view.Inverse();
}

}  // namespace Vurne
