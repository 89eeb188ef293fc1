/*
 * Serves a movie's bytes to libavformat through an AVIOContext whose callbacks work on one IFile.
 * The context carries the object's own address as its opaque pointer, so the object must stay
 * where it is while the context lives. Reads and seeks share the file's single position.
 */
#include "Movie/CMovieInput.h"

#include <cstdio>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "Movie/FfmpegFunctions.h"
#include "Vurne/IFile.h"

namespace Vurne {

namespace {

constexpr int kBufferSize = 64 * 1024;

}  // namespace

CMovieInput::CMovieInput(IFile* file) : m_file(file)
{
    auto* buffer = static_cast<unsigned char*>(Ffmpeg::av_malloc(kBufferSize));
    if (!buffer) return;
    m_context = Ffmpeg::avio_alloc_context(buffer, kBufferSize, 0, this, &CMovieInput::readPacket, nullptr,
                                           &CMovieInput::seek);
    // The context owns the buffer only once it has been allocated; on failure the buffer is still
    // ours to free.
    if (!m_context) Ffmpeg::av_free(buffer);
}

CMovieInput::~CMovieInput()
{
    if (m_context) {
        // Freed through the context's own pointer, because libavformat may have replaced the
        // buffer given at construction; avio_context_free does not free it.
        Ffmpeg::av_freep(&m_context->buffer);
        Ffmpeg::avio_context_free(&m_context);
    }
    if (m_file) {
        m_file->Close();
        m_file->Release();
    }
}

int CMovieInput::readPacket(void* opaque, uint8_t* buffer, int size)
{
    auto* self = static_cast<CMovieInput*>(opaque);
    if (size <= 0) return 0;
    const uint32_t got = self->m_file->Read(buffer, static_cast<uint32_t>(size));
    return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

// Positions of the file system are 32-bit: anything outside is refused.
int64_t CMovieInput::seek(void* opaque, int64_t offset, int whence)
{
    auto* self = static_cast<CMovieInput*>(opaque);
    IFile& file = *self->m_file;
    const int64_t size = file.GetFileSize();
    // A size query, answered without moving the file.
    if (whence & AVSEEK_SIZE) return size;
    if (offset > size || offset < -size) return AVERROR(EINVAL);  // keeps the sums below in range
    int64_t target = offset;
    switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET:
            break;
        case SEEK_CUR:
            target = static_cast<int64_t>(file.GetFilePosition()) + offset;
            break;
        case SEEK_END:
            target = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
    }
    // With size 1000, SEEK_END and -100 give 900, while SEEK_END and 1 give 1001 and are refused.
    if (target < 0 || target > size) return AVERROR(EINVAL);
    if (file.SeekStart(static_cast<uint32_t>(target)) < 0) return AVERROR(EIO);
    return target;
}

}  // namespace Vurne
