/*
 * Collects the family names a FreeType face goes by and compares such names. ReadFamilyNames
 * begins with the name FreeType itself reports, then walks the font's name table, decodes each
 * family record according to its platform and encoding, and drops empty and repeated strings.
 * IsSameFamilyName serves to match a requested name against the result.
 */
#include "Font/FontFamilyNames.h"

#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <cstdint>

namespace Vurne {
namespace {

// The size of the code point picks one to four bytes. U+3042 takes the three-byte branch and
// becomes E3 81 82.
void appendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 big-endian, as the Unicode and Windows platforms store names.
std::string decodeUtf16BigEndian(const FT_Byte* bytes, FT_UInt length)
{
    std::string out;
    // Steps by whole units, so an odd byte at the end is ignored.
    for (FT_UInt i = 0; i + 1 < length; i += 2) {
        uint32_t unit = (static_cast<uint32_t>(bytes[i]) << 8) | bytes[i + 1];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < length) {
            const uint32_t low = (static_cast<uint32_t>(bytes[i + 2]) << 8) | bytes[i + 3];
            if (low >= 0xDC00 && low < 0xE000) {
                // A surrogate pair joins into one code point: D83D DE00 gives 0x10000 + 0xF400 +
                // 0x200 = 0x1F600. The extra step skips the second unit.
                unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        // A surrogate still here had no partner; it becomes the replacement character, since UTF-8
        // cannot carry it.
        if (unit >= 0xD800 && unit < 0xE000) unit = 0xFFFD;
        appendUtf8(out, unit);
    }
    return out;
}

// Single-byte names: only their ASCII part is kept (other Macintosh
// encodings are not decoded).
std::string decodeAscii(const FT_Byte* bytes, FT_UInt length)
{
    std::string out;
    for (FT_UInt i = 0; i < length; ++i)
        if (bytes[i] >= 0x20 && bytes[i] < 0x7F) out += static_cast<char>(bytes[i]);
    return out;
}

std::string decodeName(const FT_SfntName& name)
{
    const bool utf16 = name.platform_id == TT_PLATFORM_APPLE_UNICODE ||
                       (name.platform_id == TT_PLATFORM_MICROSOFT &&
                        (name.encoding_id == TT_MS_ID_UNICODE_CS || name.encoding_id == TT_MS_ID_UCS_4 ||
                         name.encoding_id == TT_MS_ID_SYMBOL_CS));
    if (utf16) return decodeUtf16BigEndian(name.string, name.string_len);
    if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN)
        return decodeAscii(name.string, name.string_len);
    // Any other encoding gives an empty string, which addUnique drops.
    return {};
}

void addUnique(std::vector<std::string>& names, std::string name)
{
    if (name.empty()) return;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
}

}  // namespace

std::vector<std::string> ReadFamilyNames(FT_Face face)
{
    std::vector<std::string> names;
    if (face->family_name) addUnique(names, face->family_name);
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
        // A font may hold both kinds of family record, and each in several languages, so one face
        // can answer to many names.
        if (name.name_id != TT_NAME_ID_FONT_FAMILY && name.name_id != TT_NAME_ID_TYPOGRAPHIC_FAMILY) continue;
        addUnique(names, decodeName(name));
    }
    return names;
}

bool IsSameFamilyName(const std::string& a, const std::string& b)
{
    // Comparing both ranges to their ends makes names of different length unequal, so a prefix
    // does not match. Only A to Z are folded; other bytes, those of UTF-8 sequences included, must
    // be identical.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace Vurne
