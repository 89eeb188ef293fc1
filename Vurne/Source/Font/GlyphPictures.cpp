/*
 * Stores glyph coverage pictures in reusable slots and blends them into RGBA pixels. add fills a
 * free or new slot and writes index, generation and serial into the record; find and remove both
 * go through slotOf, which checks all three. BlendGlyphPicture clips a picture to the target and
 * passes each covered texel to blendTexel.
 */
#include "Font/GlyphPictures.h"

#include <algorithm>
#include <atomic>

namespace Vurne {
namespace {

// Starts at 1, so the first store's serial differs from the 0 of a zero-filled record.
std::atomic<uint32_t> s_nextSerial{1};

// Source-over of one straight-alpha texel; integers with fixed rounding so
// the same calls give the same bytes everywhere.
void blendTexel(uint8_t* texel, uint32_t colour, uint32_t alpha)
{
    const uint32_t red = colour & 0xFF, green = (colour >> 8) & 0xFF, blue = (colour >> 16) & 0xFF;
    if (alpha == 255) {
        texel[0] = static_cast<uint8_t>(red);
        texel[1] = static_cast<uint8_t>(green);
        texel[2] = static_cast<uint8_t>(blue);
        texel[3] = 255;
        return;
    }
    const uint32_t keep = texel[3] * (255 - alpha);  // destination weight x 255
    // Both weights are scaled by 255 to stay in integers. White at alpha 128 over opaque black:
    // keep is 32385, the sum 65025, each channel becomes 128 and alpha stays 255.
    const uint32_t outAlpha255 = alpha * 255 + keep;
    if (outAlpha255 == 0) return;
    const uint32_t source[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c)
        texel[c] =
            static_cast<uint8_t>((source[c] * alpha * 255 + texel[c] * keep + outAlpha255 / 2) / outAlpha255);
    texel[3] = static_cast<uint8_t>((outAlpha255 + 127) / 255);
}

}  // namespace

CGlyphPictures::CGlyphPictures() : m_serial(s_nextSerial++) {}

void CGlyphPictures::add(SGlyphPicture&& picture, SGlyphRecord& record)
{
    uint32_t index;
    if (!m_free.empty()) {
        index = m_free.back();
        m_free.pop_back();
    } else {
        index = static_cast<uint32_t>(m_slots.size());
        m_slots.emplace_back();
    }
    SSlot& slot = m_slots[index];
    slot.picture = std::move(picture);
    slot.live = true;
    ++m_liveCount;
    // Stored one higher than the index, so that 0 can mean no picture.
    record.handle[0] = index + 1;
    record.handle[1] = slot.generation;
    record.handle[2] = m_serial;
}

const CGlyphPictures::SSlot* CGlyphPictures::slotOf(const SGlyphRecord& record) const
{
    if (record.handle[2] != m_serial || record.handle[0] == 0 || record.handle[0] > m_slots.size())
        return nullptr;
    const SSlot& slot = m_slots[record.handle[0] - 1];
    return slot.live && slot.generation == record.handle[1] ? &slot : nullptr;
}

// The pointer leads into m_slots, so it holds only until the next add or the picture's removal.
const SGlyphPicture* CGlyphPictures::find(const SGlyphRecord& record) const
{
    const SSlot* slot = slotOf(record);
    return slot ? &slot->picture : nullptr;
}

bool CGlyphPictures::remove(SGlyphRecord& record)
{
    if (!slotOf(record)) return false;
    const uint32_t index = record.handle[0] - 1;
    SSlot& slot = m_slots[index];
    slot.live = false;
    // Copies of the record still hold the old generation, so they no longer match once the slot is
    // reused.
    ++slot.generation;
    slot.picture = {};
    m_free.push_back(index);
    --m_liveCount;
    record.handle[0] = 0;
    return true;
}

void BlendGlyphPicture(const SGlyphPicture& picture, uint8_t* pixels, int x, int y, int pitchBytes,
                       int heightRows, uint32_t colour)
{
    if (!pixels || pitchBytes <= 0 || heightRows <= 0) return;
    const int targetWidth = pitchBytes / 4;
    // Clipping is done in picture coordinates, in 64 bits so that negating or subtracting an
    // extreme x cannot overflow. With x = -3, width 10 and a target 5 wide, columns 3 to 7 land on
    // 0 to 4.
    const int64_t left = std::max<int64_t>(0, -static_cast<int64_t>(x));
    const int64_t top = std::max<int64_t>(0, -static_cast<int64_t>(y));
    const int64_t right = std::min<int64_t>(picture.width, static_cast<int64_t>(targetWidth) - x);
    const int64_t bottom = std::min<int64_t>(picture.height, static_cast<int64_t>(heightRows) - y);
    const uint32_t colourAlpha = colour >> 24;
    for (int64_t row = top; row < bottom; ++row) {
        const uint8_t* source = picture.coverage.data() + row * picture.width;
        uint8_t* line = pixels + (y + row) * static_cast<int64_t>(pitchBytes);
        for (int64_t column = left; column < right; ++column) {
            const uint32_t coverage = source[column];
            if (coverage == 0) continue;
            const uint32_t alpha = (coverage * colourAlpha + 127) / 255;
            if (alpha != 0) blendTexel(line + (x + column) * 4, colour, alpha);
        }
    }
}

}  // namespace Vurne
