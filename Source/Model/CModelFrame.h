#pragma once
// One frame (bone) of a model. Besides the transform-tree links it inherits
// from CFrame, a model frame sits in the model's own frame tree
// (modelParent/modelChildren), which the model walks itself when it brings
// its frames up to date; so updateWorldMatrix does nothing here. Links are
// plain pointers: a frame never keeps its model children alive, and
// destroying a frame turns its model children into roots.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "App/CFrame.h"
#include "Scene/SRigidBodyFrame.h"
#include "Vurne/Matrix4x4.h"

namespace Vaskel {

// The pose between a blend source a and the current local matrix b at weight
// w (1 gives a, 0 gives b): position and scale interpolated, each rotation
// axis turned on its own from b towards a (not re-orthonormalised).
Vurne::Matrix4x4 blendFrameMatrix(const Vurne::Matrix4x4& a, float w, const Vurne::Matrix4x4& b);

class CModelFrame : public CFrame {
public:
    explicit CModelFrame(const std::string& name = {}, CModelFrame* modelParent = nullptr);
    ~CModelFrame() override;

    // Detaches from the old model parent, then appends to the new parent's
    // model children (null makes a root). false, and nothing changed, when
    // the new parent is this frame or lies below it in the model tree.
    bool setModelParent(CModelFrame* parent);
    // Erases every occurrence of child from the model children; the child's
    // parent pointer is left as it is.
    void removeModelChild(CModelFrame* child);

    CModelFrame* getModelParent() const { return m_modelParent; }
    const std::vector<CModelFrame*>& getModelChildren() const { return m_modelChildren; }

    // Brings the frame's matrices up to date from its model parent's (or,
    // for a root frame, its transform parent's) matrices of the same pass;
    // with w > 0 the frame shows its captured blend source turned towards
    // its current local matrix by w. Then its transform children follow.
    void updateMatrices(float w);

    // The model computes its frames' matrices; a frame must not recompute its
    // own through the transform tree.
    int updateWorldMatrix() override { return 0; }
    void setWorldMatrix(const Vurne::Matrix4x4& matrix) { worldMatrix = matrix; }

    // The pose a rigid-body record stores for this frame; nothing in the
    // model code moves it, so it stays identity.
    const Vurne::Matrix4x4& getPhysicsMatrix() const { return m_physicsMatrix; }
    // Three words the rigid-body record copies; always zero.
    const std::array<std::uint32_t, 3>& getPhysicsReserved() const { return m_physicsReserved; }
    // The name, pose and reserved words a rigid-body record stores of this frame.
    SRigidBodyFrame rigidBodyFrame() const { return {getName(), m_physicsMatrix, m_physicsReserved}; }

    // The local matrix of the bind pose, as the model file gives it.
    Vurne::Matrix4x4 bindMatrix;
    // The local matrix captured when a pose blend starts.
    Vurne::Matrix4x4 blendSourceMatrix;
    // The bone's offset matrix from the skin data.
    Vurne::Matrix4x4 offsetMatrix;
    // offsetMatrix x world matrix: what skinned meshes read.
    Vurne::Matrix4x4 skinMatrix;
    // The world matrix without pose blending.
    Vurne::Matrix4x4 globalMatrix;
    float blendWeight = 0.0f;

private:
    bool isModelSelfOrDescendant(const CModelFrame* frame) const;

    Vurne::Matrix4x4 m_physicsMatrix;
    std::array<std::uint32_t, 3> m_physicsReserved{};
    CModelFrame* m_modelParent = nullptr;
    std::vector<CModelFrame*> m_modelChildren;
};

}  // namespace Vaskel
