#include "Render/ImageTextureLoading.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <utility>
#include <vector>

#include "Render/CTexture.h"
#include "Vurne/CFile.h"
#include "Vurne/IFile.h"
#include "Vurne/IFileSystem.h"
#include "Vurne/ImageCodec.h"
#include "Vurne/MediaReport.h"

namespace Vurne {

namespace {

using BytesUser = std::function<void(const uint8_t* bytes, size_t size)>;

// Hands the file's bytes to use while they are at hand: an opened file's
// loaded data in place, a plain file read into memory. False (use not
// called) when the file cannot be found or read or is empty, with the reason.
bool WithFileBytes(IFileSystem* fileSystem, const char* name, const BytesUser& use, std::string& reason)
{
    if (fileSystem) {
        IFile* file = fileSystem->Open(name, 0, 0, 0);
        if (file == nullptr) {
            reason = kMediaNotFound;
            return false;
        }
        const uint32_t size = file->Load();
        const uint8_t* data = file->GetLoadData();
        const bool ok = size > 0 && data != nullptr;
        if (ok) use(data, size);
        file->Release();
        if (!ok) reason = kMediaEmpty;
        return ok;
    }
    // A plain file as the file system reads one: a FIFO there is refused.
    CFile file;
    if (file.Open(name, 0) != 0) {
        reason = kMediaNotFound;
        return false;
    }
    const uint32_t size = file.Load();
    const uint8_t* data = file.GetLoadData();
    if (size == 0 || data == nullptr) {
        reason = kMediaEmpty;
        return false;
    }
    use(data, size);
    return true;
}

struct SRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The part of a width x height picture that rect names, clipped to it; the
// whole picture when rect is null.
SRect ClipRect(const int32_t* rect, int width, int height)
{
    if (rect == nullptr) return {0, 0, width, height};
    const int64_t x0 = std::max<int64_t>(rect[0], 0), y0 = std::max<int64_t>(rect[1], 0);
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(rect[0]) + rect[2], width);
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(rect[1]) + rect[3], height);
    return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(std::max<int64_t>(x1 - x0, 0)),
            static_cast<int>(std::max<int64_t>(y1 - y0, 0))};
}

// Decodes one picture: a whole picture straight into a new texture, a part
// of one into a whole-picture buffer that is then cut.
class CPictureDecode {
public:
    explicit CPictureDecode(const int32_t* rect) : m_rect(rect) {}
    ~CPictureDecode()
    {
        if (m_texture) m_texture->Release();
    }

    // Where the decoder writes: null when no memory can be had.
    uint8_t* target(int width, int height)
    {
        m_width = width;
        m_height = height;
        m_part = ClipRect(m_rect, width, height);
        if (m_part.w == width && m_part.h == height) {
            m_texture = CTexture::Create(width, height, CTexture::EKind::Image);
            return m_texture ? m_texture->pixels() : nullptr;
        }
        try {
            m_whole.resize(static_cast<size_t>(width) * height * 4);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        return m_whole.data();
    }

    // The decoded texture (the caller's reference), once the decode succeeded.
    CTexture* take(std::string& error)
    {
        if (m_texture) return std::exchange(m_texture, nullptr);
        if (m_part.w <= 0 || m_part.h <= 0) {
            error = "empty rectangle";
            return nullptr;
        }
        CTexture* texture = CTexture::Create(m_part.w, m_part.h, CTexture::EKind::Image);
        if (texture == nullptr) {
            error = "out of memory";
            return nullptr;
        }
        const size_t rowBytes = static_cast<size_t>(m_part.w) * 4;
        for (int row = 0; row < m_part.h; ++row) {
            std::memcpy(texture->pixels() + row * rowBytes,
                        m_whole.data() + (static_cast<size_t>(m_part.y + row) * m_width + m_part.x) * 4,
                        rowBytes);
        }
        return texture;
    }

private:
    const int32_t* m_rect;
    int m_width = 0;
    int m_height = 0;
    SRect m_part;
    CTexture* m_texture = nullptr;
    // A part's whole picture: every byte is decoded before it is read.
    std::vector<uint8_t, SZeroedAllocator<uint8_t>> m_whole;
};

}  // namespace

CTexture* LoadImageTexture(IFileSystem* fileSystem, const char* name, const int32_t rect[4],
                           std::string& reason)
{
    CTexture* texture = nullptr;
    const bool read = WithFileBytes(
        fileSystem, name,
        [&](const uint8_t* bytes, size_t size) {
            CPictureDecode decode(rect);
            const PixelTarget target = [&decode](int width, int height) {
                return decode.target(width, height);
            };
            if (DecodeImageInto(bytes, size, target, reason)) texture = decode.take(reason);
        },
        reason);
    if (!read || texture == nullptr) return nullptr;
    texture->setName(name);
    return texture;
}

}  // namespace Vurne
