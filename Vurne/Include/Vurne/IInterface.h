#pragma once
// IInterface: base of every middleware interface. Objects are reference
// counted: every Create*/Load* hands the caller one reference, plain getters
// add none, Release deletes the object when the count reaches 0. Counts are
// not atomic; interface pointers are only touched on the main thread.
#include <cstdint>

namespace Vurne {

class IInterface {
public:
    virtual int AddRef() = 0;       // the new count
    virtual int Release() = 0;      // the new count; the object is gone at 0
    virtual int GetRefCount() = 0;  // shows whether every holder gave its reference back

protected:
    virtual ~IInterface() = default;
};

// Implements the three base operations for a middleware class deriving from
// one interface: `class CTexture final : public TRefCounted<ITexture>`.
template <class Interface>
class TRefCounted : public Interface {
public:
    int AddRef() override { return ++m_refCount; }
    int Release() override
    {
        const int count = --m_refCount;
        if (count == 0) delete this;
        return count;
    }
    int GetRefCount() override { return m_refCount; }

protected:
    TRefCounted() = default;
    TRefCounted(const TRefCounted&) = delete;
    TRefCounted& operator=(const TRefCounted&) = delete;

private:
    int m_refCount = 1;
};

// Releases an interface pointer, if any, and clears it.
template <class T>
inline void SafeRelease(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

}  // namespace Vurne
