/*
 * Renders glyphs as plain boxes, so that a layout's positions follow from known numbers. Each
 * record carries a serial in its handle, and a release is counted under that serial, so a test can
 * tell a record never given back from one given back twice. The loader shares one face per size
 * and variant with the test, and boxes set on it count for glyphs rendered afterwards.
 */
#include "TypesetFakes.h"

#include <algorithm>

namespace TypesetFakes {

CBoxFace::CBoxFace(int cellWidth, int cellHeight)
    : defaultBox{cellWidth, cellHeight, 0, 0}, m_cellWidth(cellWidth), m_cellHeight(cellHeight)
{
}

void CBoxFace::GetCellSize(int& width, int& height)
{
    width = m_cellWidth;
    height = m_cellHeight;
}

int CBoxFace::RenderGlyph(Vurne::SGlyphRecord& out, uint16_t code, int)
{
    const auto found = boxes.find(code);
    const SBox box = found == boxes.end() ? defaultBox : found->second;
    out = {};
    // Serials start at 1, so a zeroed handle matches no rendered glyph.
    out.handle[0] = ++rendered;
    out.width = box.width;
    out.height = box.height;
    out.leftSpace = box.left;
    out.rightSpace = box.right;
    out.code = code;
    return 0;
}

void CBoxFace::DrawGlyph(const Vurne::SGlyphRecord& record, void* pixels, int x, int y, int pitchBytes,
                         int heightRows, uint32_t colour)
{
    auto* bytes = static_cast<uint8_t*>(pixels);
    const uint32_t a = colour >> 24;
    const int x0 = std::max(x, 0), x1 = std::min(x + record.width, pitchBytes / 4);
    const int y0 = std::max(y, 0), y1 = std::min(y + record.height, heightRows);
    for (int py = y0; py < y1; ++py) {
        for (int px = x0; px < x1; ++px) {
            uint8_t* p = bytes + static_cast<size_t>(py) * pitchBytes + static_cast<size_t>(px) * 4;
            // Half cover (a = 128) over an opaque pixel leaves below = 127 and out = 255; a
            // channel of 200 over 100 becomes 150.
            const uint32_t below = p[3] * (255 - a) / 255;
            const uint32_t out = a + below;
            for (int c = 0; c < 3; ++c) {
                const uint32_t source = (colour >> (8 * c)) & 0xFF;
                p[c] = static_cast<uint8_t>(out ? (source * a + p[c] * below) / out : 0);
            }
            p[3] = static_cast<uint8_t>(out);
        }
    }
}

void CBoxFace::ReleaseGlyph(Vurne::SGlyphRecord& record)
{
    ++releases[record.handle[0]];
}

CBoxLoader::~CBoxLoader()
{
    for (auto& [key, face] : m_faces) face->Release();
}

CBoxFace* CBoxLoader::face(int size, int variant)
{
    CBoxFace*& slot = m_faces[{size, variant}];
    if (!slot) slot = new CBoxFace(size, size);
    return slot;
}

Vurne::IFontFace* CBoxLoader::CreateFont(const char*, int, int size, int, int vertical, int variant, int)
{
    // The call is counted even when it fails, but its vertical flag is not recorded.
    if (calls++ == failingCall) return nullptr;
    verticalFlags.push_back(vertical);
    CBoxFace* made = face(size, variant);
    // This reference is the caller's; the map's own goes in the destructor.
    made->AddRef();
    return made;
}

}  // namespace TypesetFakes
