/*
 * Gives back one reference and destroys the object at zero.
 */
#include "App/CObject.h"

namespace Vaskel {

int CObject::release()
{
    if (m_refCount <= 1) {
        m_refCount = 0;
        delete this;
        return 0;
    }
    return --m_refCount;
}

}  // namespace Vaskel
