#pragma once
// Letting go of an owned pointer and clearing it in one step, so that a
// second shutdown path finds nothing left to free.

namespace Vaskel {

// Gives back the one counted reference held (CObject::release).
template <class T>
void releaseObject(T*& p)
{
    if (p) {
        p->release();
        p = nullptr;
    }
}

// Deletes an object owned outright.
template <class T>
void deleteObject(T*& p)
{
    delete p;
    p = nullptr;
}

}  // namespace Vaskel
