#pragma once
// CModelMotionStack: the queue of motions a layer plays next, with the
// position of the next entry to start. Each entry holds one reference to its
// motion.
#include <cstdint>
#include <vector>

#include "App/CObject.h"
#include "Model/SMotionQueueEntry.h"

namespace Vaskel {

class CModelMotionStack : public CObject {
public:
    CModelMotionStack() = default;
    ~CModelMotionStack() override;

    // Appends an entry; takes a new reference to the motion (if any).
    void push(CModelAnimation* motion, int32_t holdTime);
    // Releases every entry's motion, empties the queue and rewinds it.
    void clear();

    size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }

    uint32_t index = 0;  // the next entry to start
    std::vector<SMotionQueueEntry> entries;
};

}  // namespace Vaskel
