/*
 * Builds a Matroska clip in memory from generated pictures and an optional stereo sine tone.
 * WriteMovieClip opens the muxer and the encoders, writes the header, then alternates pictures and
 * sound chunks by time, flushes the encoders and writes the trailer. SClipWriter owns the libav
 * objects, and its one frame and one packet serve both streams in turn. The muxed bytes pass
 * through an I/O buffer into SMemoryOutput, which fills the caller's vector. Streams have to be
 * added before the header, and the I/O buffer flushed after the trailer.
 */
#include "Vurne/MovieClipWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace Vurne {

namespace {

// Also the common clock of the clip: WriteMovieClip compares picture and sound times in samples of
// this rate.
constexpr int kSampleRate = 48'000;
constexpr int kSoundChunk = 960;  // 20 ms

// A growable byte buffer as the muxer's output; it seeks back to patch
// sizes and writes its index at the end.
struct SMemoryOutput {
    std::vector<uint8_t>* bytes;
    size_t position = 0;

    // Overwrites in place and grows the vector only past its end: with 100 bytes held and the
    // position at 90, a write of 20 replaces the last 10 and leaves 110.
    static int write(void* opaque, uint8_t* data, int size)
    {
        auto* self = static_cast<SMemoryOutput*>(opaque);
        const size_t end = self->position + static_cast<size_t>(size);
        if (end > self->bytes->size()) self->bytes->resize(end);
        std::memcpy(self->bytes->data() + self->position, data, static_cast<size_t>(size));
        self->position = end;
        return size;
    }

    static int64_t seek(void* opaque, int64_t offset, int whence)
    {
        auto* self = static_cast<SMemoryOutput*>(opaque);
        const auto size = static_cast<int64_t>(self->bytes->size());
        // Answers a size query without moving the position.
        if (whence & AVSEEK_SIZE) return size;
        int64_t target = offset;
        if ((whence & ~AVSEEK_FORCE) == SEEK_CUR) target += static_cast<int64_t>(self->position);
        if ((whence & ~AVSEEK_FORCE) == SEEK_END) target += size;
        // Targets past the end are accepted, unlike in a reader: the next write grows the vector
        // and the gap is filled with zeros.
        if (target < 0) return AVERROR(EINVAL);
        self->position = static_cast<size_t>(target);
        return target;
    }
};

// Everything one write holds, freed in one place.
struct SClipWriter {
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* sound = nullptr;
    // Both streams belong to the format context and go with it, so the destructor does not free
    // them itself.
    AVStream* videoStream = nullptr;
    AVStream* soundStream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    // The I/O context keeps the address of this member, so the writer must stay where it was
    // built.
    SMemoryOutput output{nullptr};

    ~SClipWriter()
    {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&video);
        avcodec_free_context(&sound);
        // Freeing the format context does not free a custom I/O context. Its buffer is read back
        // from it because libavformat may have swapped the original.
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        avformat_free_context(format);
    }

    // Sends one frame, or null to flush, and muxes the packets the encoder has ready. "Needs more
    // input" and "end of stream" both count as success; other errors end the write.
    bool writePackets(AVCodecContext* codec, AVStream* stream, const AVFrame* input)
    {
        if (avcodec_send_frame(codec, input) < 0) return false;
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) return false;
            // The encoder counts in its own time base, while the muxer may have changed the
            // stream's when it wrote the header. Matroska counts milliseconds, so frame 3 at 25
            // frames per second becomes 120.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves it blank, so the loop can reuse it without
            // an unref.
            if (av_interleaved_write_frame(format, packet) < 0) return false;
        }
    }
};

void paintFlat(int index, uint8_t* rgba, int width, int height)
{
    const uint32_t colour = MovieClipFrameColour(index);
    for (int i = 0; i < width * height; ++i) std::memcpy(rgba + static_cast<size_t>(i) * 4, &colour, 4);
}

