#pragma once
// Fakes for the typesetter: a face whose glyphs are boxes of full coverage
// with sizes chosen per character, which stamps them into pixels and counts
// the records it hands out and gets back, and a loader that hands out one
// such face per size and variant.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Vurne/IFontFace.h"
#include "Vurne/IFontLoader.h"

namespace TypesetFakes {

struct SBox {
    int width, height, left, right;
};

class CBoxFace final : public Vurne::TRefCounted<Vurne::IFontFace> {
public:
    CBoxFace(int cellWidth, int cellHeight);

    void GetCellSize(int& width, int& height) override;
    int RenderGlyph(Vurne::SGlyphRecord& out, uint16_t code, int noAA) override;
    // Source-over of the box in colour, clipped to the pixels.
    void DrawGlyph(const Vurne::SGlyphRecord& record, void* pixels, int x, int y, int pitchBytes,
                   int heightRows, uint32_t colour) override;
    void ReleaseGlyph(Vurne::SGlyphRecord& record) override;

    SBox defaultBox;
    std::map<uint16_t, SBox> boxes;
    uint32_t rendered = 0;             // records handed out
    std::map<uint32_t, int> releases;  // record serial -> times handed back

private:
    int m_cellWidth, m_cellHeight;
};

// Faces by (size, variant), made on first request; a call numbered
// failingCall (from 0) answers null.
class CBoxLoader final : public Vurne::TRefCounted<Vurne::IFontLoader> {
public:
    ~CBoxLoader() override;
    void AddFontFile(const char*) override {}
    void CommitFontFiles() override {}
    Vurne::IFontFace* CreateFont(const char* faceName, int charset, int size, int weight, int vertical,
                                 int variant, int bias) override;

    // The face of that size and variant: cells size x size unless set before.
    CBoxFace* face(int size, int variant);

    int failingCall = -1;
    int calls = 0;
    std::vector<int> verticalFlags;

private:
    std::map<std::pair<int, int>, CBoxFace*> m_faces;
};

}  // namespace TypesetFakes
