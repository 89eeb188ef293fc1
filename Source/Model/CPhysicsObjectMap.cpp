/*
 * Owns one reference to each body from insert until erase; destruction is an erase without a
 * group.
 */
#include "Model/CPhysicsObjectMap.h"

#include "Scene/CRigidBody.h"

namespace Vaskel {

CPhysicsObjectMap::~CPhysicsObjectMap()
{
    erase(nullptr);
}

void CPhysicsObjectMap::insert(const std::string& name, CModelFrame* frame, CRigidBody* body)
{
    // Null bodies are kept out, so erase can call the body without a check.
    if (!body) return;
    m_entries.insert({name, SPhysicsObject{frame, body}});
}

CRigidBody* CPhysicsObjectMap::find(const std::string& name) const
{
    const auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : it->second.body;
}

void CPhysicsObjectMap::erase(const char* group)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        CRigidBody* body = it->second.body;
        // An empty group string matches nothing, because bodies without a group name are ruled out
        // first.
        const bool matches = !group || (!body->getGroupName().empty() && body->getGroupName() == group);
        if (!matches) {
            ++it;
            continue;
        }
        body->release();
        it = m_entries.erase(it);
    }
}

}  // namespace Vaskel
