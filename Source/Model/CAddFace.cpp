/*
 * Fills two parallel lists and clamps their counters to entries present in both.
 */
#include "Model/CAddFace.h"

#include <algorithm>

namespace Vaskel {

void CAddFace::clear()
{
    index = 0;
    count = 0;
    names.clear();
    times.clear();
}

void CAddFace::append(const std::string& name, int32_t timeMs)
{
    names.push_back(name);
    times.push_back(timeMs);
    ++count;
}

void CAddFace::makeConsistent()
{
    const size_t entries = std::min(names.size(), times.size());
    // With 3 names, 2 times and a count of 5, the count becomes 2.
    count = static_cast<uint32_t>(std::min<size_t>(count, entries));
    index = std::min(index, count);
}

}  // namespace Vaskel
