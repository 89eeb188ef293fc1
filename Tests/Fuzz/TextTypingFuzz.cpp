// Fuzz target: the text typesetter over random markup and settings, with
// box faces whose glyph sizes come from the input. Every run must end, and
// every record must go back to its face exactly once.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../Text/FontFakes.h"
#include "../Text/TypesetFakes.h"
#include "Text/CTextTyping.h"
#include "Text/LineBreakTables.h"

namespace {

// Reads the settings from the front of the input; the rest is the text.
class CInput {
public:
    CInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // Past the end of the input this yields 0 and leaves the offset alone, so a short input still
    // fills every setting and ends with an empty text.
    uint8_t byte() { return m_offset < m_size ? m_data[m_offset++] : 0; }
    // Little-endian: the bytes 01 02 00 00 give 0x0201, which is 513. The shifts work on an
    // unsigned value so that a set top bit stays defined.
    int32_t word()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(byte()) << (8 * i);
        return static_cast<int32_t>(value);
    }
    // Mostly small values, sometimes any: the layouts meet both.
    int32_t setting() { return byte() & 1 ? word() : static_cast<int8_t>(byte()) * 4; }
    TypesetFakes::SBox box() { return {byte() % 64, byte() % 64, byte() % 16, byte() % 16}; }
    std::string rest() const
    {
        return m_offset < m_size
                   ? std::string(reinterpret_cast<const char*>(m_data + m_offset), m_size - m_offset)
                   : std::string();
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_offset = 0;
};

void checkReleases(TypesetFakes::CBoxFace* face)
{
    // The map has one entry for each serial that came back. With three records rendered, serial 1
    // released once and serial 2 twice, the size is 2 instead of 3 and traps; the loop then
    // catches repeats among complete sets.
    if (face->releases.size() != face->rendered) __builtin_trap();
    for (const auto& [serial, times] : face->releases)
        if (times != 1) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The process runs many inputs, so the tables are built only on the first; a filled table
    // marks them as done.
    if (Vaskel::ngCodeHeadOfLine.empty()) Vaskel::initLineBreakTables();
    CInput input(data, size);
    auto* loader = new TypesetFakes::CBoxLoader;
    auto* device = new FontFakes::CFakeDevice;
    device->maxTextureSize = 512;
    const int textSize = 1 + input.byte() % 64;
    const int rubySize = 1 + input.byte() % 64;
    for (const auto& [faceSize, variant] :
         {std::pair{textSize, 0}, {textSize, 1}, {rubySize, 0}, {rubySize, 1}}) {
        TypesetFakes::CBoxFace* face = loader->face(faceSize, variant);
        face->defaultBox = input.box();
        // The right side of an assignment is evaluated first, so the box's four bytes are read
        // before the four of its character code.
        for (int i = input.byte() % 4; i > 0; --i)
            face->boxes[static_cast<uint16_t>(input.word())] = input.box();
    }
    // A multiple of 8 picks a failing call from 0 to 3, other bytes give -1. An exhausted input
    // reads 0 twice and so picks call 0.
    loader->failingCall = input.byte() % 8 == 0 ? input.byte() % 4 : -1;
    {
        // This scope destroys the typesetter before the releases are counted, so records it holds
        // until then are included.
        Vaskel::CTextTyping typing(loader, device);
        typing.initialize(input.byte() % 4, input.setting(), input.setting(), input.setting(),
                          input.setting(), input.setting(), input.setting());
        Vaskel::STextTypingContext& context = typing.context;
        context.rowSpace = input.setting();
        context.pitchFull = input.setting();
        context.pitchHalf = input.setting();
        context.rubyOffset = input.setting();
        context.rubyMarginRate = static_cast<float>(input.setting()) / 64.0f;
        context.shadowType = input.byte() % 17;
        context.shadowOffsetX = input.setting();
        context.shadowOffsetY = input.setting();
        context.shadowAlpha = static_cast<uint32_t>(input.byte()) << 24;
        typing.resetPen();
        typing.layout(textSize, rubySize, 400, 0, "face", input.rest());
        // The returned texture belongs to the caller, and null is accepted as a result.
        if (Vurne::ITexture* texture = typing.renderToTexture()) texture->Release();
    }
    // Asks for the same size and variant pairs as the setup, and must run before the loader is
    // released.
    for (const auto& [faceSize, variant] :
         {std::pair{textSize, 0}, {textSize, 1}, {rubySize, 0}, {rubySize, 1}})
        checkReleases(loader->face(faceSize, variant));
    loader->Release();
    device->Release();
    return 0;
}
