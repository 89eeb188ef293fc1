#pragma once
// HarfBuzz's functions as the vertical shaper calls them: pointers filled
// when a vertical font first shapes a character (LoadHarfbuzz), so that a
// game without vertical text never loads HarfBuzz and the libraries behind
// it (GLib, PCRE2, Graphite). The pointers are declared in namespace Vurne
// under the functions' own names, so the shaper's code, in that namespace,
// reads as plain HarfBuzz (see Sound/SndfileFunctions.h for the same form).
#include <hb-ft.h>
#include <hb.h>

#include <string>

// X(function) for every HarfBuzz function the shaper calls.
#define VURNE_HARFBUZZ_FUNCTIONS(X)       \
    X(hb_buffer_add_utf32)                \
    X(hb_buffer_create)                   \
    X(hb_buffer_destroy)                  \
    X(hb_buffer_get_glyph_infos)          \
    X(hb_buffer_guess_segment_properties) \
    X(hb_buffer_set_direction)            \
    X(hb_font_destroy)                    \
    X(hb_ft_font_create_referenced)       \
    X(hb_shape)

namespace Vurne {

#define VURNE_HARFBUZZ_POINTER(function) extern decltype(&::function) function;
VURNE_HARFBUZZ_FUNCTIONS(VURNE_HARFBUZZ_POINTER)
#undef VURNE_HARFBUZZ_POINTER

// Opens HarfBuzz and fills every pointer above the first time it is called,
// from any thread. True when they are usable; false when the library or a
// function is missing, with failure saying which.
bool LoadHarfbuzz(std::string& failure);

}  // namespace Vurne
