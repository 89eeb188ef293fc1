#include "Model/CModelFrame.h"

#include <algorithm>

namespace Vaskel {

CModelFrame::CModelFrame(const std::string& name, CModelFrame* modelParent) : CFrame(name)
{
    setModelParent(modelParent);
}

CModelFrame::~CModelFrame()
{
    if (m_modelParent) m_modelParent->removeModelChild(this);
    for (CModelFrame* child : m_modelChildren)
        if (child->m_modelParent == this) child->m_modelParent = nullptr;
}

bool CModelFrame::isModelSelfOrDescendant(const CModelFrame* frame) const
{
    // Walk up from the candidate: the tree has no loops, so this ends.
    for (const CModelFrame* f = frame; f; f = f->m_modelParent)
        if (f == this) return true;
    return false;
}

bool CModelFrame::setModelParent(CModelFrame* parent)
{
    if (parent && isModelSelfOrDescendant(parent)) return false;
    if (m_modelParent) m_modelParent->removeModelChild(this);
    m_modelParent = parent;
    if (parent && std::find(parent->m_modelChildren.begin(), parent->m_modelChildren.end(), this) ==
                      parent->m_modelChildren.end())
        parent->m_modelChildren.push_back(this);
    return true;
}

void CModelFrame::removeModelChild(CModelFrame* child)
{
    m_modelChildren.erase(std::remove(m_modelChildren.begin(), m_modelChildren.end(), child),
                          m_modelChildren.end());
}

}  // namespace Vaskel
