/*
 * Holds a camera's look-at, perspective and orthographic settings beside the matrices built from
 * them. The setters write the settings and recompute replaces all the matrices, so the matrix
 * getters only hand out stored results. The two projection kinds keep their own sizes but share
 * the aspect and the near and far distances.
 */
#pragma once
// CCamera: view and projection matrices on the CPU. Every setter recomputes
// the derived matrices at once, so Update is never required (a scene may
// set its camera without calling it).
#include "Render/MathTypes.h"
#include "Vurne/ICamera.h"

namespace Vurne {

class CCamera final : public TRefCounted<ICamera> {
public:
    CCamera();

    void SetPerspective(float fovRadians, float aspect, float nearZ, float farZ) override;
    void SetOrtho(float width, float height, float nearZ, float farZ) override;
    void LookAt(const Vector3D& eye, const Vector3D& target, const Vector3D& up) override;
    void Update() override { recompute(); }

    // This and the other matrix getters return pointers to members, so the contents change in
    // place at the next setter call.
    const Matrix4x4* GetViewMatrix() override { return &m_view; }
    const Matrix4x4* GetProjectionMatrix() override { return &m_projection; }
    const Matrix4x4* GetViewProjectionMatrix() override { return &m_viewProjection; }
    const Matrix4x4* GetInverseViewMatrix() override { return &m_inverseView; }
    // The same matrix as the inverse view, so it carries the eye's translation as well as the
    // rotation.
    const Matrix4x4* GetOrientationMatrix() override { return &m_inverseView; }

    // Radians to degrees: the default 0.7853982 gives 45.
    float GetFov() override { return m_fovRadians * 57.29577951308232f; }
    float GetAspect() override { return m_aspect; }
    float GetNear() override { return m_near; }
    float GetFar() override { return m_far; }
    int IsOrthographic() override { return m_orthographic ? 1 : 0; }
    float GetOrthoWidth() override { return m_orthoWidth; }
    float GetOrthoHeight() override { return m_orthoHeight; }
    void GetLookAt(Vector3D* eye, Vector3D* target, Vector3D* up) override;
    Vector3D GetEyePosition() override { return m_eye; }
    // Points from the target to the eye and is not normalised: the defaults give (0, 0, -512).
    Vector3D GetViewVector() override { return m_eye - m_target; }

private:
    void recompute();

    Vector3D m_eye{0, 0, -512};
    Vector3D m_target{0, 0, 0};
    Vector3D m_up{0, 1, 0};
    float m_fovRadians = 0.7853982f;
    float m_aspect = 1.0f;
    float m_near = 10.0f;
    float m_far = 10000000.0f;
    bool m_orthographic = false;
    float m_orthoWidth = 0.0f;
    float m_orthoHeight = 0.0f;
    Matrix4x4 m_view;
    Matrix4x4 m_projection;
    Matrix4x4 m_viewProjection;
    Matrix4x4 m_inverseView;
};

}  // namespace Vurne
