#include "Font/FreeTypeLibrary.h"

#include <iterator>

namespace Vurne {

CFreeTypeLibrary::CFreeTypeLibrary()
{
    if (FT_Init_FreeType(&m_library) != 0) m_library = nullptr;
    m_config = FcInitLoadConfigAndFonts();
}

CFreeTypeLibrary::~CFreeTypeLibrary()
{
    for (SIdleFace& idle : m_idleFaces) FT_Done_Face(idle.face);
    if (m_config) FcConfigDestroy(m_config);
    if (m_library) FT_Done_FreeType(m_library);
}

FT_Face CFreeTypeLibrary::takeIdleFace(const SFaceSource& source)
{
    std::lock_guard<std::mutex> lock(m_idleMutex);
    // Newest first, so that the faces of one title come back in turn.
    for (auto it = m_idleFaces.rbegin(); it != m_idleFaces.rend(); ++it) {
        if (it->bytes != source.bytes || it->path != source.path || it->index != source.index) continue;
        FT_Face face = it->face;
        m_idleFaces.erase(std::next(it).base());
        return face;
    }
    return nullptr;
}

void CFreeTypeLibrary::keepIdleFace(const SFaceSource& source, FT_Face face)
{
    if (!face) return;
    FT_Face closing = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_idleMutex);
        m_idleFaces.push_back({source.bytes, source.path, source.index, face});
        if (m_idleFaces.size() > kMaxIdleFaces) {
            closing = m_idleFaces.front().face;
            m_idleFaces.pop_front();
        }
    }
    if (closing) FT_Done_Face(closing);
}

FT_Face OpenFace(CFreeTypeLibrary& library, const SFaceSource& source, int size)
{
    if (!library.library()) return nullptr;
    FT_Face face = library.takeIdleFace(source);
    if (!face) {
        const FT_Error error =
            source.bytes ? FT_New_Memory_Face(library.library(), source.bytes->data(),
                                              static_cast<FT_Long>(source.bytes->size()), source.index, &face)
                         : FT_New_Face(library.library(), source.path.c_str(), source.index, &face);
        if (error != 0) return nullptr;
    }
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

}  // namespace Vurne
