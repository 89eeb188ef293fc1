#pragma once
// Root of every engine class: a reference count and a name. The creator
// holds the first reference; every list or slot that keeps the object
// counts for one more, and the last release destroys it. Counts are plain
// integers: objects are only touched on the main thread.
#include <string>

namespace Vaskel {

class CObject {
public:
    explicit CObject(const std::string& name = {}) : m_name(name) {}
    virtual ~CObject() = default;
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    virtual void setName(const std::string& name) { m_name = name; }
    virtual const std::string& getName() const { return m_name; }
    virtual int addRef() { return ++m_refCount; }
    virtual int getRefCount() const { return m_refCount; }
    // The new count; at 0 the object has destroyed itself.
    virtual int release();

private:
    int m_refCount = 1;
    std::string m_name;
};

}  // namespace Vaskel
