#pragma once
// A node of the transform tree. world = local x parent's world (row
// vectors). Parent and child links are plain pointers: a frame never keeps
// its children alive, and destroying a parent turns its children into
// roots. The tree never contains a loop: setParent refuses a parent that
// is the frame itself or one of its descendants.
#include <string>
#include <vector>

#include "App/CObject.h"
#include "Vurne/Matrix4x4.h"
#include "Vurne/Vector2D.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {

class CFrame : public CObject {
public:
    explicit CFrame(const std::string& name = {}, CFrame* parent = nullptr);
    ~CFrame() override;

    // Detaches from the current parent, then attaches at the end of the new
    // parent's children (null leaves a root). false, and nothing changed,
    // when the new parent is this frame or lies below it.
    bool setParent(CFrame* parent);
    // Removes every occurrence of child from the children; the child's
    // parent pointer is left as it is.
    void removeChild(CFrame* child);
    // True when frame is this frame or one of its descendants.
    bool isSelfOrDescendant(const CFrame* frame) const;

    CFrame* getParent() const { return m_parent; }
    const std::vector<CFrame*>& getChildren() const { return m_children; }
    // The parent's world matrix, identity without a parent.
    Vurne::Matrix4x4 getParentWorldMatrix() const;

    const Vurne::Matrix4x4& getLocalMatrix() const { return localMatrix; }
    void setLocalMatrix(const Vurne::Matrix4x4& matrix) { localMatrix = matrix; }
    const Vurne::Matrix4x4& getWorldMatrix() const { return worldMatrix; }

    // world = local x parent's world, then every child in list order; 0.
    virtual int updateWorldMatrix();
    // The screen size of the application; (0, 0) without one.
    virtual Vurne::Vector2D getSize();
    // The parent's size; the screen size without a parent.
    virtual Vurne::Vector2D getParentSize();
    virtual Vurne::Vector3D getScale() { return {1.0f, 1.0f, 1.0f}; }

protected:
    // The application's screen size as floats, (0, 0) without an application.
    static Vurne::Vector2D screenSize();
    // Runs updateWorldMatrix on every child, in list order.
    void updateChildren();

    Vurne::Matrix4x4 localMatrix;
    Vurne::Matrix4x4 worldMatrix;

private:
    CFrame* m_parent = nullptr;
    std::vector<CFrame*> m_children;
};

}  // namespace Vaskel
