/*
 * Finds vertical glyphs in two independent ways: a fixed table maps a character to its
 * compatibility form, and CVerticalShaper asks HarfBuzz for the font's own alternate. alternate
 * calls ready before shaping, which loads HarfBuzz and makes the font on first need and remembers
 * a failure.
 */
#include "Font/VerticalForms.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <string>

#include "Font/HarfbuzzFunctions.h"

namespace Vurne {
namespace {

struct SVerticalForm {
    uint16_t code;
    uint16_t vertical;
};

// Sorted by code: the horizontal character and its vertical presentation form.
constexpr SVerticalForm kVerticalForms[] = {
    {0x2013, 0xFE32}, {0x2014, 0xFE31}, {0x2025, 0xFE30}, {0x2026, 0xFE19}, {0x3001, 0xFE11},
    {0x3002, 0xFE12}, {0x3008, 0xFE3F}, {0x3009, 0xFE40}, {0x300A, 0xFE3D}, {0x300B, 0xFE3E},
    {0x300C, 0xFE41}, {0x300D, 0xFE42}, {0x300E, 0xFE43}, {0x300F, 0xFE44}, {0x3010, 0xFE3B},
    {0x3011, 0xFE3C}, {0x3014, 0xFE39}, {0x3015, 0xFE3A}, {0x3016, 0xFE17}, {0x3017, 0xFE18},
    {0xFF01, 0xFE15}, {0xFF08, 0xFE35}, {0xFF09, 0xFE36}, {0xFF0C, 0xFE10}, {0xFF1A, 0xFE13},
    {0xFF1B, 0xFE14}, {0xFF1F, 0xFE16}, {0xFF3B, 0xFE47}, {0xFF3D, 0xFE48}, {0xFF5B, 0xFE37},
    {0xFF5D, 0xFE38},
};

}  // namespace

uint16_t CompatibilityVerticalForm(uint16_t code)
{
    // The binary search needs the table sorted by code. It stops at the first code not below the
    // one sought, so equality is still tested: 0x3003 stops at 0x3008 and gives 0.
    const auto* it = std::lower_bound(std::begin(kVerticalForms), std::end(kVerticalForms), code,
                                      [](const SVerticalForm& form, uint16_t c) { return form.code < c; });
    return it != std::end(kVerticalForms) && it->code == code ? it->vertical : 0;
}

CVerticalShaper::CVerticalShaper(FT_Face face) : m_face(face) {}

CVerticalShaper::~CVerticalShaper()
{
    if (m_font) hb_font_destroy(m_font);
}

// HarfBuzz is opened, and the face's HarfBuzz font made, with the first
// character shaped. Without HarfBuzz the font's own alternates are not
// found; the compatibility forms still are, and the reason is told once.
bool CVerticalShaper::ready()
{
    if (m_font) return true;
    if (m_unavailable) return false;
    std::string failure;
    // The HarfBuzz font holds its own reference to the face, which hb_font_destroy gives up.
    if (LoadHarfbuzz(failure)) m_font = hb_ft_font_create_referenced(m_face);
    m_unavailable = m_font == nullptr;
    // Shared by all shapers, so the message appears once per process, not once per face.
    static std::atomic_flag reported;
    if (m_unavailable && !reported.test_and_set())
        std::fprintf(stderr, "vurne: vertical alternates of fonts are not available: %s\n", failure.c_str());
    return !m_unavailable;
}

FT_UInt CVerticalShaper::alternate(uint16_t code)
{
    const FT_UInt nominal = FT_Get_Char_Index(m_face, code);
    // A character the font lacks returns here without loading HarfBuzz.
    if (nominal == 0 || !ready()) return 0;
    hb_buffer_t* buffer = hb_buffer_create();
    const uint32_t text = code;
    hb_buffer_add_utf32(buffer, &text, 1, 0, 1);
    hb_buffer_guess_segment_properties(buffer);
    // Set after the guess, which would otherwise choose the direction from the script.
    hb_buffer_set_direction(buffer, HB_DIRECTION_TTB);
    static const hb_feature_t kVert = {HB_TAG('v', 'e', 'r', 't'), 1, 0, static_cast<unsigned>(-1)};
    hb_shape(m_font, buffer, &kVert, 1);
    unsigned count = 0;
    const hb_glyph_info_t* glyphs = hb_buffer_get_glyph_infos(buffer, &count);
    // One character may shape to several glyphs; a single index cannot stand for those, so they
    // count as no alternate.
    const FT_UInt shaped = count == 1 ? glyphs[0].codepoint : 0;
    hb_buffer_destroy(buffer);
    return shaped != nominal ? shaped : 0;
}

}  // namespace Vurne