bool openVideo(SClipWriter& w, const SMovieClip& clip, std::string& error)
{
    const bool lossless = clip.codec == SMovieClip::ECodec::LosslessRgb;
    const AVCodec* codec = avcodec_find_encoder(lossless ? AV_CODEC_ID_FFV1 : AV_CODEC_ID_MPEG4);
    if (!codec) {
        error = "no video encoder";
        return false;
    }
    w.video = avcodec_alloc_context3(codec);
    w.video->width = clip.width;
    w.video->height = clip.height;
    // One tick per picture, which lets writeVideoFrame use the frame index as its timestamp.
    w.video->time_base = AVRational{1, clip.framesPerSecond};
    w.video->framerate = AVRational{clip.framesPerSecond, 1};
    // FFV1 stores RGB as it is, so colours survive exactly; MPEG-4 needs planar YUV with halved
    // chroma.
    w.video->pix_fmt = lossless ? AV_PIX_FMT_0RGB32 : AV_PIX_FMT_YUV420P;
    w.video->gop_size = clip.keyFrameInterval;
    // Without B-frames, packets leave the encoder in display order.
    w.video->max_b_frames = 0;
    w.video->thread_count = 1;
    w.video->flags |= AV_CODEC_FLAG_BITEXACT;
    if (!lossless) {
        // Fixed quantiser instead of a bit rate: global_quality is in lambda units, hence the
        // factor on quantiser 4.
        w.video->flags |= AV_CODEC_FLAG_QSCALE;
        w.video->global_quality = FF_QP2LAMBDA * 4;
    }
    // Must be set before the encoder opens, so that it puts its headers into the extradata, which
    // the muxer stores once for the whole track.
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER) w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(w.video, codec, nullptr) < 0) {
        error = "the video encoder refuses the clip";
        return false;
    }
    w.videoStream = avformat_new_stream(w.format, nullptr);
    // Copied after the encoder has opened, because opening fills in the extradata.
    if (!w.videoStream || avcodec_parameters_from_context(w.videoStream->codecpar, w.video) < 0) {
        error = "no video stream";
        return false;
    }
    // Only a proposal to the muxer, which may choose another when it writes the header;
    // writePackets rescales for that reason.
    w.videoStream->time_base = w.video->time_base;
    return true;
}

bool openSound(SClipWriter& w, std::string& error)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (!codec) {
        error = "no sound encoder";
        return false;
    }
    w.sound = avcodec_alloc_context3(codec);
    w.sound->sample_rate = kSampleRate;
    w.sound->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&w.sound->ch_layout, 2);
    w.sound->time_base = AVRational{1, kSampleRate};
    w.sound->flags |= AV_CODEC_FLAG_BITEXACT;
    if (avcodec_open2(w.sound, codec, nullptr) < 0) {
        error = "the sound encoder refuses the clip";
        return false;
    }
    w.soundStream = avformat_new_stream(w.format, nullptr);
    if (!w.soundStream || avcodec_parameters_from_context(w.soundStream->codecpar, w.sound) < 0) {
        error = "no sound stream";
        return false;
    }
    w.soundStream->time_base = w.sound->time_base;
    return true;
}

// Paints picture `index` as tightly packed RGBA, converts it to the encoder's format and encodes
// it. The pixel buffer is reused between calls, so a painter that skips pixels leaves those of the
// picture before.
bool writeVideoFrame(SClipWriter& w, const SMovieClip& clip, int index, std::vector<uint8_t>& rgba)
{
    if (clip.paint) {
        clip.paint(index, rgba.data());
    } else {
        paintFlat(index, rgba.data(), clip.width, clip.height);
    }
    // The encoder may still hold a reference to the last buffer, and the frame may have carried
    // sound since. Dropping it and allocating anew avoids writing into data in use.
    av_frame_unref(w.frame);
    w.frame->format = w.video->pix_fmt;
    w.frame->width = clip.width;
    w.frame->height = clip.height;
    if (av_frame_get_buffer(w.frame, 0) < 0) return false;
    // Sizes match on both sides, so this only converts the pixel format. The context is made once
    // and reused while its parameters stay the same.
    w.scaler = sws_getCachedContext(
        w.scaler, clip.width, clip.height, AV_PIX_FMT_RGBA, clip.width, clip.height, w.video->pix_fmt,
        SWS_BILINEAR | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!w.scaler) return false;
    const uint8_t* source[4] = {rgba.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {clip.width * 4, 0, 0, 0};
    sws_scale(w.scaler, source, strides, 0, clip.height, w.frame->data, w.frame->linesize);
    w.frame->pts = index;
    return w.writePackets(w.video, w.videoStream, w.frame);
}

// `first` counts samples from the start of the clip, not of the chunk, so the sine runs on without
// a jump between chunks.
bool writeSoundChunk(SClipWriter& w, const SMovieClip& clip, int64_t first, int count)
{
    av_frame_unref(w.frame);
    w.frame->format = AV_SAMPLE_FMT_S16;
    w.frame->sample_rate = kSampleRate;
    w.frame->nb_samples = count;
    if (av_channel_layout_copy(&w.frame->ch_layout, &w.sound->ch_layout) < 0) return false;
    if (av_frame_get_buffer(w.frame, 0) < 0) return false;
    auto* samples = reinterpret_cast<int16_t*>(w.frame->data[0]);
    for (int i = 0; i < count; ++i) {
        const double phase =
            2.0 * std::numbers::pi * clip.toneHz * static_cast<double>(first + i) / kSampleRate;
        // At 480 Hz one period is 100 samples, so with amplitude 1 sample 25 reaches 32767.
        // Amplitudes beyond 1 leave the 16-bit range.
        const auto value = static_cast<int16_t>(std::lround(clip.toneAmplitude * 32767.0 * std::sin(phase)));
        samples[i * 2] = value;
        samples[i * 2 + 1] = value;
    }
    w.frame->pts = first;
    return w.writePackets(w.sound, w.soundStream, w.frame);
}

}  // namespace

