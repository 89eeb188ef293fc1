#pragma once
// CParticleEmitter: where the particles of one system are born. A frame
// named "Emitter" under its system's frame, so a script or a particle can
// move it apart from the system. Its shape comes from the location block of
// the system's definition: none, a point, a circle, a sphere or a box. Each
// spawn asks it for the emission point of particle k of N.
#include "App/CFrame.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {

class CParticle;

namespace Particle {

class CParticleObject;

class CParticleEmitter : public CFrame {
public:
    enum EShape { kNone = 0, kPoint = 1, kCircle = 2, kSphere = 3, kBox = 4 };
    enum EBoxMode { kBoxFaces = 0, kBoxInside = 1, kBoxEdges = 2 };
    // Bits of the box faces that emit.
    enum EBoxFace { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8, kFront = 16, kBack = 32 };

    explicit CParticleEmitter(CParticle* system);

    // Reads the shape from the system's definition; 0.
    int setup();
    // Stores the emission point of particle into it; 0.
    int emit(CParticleObject& particle);
    // The point of particle k of count (the shape none gives the origin).
    Vurne::Vector3D emissionPoint(int k, int count);

    // The frame parent's scale, (1, 1, 1) without one.
    Vurne::Vector3D getScale() override;

private:
    Vurne::Vector3D circlePoint(int k, int count);
    Vurne::Vector3D spherePoint(int k, int count);
    Vurne::Vector3D boxPoint();
    // 0..J uniformly (0 when J is 0).
    float jitter(float range);
    // Which axis (0 x, 1 y, 2 z) a face point goes on, or -1 for none.
    int pickBoxAxis();
    bool axisEmits(int axis) const;
    // The near (left, top, front) or far end of an axis.
    float boxFace(int axis, bool nearFace) const;
    float boxUniform(int axis);

    CParticle* m_system;
    int m_shape = kNone;
    float m_circleRadius = 0.0f;
    Vurne::Vector3D m_circleAxis{0.0f, 0.0f, 1.0f};
    int m_circleRandomRadius = 0;
    int m_circleSpectrum = 0;
    float m_circleFirstAngle = 0.0f;
    float m_circleStep = 0.0f;
    float m_circleJitter = 0.0f;
    float m_sphereRadius = 0.0f;
    int m_sphereRandomRadius = 0;
    int m_sphereSpectrum = 0;
    float m_latitudeStart = 0.0f;
    float m_longitudeStart = 0.0f;
    float m_latitudeEnd = 0.0f;
    float m_longitudeEnd = 0.0f;
    // Per axis x, y, z: the near end (left, top, front) and the far end.
    float m_boxNear[3] = {};
    float m_boxFar[3] = {};
    Vurne::Vector3D m_boxRotation;
    int m_boxMode = kBoxFaces;
    int m_boxFaces = 0;
};

}  // namespace Particle
}  // namespace Vaskel
