#pragma once
// CMovieInput: the byte source of a movie for libavformat, an I/O context
// whose read and seek callbacks work on one file of the core's file system.
// The demuxer gets nothing else to read: see CMovieDecoder for how opening
// other files and protocols is refused.
#include <cstdint>

extern "C" {
#include <libavformat/avio.h>
}

namespace Vurne {

class IFile;

class CMovieInput {
public:
    // Takes over the file's one reference. FFmpeg's libraries must be
    // loaded (Ffmpeg::Load) before one is made.
    explicit CMovieInput(IFile* file);
    ~CMovieInput();
    CMovieInput(const CMovieInput&) = delete;
    CMovieInput& operator=(const CMovieInput&) = delete;

    // Null when the context could not be allocated.
    AVIOContext* context() { return m_context; }

private:
    static int readPacket(void* opaque, uint8_t* buffer, int size);
    static int64_t seek(void* opaque, int64_t offset, int whence);

    IFile* m_file;
    AVIOContext* m_context = nullptr;
};

}  // namespace Vurne