// Gives a frame a colour that tells its index, repeating after 256 frames. Index 10 has red 10,
// green 128, blue 245 and full alpha: 0xFFF5800A. On a little-endian machine the bytes lie in
// memory as R, G, B, A, the order the scaler is told to read.
uint32_t MovieClipFrameColour(int index)
{
    const uint32_t red = static_cast<uint32_t>(index) & 0xFF;
    return 0xFF000000u | ((255u - red) << 16) | (128u << 8) | red;
}

// Replaces the contents of `bytes`. On failure it returns false with a reason in `error`, and
// `bytes` may hold part of a clip.
bool WriteMovieClip(const SMovieClip& clip, std::vector<uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    if (clip.width <= 0 || clip.height <= 0 || clip.framesPerSecond <= 0 || clip.frameCount <= 0) {
        error = "empty clip";
        return false;
    }
    SClipWriter w;
    w.output.bytes = &bytes;
    if (avformat_alloc_output_context2(&w.format, nullptr, "matroska", nullptr) < 0) {
        error = "no Matroska muxer";
        return false;
    }
    w.format->flags |= AVFMT_FLAG_BITEXACT;
    auto* buffer = static_cast<unsigned char*>(av_malloc(64 * 1024));
    w.io = buffer ? avio_alloc_context(buffer, 64 * 1024, 1, &w.output, nullptr, &SMemoryOutput::write,
                                       &SMemoryOutput::seek)
                  : nullptr;
    // No I/O context has taken over the buffer yet, so the destructor would not free it.
    if (!w.io) {
        av_free(buffer);
        error = "out of memory";
        return false;
    }
    w.format->pb = w.io;
    if (clip.withVideo && !openVideo(w, clip, error)) return false;
    if (clip.withSound && !openSound(w, error)) return false;
    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    if (!w.frame || !w.packet || avformat_write_header(w.format, nullptr) < 0) {
        error = "the muxer refuses the clip";
        return false;
    }

    // Frames and sound chunks go out in time order, as a player reads them.
    const int64_t totalSamples = static_cast<int64_t>(clip.frameCount) * kSampleRate / clip.framesPerSecond;
    std::vector<uint8_t> rgba(static_cast<size_t>(clip.width) * clip.height * 4);
    // A stream that is switched off starts at its end, so the loop does not pick it.
    int nextFrame = clip.withVideo ? 0 : clip.frameCount;
    int64_t nextSample = clip.withSound ? 0 : totalSamples;
    while (nextFrame < clip.frameCount || nextSample < totalSamples) {
        // Picture time in samples. At 25 frames per second frame 1 falls on 1920, so the order is
        // frame 0, the chunks at 0 and 960, then frame 1.
        const int64_t frameTime = static_cast<int64_t>(nextFrame) * kSampleRate / clip.framesPerSecond;
        // A tie goes to the picture; once the sound has run out, the remaining pictures follow
        // without a time check.
        if (nextFrame < clip.frameCount && (nextSample >= totalSamples || frameTime <= nextSample)) {
            if (!writeVideoFrame(w, clip, nextFrame++, rgba)) {
                error = "a frame cannot be encoded";
                return false;
            }
        } else {
            // The last chunk may be short: one frame at 30 per second gives 1600 samples, written
            // as 960 and 640.
            const int count = static_cast<int>(std::min<int64_t>(kSoundChunk, totalSamples - nextSample));
            if (!writeSoundChunk(w, clip, nextSample, count)) {
                error = "sound cannot be encoded";
                return false;
            }
            nextSample += count;
        }
    }
    // Null input makes each encoder give up the packets it still holds. This has to come before
    // the trailer, which closes the file.
    if ((w.video && !w.writePackets(w.video, w.videoStream, nullptr)) ||
        (w.sound && !w.writePackets(w.sound, w.soundStream, nullptr)) || av_write_trailer(w.format) < 0) {
        error = "the clip cannot be finished";
        return false;
    }
    // Moves what is left in the I/O buffer into the vector; the destructor frees that buffer
    // without writing it out.
    avio_flush(w.io);
    return true;
}

}  // namespace Vurne
