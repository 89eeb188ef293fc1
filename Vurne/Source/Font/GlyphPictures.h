#pragma once
// The coverage pictures a font face has handed out, addressed by handle:
// slot number, generation and the owning face's serial. A handle is checked
// on every use, so a stale, foreign or already released record is ignored.
#include <cstdint>
#include <vector>

#include "Vurne/SGlyphRecord.h"

namespace Vurne {

struct SGlyphPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> coverage;  // width x height, 0..255
};

class CGlyphPictures {
public:
    CGlyphPictures();

    // Stores picture and writes its handle into record.
    void add(SGlyphPicture&& picture, SGlyphRecord& record);
    // The picture record names, or null for a stale or foreign record.
    const SGlyphPicture* find(const SGlyphRecord& record) const;
    // Frees the picture record names; false when it names none.
    bool remove(SGlyphRecord& record);
    int liveCount() const { return m_liveCount; }

private:
    struct SSlot {
        SGlyphPicture picture;
        uint32_t generation = 1;
        bool live = false;
    };
    const SSlot* slotOf(const SGlyphRecord& record) const;

    uint32_t m_serial;
    std::vector<SSlot> m_slots;
    std::vector<uint32_t> m_free;
    int m_liveCount = 0;
};

// Writes picture at (x, y) into RGBA8 pixels, source-over in colour (red in
// the low byte), clipped to [0, pitch / 4) x [0, heightRows).
void BlendGlyphPicture(const SGlyphPicture& picture, uint8_t* pixels, int x, int y, int pitchBytes,
                       int heightRows, uint32_t colour);

}  // namespace Vurne
