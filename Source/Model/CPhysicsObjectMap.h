#pragma once
// CPhysicsObjectMap: a model's rigid bodies by body name, each with the
// model frame of its record; several bodies may share a name, and a lookup
// by name takes the one inserted first. The map holds one reference to each
// body and releases them when it goes.
#include <map>
#include <string>

namespace Vaskel {

class CModelFrame;
class CRigidBody;

struct SPhysicsObject {
    CModelFrame* frame = nullptr;
    CRigidBody* body = nullptr;  // one reference
};

class CPhysicsObjectMap {
public:
    using Entries = std::multimap<std::string, SPhysicsObject>;

    CPhysicsObjectMap() = default;
    ~CPhysicsObjectMap();
    CPhysicsObjectMap(const CPhysicsObjectMap&) = delete;
    CPhysicsObjectMap& operator=(const CPhysicsObjectMap&) = delete;

    // Takes over the caller's reference; the entry goes after any of the
    // same name.
    void insert(const std::string& name, CModelFrame* frame, CRigidBody* body);
    // The first body of that name, or null.
    CRigidBody* find(const std::string& name) const;
    // With null every body goes; otherwise the bodies whose group name is
    // not empty and equals the group.
    void erase(const char* group);

    const Entries& entries() const { return m_entries; }

private:
    Entries m_entries;
};

}  // namespace Vaskel
