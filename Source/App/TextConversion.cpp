/*
 * Converts between narrow text and UTF-16. convertToWide and convertToMultiByte choose the route:
 * code page 65001 goes through the UTF-8 decoder and encoder here, any other goes to the platform
 * layer. The UTF-8 routines report 1 for success, which the two converters translate into their
 * own 0 or -1.
 */
#include "App/TextConversion.h"

#include "Platform/CodePage.h"

namespace Vaskel {

namespace {

constexpr char16_t kOutsideBasicPlane = u'\uFF1F';  // FULLWIDTH QUESTION MARK

// The length of the sequence a lead byte starts, 0 when it starts none.
int sequenceLength(uint8_t lead)
{
    // The tests run upwards, so each one needs only its upper bound: 0xE3 fails those up to 0xE0
    // and is caught by the test against 0xF0, giving 3.
    if (lead < 0x80) return 1;
    if (lead < 0xC0) return 0;  // a continuation byte
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    if (lead < 0xF8) return 4;
    if (lead < 0xFC) return 5;
    if (lead < 0xFE) return 6;
    return 0;  // 0xFE, 0xFF
}

}  // namespace

int decodeUtf8(const std::string& source, std::u16string& destination)
{
    destination.clear();
    const size_t size = source.size();
    size_t position = 0;
    if (size >= 3 && source.compare(0, 3, "\xEF\xBB\xBF") == 0) position = 3;

    // Bytes past the end of the source read as 0, so a cut-off sequence
    // still yields its one unit.
    auto byteAt = [&](size_t index) -> uint32_t {
        // Without the cast to uint8_t, a char that is signed would turn 0xE3 into a negative
        // number and spoil the shifts below.
        return index < size ? static_cast<uint8_t>(source[index]) : 0u;
    };
    while (position < size) {
        const uint32_t b0 = byteAt(position);
        const int length = sequenceLength(static_cast<uint8_t>(b0));
        switch (length) {
            case 0:
                // Unlike a bad lead byte, a bad continuation byte does not stop decoding; it is
                // masked to its low six bits and used.
                return 0;
            case 1:
                destination += static_cast<char16_t>(b0);
                break;
            case 2:
                // For example C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
                destination += static_cast<char16_t>(((b0 & 0x1F) << 6) | (byteAt(position + 1) & 0x3F));
                break;
            case 3:
                // For example E3 81 82 gives 0x3000 | 0x40 | 0x02 = 0x3042.
                destination +=
                    static_cast<char16_t>(((b0 & 0x0F) << 12) | ((byteAt(position + 1) & 0x3F) << 6) |
                                          (byteAt(position + 2) & 0x3F));
                break;
            default:
                // Sequences of four, five and six bytes each collapse into this single unit.
                destination += kOutsideBasicPlane;
                break;
        }
        // The length is at least 1 here, because 0 has already returned, so the loop always
        // advances. A cut-off sequence may carry position past size, which simply ends it.
        position += static_cast<size_t>(length);
    }
    return 1;
}

int encodeUtf8(const std::u16string& source, std::string& destination)
{
    destination.clear();
    for (const char16_t unit : source) {
        const uint32_t u = unit;
        if (u <= 0x7F) {
            destination += static_cast<char>(u);
        } else if (u <= 0x7FF) {
            // U+00E9 becomes C3 A9, the reverse of the two-byte case in decodeUtf8.
            destination += static_cast<char>(0xC0 | (u >> 6));
            destination += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            // Surrogates take this branch like any other unit: 0xD83D becomes ED A0 BD.
            destination += static_cast<char>(0xE0 | (u >> 12));
            destination += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            destination += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return 1;
}

int convertToWide(int codePage, const std::string& source, std::u16string& destination)
{
    // A failed UTF-8 decode leaves the units decoded so far in destination, whereas the other
    // route changes it only on success. This route also carries on through embedded NULs.
    if (codePage == kCodePageUtf8) return decodeUtf8(source, destination) == 1 ? 0 : -1;
    // The system conversion takes the source as a NUL-terminated text.
    const std::string_view text(source.c_str());
    // Converting into a local keeps destination intact when the conversion fails.
    std::u16string converted;
    if (!Platform::multiByteToWide(codePage, text, converted)) return -1;
    destination = std::move(converted);
    return 0;
}

int convertToMultiByte(int codePage, const std::u16string& source, std::string& destination)
{
    if (codePage == kCodePageUtf8) return encodeUtf8(source, destination) == 1 ? 0 : -1;
    // Building the view from c_str() ends the text at its first NUL; the UTF-8 route above encodes
    // the whole string.
    const std::u16string_view text(source.c_str());
    std::string converted;
    if (!Platform::wideToMultiByte(codePage, text, converted)) return -1;
    destination = std::move(converted);
    return 0;
}

}  // namespace Vaskel
