#pragma once
// CAddFace: the queue of expressions a face shows one after another. Each
// entry is a name and a time in milliseconds counted from the moment the
// previous entry was shown. The count is the number of entries appended
// since the queue was last cleared, and the index the next entry to show;
// index <= count <= the sizes of both lists holds at all times, also after a
// saved queue was read back.
#include <cstdint>
#include <string>
#include <vector>

#include "App/CObject.h"

namespace Vaskel {

class CAddFace : public CObject {
public:
    CAddFace() = default;

    void clear();
    void append(const std::string& name, int32_t timeMs);
    // Restores the invariant after the fields were read from a save.
    void makeConsistent();

    uint32_t index = 0;
    uint32_t count = 0;
    std::vector<std::string> names;
    std::vector<int32_t> times;
};

}  // namespace Vaskel
