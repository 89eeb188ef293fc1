#pragma once
// SBlurHistory: the afterimage trail of a sprite or text. The owner records
// every quad it draws into the newest frame; the history keeps the frames of
// the last `keep` draws and picks, each frame, which of them to draw and in
// which order (drawList, indices into frames, oldest frame first).
//
// With count 0 only the frame being drawn is held. Otherwise afterimage i
// (0 .. count - 1) is the frame drawn (count - i) x intervalMs x 0.06 frames
// ago, at 60 frames a second. Mode 1 always draws count afterimages and
// leaves out those that look exactly like the current picture; the other
// modes let the oldest frame stand in while the trail grows and draw a run
// of equal frames once.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "Sprite/SDrawInstance.h"

namespace Vaskel {

class CFile;

struct SBlurHistory {
    // The most afterimages a trail holds: every afterimage is walked and
    // drawn every frame. The setters, the record writer and the reader all
    // keep count at or below it, so whatever a game saves loads back.
    static constexpr uint32_t kMaxLoadedCount = 4096;
    // A requested afterimage count within 0 .. kMaxLoadedCount.
    static uint32_t limitCount(uint32_t requested);

    uint32_t count = 0;
    uint32_t intervalMs = 0;
    float alpha = 1.0f;
    int order = 1;  // non-zero: afterimages oldest first, then the current picture
    int fade = 0;   // non-zero: afterimages fade with age
    int mode = 0;
    std::deque<std::vector<SDrawInstance>> frames;
    std::vector<int> drawList;

    // Opens the newest frame, room for instanceCount instances, and drops
    // the oldest frame once more than `keep` are held.
    void beginFrame(uint32_t instanceCount);
    int pushTexturedInstance(const Vurne::Vector4D rows[4], const uint32_t colours[4],
                             const Vurne::Vector2D uvs[4]);
    int pushColorInstance(const Vurne::Vector4D rows[4], const uint32_t colours[4]);
    int pushInstance(const SDrawInstance& instance);
    // Fills drawList with the frames to draw, in draw order.
    void buildFrameList();
    // Frames held once the trail has grown: max(keep, 1).
    uint32_t keepCount() const;
    // Age in frames of afterimage i.
    uint32_t ageOf(uint32_t i) const;
    // Weight of draw position i of n (the owner multiplies its own opacity by it).
    float weightAt(uint32_t i, uint32_t n) const;

    // One state record (mode is not part of it); 1 on success. A failed
    // load keeps the fields read before the failure and leaves the file at
    // the record's end.
    int serialize(CFile& file) const;
    int deserialize(CFile& file);

private:
    bool sameFrame(size_t a, size_t b) const;
};

}  // namespace Vaskel
