// The benchmark's yardstick: libavcodec alone decoding every frame of a clip
// held in memory (declared in MovieClipWriter.h beside the clip writer).
#include <algorithm>
#include <cstring>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include "Platform/CStopSignalBlock.h"
#include "Vurne/MovieClipWriter.h"

namespace Vurne {

namespace {

// Read cursor over a borrowed vector. The vector must outlive it and keep its size while
// libavformat reads, because each call measures what is left from the current size.
struct SMemoryInput {
    const std::vector<uint8_t>* bytes;
    size_t position = 0;

    static int read(void* opaque, uint8_t* data, int size)
    {
        auto* self = static_cast<SMemoryInput*>(opaque);
        // Cannot wrap below zero, since seek refuses targets past the end and read advances by at
        // most what is left.
        const size_t left = self->bytes->size() - self->position;
        const size_t n = std::min(left, static_cast<size_t>(size));
        if (n == 0) return AVERROR_EOF;
        std::memcpy(data, self->bytes->data() + self->position, n);
        self->position += n;
        return static_cast<int>(n);
    }

    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        auto* self = static_cast<SMemoryInput*>(opaque);
        const auto size = static_cast<int64_t>(self->bytes->size());
        // A size query, not a move: the position stays where it was.
        if (whence & AVSEEK_SIZE) return size;
        int64_t target = offset;
        // The force bit is masked off before the comparison. SEEK_SET needs no case, as the target
        // already equals the offset. In a 1000-byte clip, SEEK_END with -100 lands on 900.
        if ((whence & ~AVSEEK_FORCE) == SEEK_CUR) target += static_cast<int64_t>(self->position);
        if ((whence & ~AVSEEK_FORCE) == SEEK_END) target += size;
        if (target < 0 || target > size) return AVERROR(EINVAL);
        self->position = static_cast<size_t>(target);
        return target;
    }
};

struct SAnchorDecoder {
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();

    ~SAnchorDecoder()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        // Closing the format leaves a custom I/O context alone, so it is freed here, after its
        // last user. The buffer is taken from the context because libavformat may have replaced
        // the one first handed in.
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    int drain()
    {
        int frames = 0;
        while (avcodec_receive_frame(codec, frame) == 0) ++frames;
        return frames;
    }
};

}  // namespace

// Returns the number of frames decoded, or -1 when the clip cannot be opened or no decoder can be
// set up.
int DecodeEveryVideoFrame(const std::vector<uint8_t>& bytes, int threads)
{
    // Declared before the decoder so that it is destroyed after it; the I/O context holds its
    // address.
    SMemoryInput input{&bytes};
    SAnchorDecoder d;
    auto* buffer = static_cast<unsigned char*>(av_malloc(64 * 1024));
    d.io = buffer ? avio_alloc_context(buffer, 64 * 1024, 0, &input, &SMemoryInput::read, nullptr,
                                       &SMemoryInput::seek)
                  : nullptr;
    d.format = avformat_alloc_context();
    if (!d.io || !d.format || !d.packet || !d.frame) return -1;
    d.format->pb = d.io;
    d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // On failure libavformat frees the context and nulls the pointer, so the destructor finds
    // nothing left to close.
    if (avformat_open_input(&d.format, "", nullptr, nullptr) < 0) return -1;
    if (avformat_find_stream_info(d.format, nullptr) < 0) return -1;
    const int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) return -1;
    const AVCodecParameters* par = d.format->streams[stream]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) return -1;
    d.codec = avcodec_alloc_context3(decoder);
    if (!d.codec || avcodec_parameters_to_context(d.codec, par) < 0) return -1;
    d.codec->thread_count = threads;
    // The decoder's threads hold the ending signals back: the thread that
    // makes and renames new files takes them.
    std::optional<Platform::CStopSignalBlock> heldFromDecoder(std::in_place);
    const int opened = avcodec_open2(d.codec, decoder, nullptr);
    heldFromDecoder.reset();
    if (opened < 0) return -1;
    int frames = 0;
    while (av_read_frame(d.format, d.packet) >= 0) {
        // Draining after each accepted packet keeps room for the next. A packet the decoder
        // refuses just adds no frames.
        if (d.packet->stream_index == stream && avcodec_send_packet(d.codec, d.packet) >= 0)
            frames += d.drain();
        av_packet_unref(d.packet);
    }
    // A null packet starts the flush: frames held back for reordering or by decoder threads come
    // out in the last drain, and the count would fall short without it.
    avcodec_send_packet(d.codec, nullptr);
    return frames + d.drain();
}

}  // namespace Vurne
