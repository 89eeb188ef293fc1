/*
 * Keeps both ends of each parent and child link in step and carries matrices down the tree.
 * setParent and the destructor work on the parent pointer and the child list together.
 * updateWorldMatrix reads the parent's stored world matrix before it goes on to the children, so a
 * call on one frame relies on its ancestors being up to date already.
 */
#include "App/CFrame.h"

#include <algorithm>

#include "App/CApp.h"

namespace Vaskel {

CFrame::CFrame(const std::string& name, CFrame* parent) : CObject(name)
{
    setParent(parent);
}

CFrame::~CFrame()
{
    if (m_parent) m_parent->removeChild(this);
    for (CFrame* child : m_children)
        if (child->m_parent == this) child->m_parent = nullptr;
}

bool CFrame::isSelfOrDescendant(const CFrame* frame) const
{
    // Walk up from the candidate: the tree has no loops, so this ends.
    for (const CFrame* f = frame; f; f = f->m_parent)
        if (f == this) return true;
    return false;
}

bool CFrame::setParent(CFrame* parent)
{
    if (parent && isSelfOrDescendant(parent)) return false;
    // Detaching comes first, so setting the same parent again moves this frame to the end of that
    // parent's list.
    if (m_parent) m_parent->removeChild(this);
    m_parent = parent;
    if (parent &&
        std::find(parent->m_children.begin(), parent->m_children.end(), this) == parent->m_children.end())
        parent->m_children.push_back(this);
    return true;
}

void CFrame::removeChild(CFrame* child)
{
    m_children.erase(std::remove(m_children.begin(), m_children.end(), child), m_children.end());
}

Vurne::Matrix4x4 CFrame::getParentWorldMatrix() const
{
    return m_parent ? m_parent->worldMatrix : Vurne::Matrix4x4();
}

void CFrame::updateChildren()
{
    for (CFrame* child : m_children) child->updateWorldMatrix();
}

int CFrame::updateWorldMatrix()
{
    // With row vectors the local matrix stands on the left.
    worldMatrix = m_parent ? localMatrix * m_parent->worldMatrix : localMatrix;
    updateChildren();
    return 0;
}

Vurne::Vector2D CFrame::screenSize()
{
    const CApp* app = CApp::instance;
    if (!app) return {};
    return {static_cast<float>(app->screenWidth), static_cast<float>(app->screenHeight)};
}

Vurne::Vector2D CFrame::getSize()
{
    return screenSize();
}

Vurne::Vector2D CFrame::getParentSize()
{
    return m_parent ? m_parent->getSize() : screenSize();
}

}  // namespace Vaskel
