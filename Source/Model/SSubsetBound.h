#pragma once
// SSubsetBound: one bounding volume of a model subset. Shape 0 is a sphere
// (centre x, y, z, radius in values 0..3), shape 1 a six-value volume kept in
// file order, shape 2 an oriented box (centre, the X, Y and Z axes, then the
// three half extents: fifteen values). Other shapes leave the values zero.
#include <array>
#include <cstdint>

namespace Vaskel {

class CModelFrame;

struct SSubsetBound {
    int32_t first = 0;
    int32_t second = 0;
    CModelFrame* frame = nullptr;  // the frame the volume follows; null when the model has none of that name
    int32_t shape = 0;
    std::array<float, 15> values{};
};

}  // namespace Vaskel
