/*
 * Opens FreeType faces from font bytes in memory or from installed files, and keeps released ones
 * for reuse. OpenFace first asks takeIdleFace for a face of the same source, opens one only when
 * there is none, then sets the pixel size. A face over bytes reads through an SFontStream, which
 * FreeType gives back through closeStream. keepIdleFace takes over a face its user has finished
 * with and may close the oldest one kept.
 */
#include "Font/FreeTypeLibrary.h"

#include <algorithm>
#include <iterator>
#include <new>

namespace Vurne {

namespace {

// FreeType's stream over the bytes. FreeType calls close when the face is
// done, and also when opening fails; `closed` tells the opener which.
struct SFontStream {
    FT_StreamRec stream{};
    std::shared_ptr<const CFontFileBytes> bytes;
    bool* closed = nullptr;
};

unsigned long readStream(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count)
{
    const auto* owner = static_cast<const SFontStream*>(stream->descriptor.pointer);
    const CFontFileBytes& bytes = *owner->bytes;
    if (count == 0) return offset <= bytes.size() ? 0 : 1;  // a seek: 0 when it is inside
    // A read across the end is cut short: with 100 bytes, offset 90 and count 20 give 10.
    const size_t available = offset < bytes.size() ? bytes.size() - offset : 0;
    const size_t length = std::min<size_t>(count, available);
    if (length == 0 || !bytes.copy(offset, buffer, length)) return 0;
    return length;
}

void closeStream(FT_Stream stream)
{
    auto* owner = static_cast<SFontStream*>(stream->descriptor.pointer);
    if (owner->closed) *owner->closed = true;
    delete owner;
}

}  // namespace

FT_Error OpenFontFileFace(FT_Library library, const std::shared_ptr<const CFontFileBytes>& bytes, int index,
                          FT_Face* face)
{
    auto* owner = new (std::nothrow) SFontStream();
    if (!owner) return FT_Err_Out_Of_Memory;
    bool closed = false;
    owner->bytes = bytes;
    // closeStream may delete owner inside FT_Open_Face. This flag lies outside owner, so it can
    // still be read afterwards to avoid a second delete.
    owner->closed = &closed;
    owner->stream.size = static_cast<unsigned long>(bytes->size());
    owner->stream.descriptor.pointer = owner;
    owner->stream.read = readStream;
    owner->stream.close = closeStream;
    FT_Open_Args arguments{};
    arguments.flags = FT_OPEN_STREAM;
    arguments.stream = &owner->stream;
    const FT_Error error = FT_Open_Face(library, &arguments, index, face);
    if (error != 0 && !closed) delete owner;
    // The face outlives this call, so the pointer to the local flag is cleared before closeStream
    // can run later.
    if (error == 0) owner->closed = nullptr;
    return error;
}

CFreeTypeLibrary::CFreeTypeLibrary()
{
    if (FT_Init_FreeType(&m_library) != 0) m_library = nullptr;
}

FcConfig* CFreeTypeLibrary::fontconfig()
{
    std::call_once(m_configRead, [this] { m_config = FcInitLoadConfigAndFonts(); });
    return m_config;
}

CFreeTypeLibrary::~CFreeTypeLibrary()
{
    // Faces belong to the library, so they are closed before FT_Done_FreeType.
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
        // The base of a reverse iterator lies one element further on, so one more step gives this
        // entry's forward iterator.
        m_idleFaces.erase(std::next(it).base());
        return face;
    }
    return nullptr;
}

void CFreeTypeLibrary::keepIdleFace(const SFaceSource& source, FT_Face face)
{
    if (!face) return;
    // The ninth face pushes out the oldest, which is closed after the lock is released so that
    // other threads need not wait.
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
        const FT_Error error = source.bytes
                                   ? OpenFontFileFace(library.library(), source.bytes, source.index, &face)
                                   : FT_New_Face(library.library(), source.path.c_str(), source.index, &face);
        if (error != 0) return nullptr;
    }
    // An idle face still has its last user's size, so the size is set for reused faces too.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

}  // namespace Vurne
