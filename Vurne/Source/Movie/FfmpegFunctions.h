#pragma once
// FFmpeg's functions as the movie decoder calls them: pointers filled from
// the libraries when the first movie or sound file opens (Ffmpeg::Load), so
// that a game that plays neither never loads FFmpeg and the hundred-odd
// libraries behind it, which cost more at start-up than the rest of the
// program. Call sites name them Ffmpeg::av_frame_alloc and so on, with the
// types of FFmpeg's own declarations; the libraries opened are those of the
// headers' major versions.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <string>

// X(library, function) for every FFmpeg function the decoder calls.
#define VURNE_FFMPEG_FUNCTIONS(X)             \
    X(avutil, av_channel_layout_check)        \
    X(avutil, av_channel_layout_compare)      \
    X(avutil, av_channel_layout_copy)         \
    X(avutil, av_channel_layout_default)      \
    X(avutil, av_channel_layout_uninit)       \
    X(avutil, av_dict_free)                   \
    X(avutil, av_dict_set)                    \
    X(avutil, av_frame_alloc)                 \
    X(avutil, av_frame_free)                  \
    X(avutil, av_frame_unref)                 \
    X(avutil, av_free)                        \
    X(avutil, av_freep)                       \
    X(avutil, av_log_set_level)               \
    X(avutil, av_malloc)                      \
    X(avutil, av_rescale)                     \
    X(avutil, av_rescale_q_rnd)               \
    X(swresample, swr_alloc_set_opts2)        \
    X(swresample, swr_convert)                \
    X(swresample, swr_free)                   \
    X(swresample, swr_get_out_samples)        \
    X(swresample, swr_init)                   \
    X(swscale, sws_freeContext)               \
    X(swscale, sws_getCachedContext)          \
    X(swscale, sws_isSupportedInput)          \
    X(swscale, sws_scale)                     \
    X(avcodec, av_packet_alloc)               \
    X(avcodec, av_packet_free)                \
    X(avcodec, av_packet_move_ref)            \
    X(avcodec, av_packet_unref)               \
    X(avcodec, avcodec_alloc_context3)        \
    X(avcodec, avcodec_find_decoder)          \
    X(avcodec, avcodec_flush_buffers)         \
    X(avcodec, avcodec_free_context)          \
    X(avcodec, avcodec_open2)                 \
    X(avcodec, avcodec_parameters_to_context) \
    X(avcodec, avcodec_receive_frame)         \
    X(avcodec, avcodec_send_packet)           \
    X(avformat, av_find_best_stream)          \
    X(avformat, av_guess_frame_rate)          \
    X(avformat, av_read_frame)                \
    X(avformat, av_seek_frame)                \
    X(avformat, avformat_alloc_context)       \
    X(avformat, avformat_close_input)         \
    X(avformat, avformat_find_stream_info)    \
    X(avformat, avformat_open_input)          \
    X(avformat, avformat_seek_file)           \
    X(avformat, avio_alloc_context)           \
    X(avformat, avio_context_free)

namespace Vurne::Ffmpeg {

// The libraries, each opened after those it needs.
enum ELibrary { avutil, swresample, swscale, avcodec, avformat, kLibraryCount };

#define VURNE_FFMPEG_POINTER(library, function) extern decltype(&::function) function;
VURNE_FFMPEG_FUNCTIONS(VURNE_FFMPEG_POINTER)
#undef VURNE_FFMPEG_POINTER

// Opens the libraries and fills every pointer above the first time it is
// called, from any thread. True when they are usable; false when a library
// or function is missing, with failure saying which (the same on every call).
bool Load(std::string& failure);

}  // namespace Vurne::Ffmpeg
