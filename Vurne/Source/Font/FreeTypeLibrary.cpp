#include "Font/FreeTypeLibrary.h"

namespace Vurne {

CFreeTypeLibrary::CFreeTypeLibrary()
{
    if (FT_Init_FreeType(&m_library) != 0) m_library = nullptr;
    m_config = FcInitLoadConfigAndFonts();
}

CFreeTypeLibrary::~CFreeTypeLibrary()
{
    if (m_config) FcConfigDestroy(m_config);
    if (m_library) FT_Done_FreeType(m_library);
}

FT_Face OpenFace(const CFreeTypeLibrary& library, const SFaceSource& source, int size)
{
    if (!library.library()) return nullptr;
    FT_Face face = nullptr;
    const FT_Error error =
        source.bytes ? FT_New_Memory_Face(library.library(), source.bytes->data(),
                                          static_cast<FT_Long>(source.bytes->size()), source.index, &face)
                     : FT_New_Face(library.library(), source.path.c_str(), source.index, &face);
    if (error != 0) return nullptr;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

}  // namespace Vurne
