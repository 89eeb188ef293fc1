/*
 * Reads a movie through FFmpeg and hands out the picture due at a given time along with the sound
 * around it. readPacket splits the file into a video and a sound queue; feedVideo and
 * decodeVideoFrame turn the first into frames, decodeSoundUntil the second into samples.
 * showFrameAt keeps the current picture and one decoded ahead, and goes through seekTo when the
 * target lies behind or far ahead. Both sides read from the same demuxer, so either may fill the
 * other's queue. Times are microseconds from the movie's start, with AV_NOPTS_VALUE for unknown.
 */
#include "Movie/CMovieDecoder.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include "Movie/CMovieSoundBuffer.h"
#include "Movie/FfmpegFunctions.h"
#include "Platform/CStopSignalBlock.h"
#include "Sound/IStreamVoice.h"
#include "Util/CoreLog.h"
#include "Vurne/IFileSystem.h"
#include "Vurne/MediaReport.h"

namespace Vurne {

namespace {

constexpr int64_t kMicrosPerSecond = 1'000'000;
// Jumps further ahead than this seek instead of decoding every frame between.
constexpr int64_t kSeekAheadMicros = 2 * kMicrosPerSecond;
// How far past the picture the sound is decoded, so the mixer never starves
// between two frames.
constexpr int64_t kSoundLeadMicros = 100'000;
// Bounds of the packet queues: a file whose streams are badly interleaved
// costs memory up to here, then the lagging stream loses packets.
constexpr size_t kMaxQueuedPictures = 256;
constexpr size_t kMaxQueuedSoundPackets = 1024;
// Demuxed packets without a picture before the video counts as ended.
constexpr int kMaxPacketsWithoutPicture = 20'000;
// Longest sound block converted at once (ten seconds at the mixer's rate).
constexpr int kMaxSoundBlock = IStreamVoice::kSampleRate * 10;
// A claimed length above this (about 24.8 days) is not believed.
constexpr int64_t kLongestLength = int64_t{INT32_MAX} * 1000;

// The demuxer may open no other file: playlists, references and segment
// lists in a movie would otherwise make the engine read other files or the
// network.
int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

void silenceLibraryLog()
{
    // The log level is one setting for the whole process, so the first movie sets it for all.
    static std::once_flag once;
    std::call_once(once, [] { Ffmpeg::av_log_set_level(AV_LOG_QUIET); });
}

int64_t saturatingSub(int64_t a, int64_t b)
{
    int64_t r;
    // The sign of b tells which way the result overflowed: taking away a positive number can only
    // fall below the minimum.
    if (__builtin_sub_overflow(a, b, &r)) return b > 0 ? INT64_MIN : INT64_MAX;
    return r;
}

int64_t saturatingAdd(int64_t a, int64_t b)
{
    int64_t r;
    // Here a positive b can only overflow upwards, so a huge time stays at the maximum instead of
    // turning negative.
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}

// A span of stream time in microseconds; AV_NOPTS_VALUE when unknown.
int64_t spanMicros(int64_t stamp, AVRational timeBase)
{
    if (stamp == AV_NOPTS_VALUE || timeBase.num <= 0 || timeBase.den <= 0) return AV_NOPTS_VALUE;
    // A stamp of 90,000 in units of 1/90,000 s becomes 1,000,000. AV_ROUND_PASS_MINMAX hands the
    // extreme values through unscaled.
    return Ffmpeg::av_rescale_q_rnd(stamp, timeBase, AVRational{1, 1'000'000},
                                    static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

bool isSizeInRange(int w, int h)
{
    // Checked for the size the file claims and again for every decoded picture, since a stream can
    // change size on the way.
    return w > 0 && h > 0 && w <= CMovieDecoder::kLargestSide && h <= CMovieDecoder::kLargestSide;
}

}  // namespace

void CMovieDecoder::SPacketQueue::clear()
{
    for (AVPacket* p : packets) Ffmpeg::av_packet_free(&p);
    packets.clear();
}

CMovieDecoder::~CMovieDecoder()
{
    // If loading failed, open returned before it allocated anything, and there are no library
    // functions to free with.
    if (!m_librariesLoaded) return;
    m_videoPackets.clear();
    m_soundPackets.clear();
    Ffmpeg::av_frame_free(&m_current);
    Ffmpeg::av_frame_free(&m_next);
    Ffmpeg::av_frame_free(&m_soundFrame);
    Ffmpeg::av_packet_free(&m_packet);
    Ffmpeg::sws_freeContext(m_scaler);
    Ffmpeg::swr_free(&m_resampler);
    Ffmpeg::av_channel_layout_uninit(&m_resampleLayout);
    Ffmpeg::avcodec_free_context(&m_videoCodec);
    Ffmpeg::avcodec_free_context(&m_soundCodec);
    Ffmpeg::avformat_close_input(&m_format);  // custom I/O: the input below stays ours
    // The format context reads through this input, so it goes only after that context is closed.
    m_input.reset();
}

bool CMovieDecoder::open(IFileSystem& fileSystem, const char* name, int threads, std::string& error)
{
    if (!Ffmpeg::Load(error)) return false;
    m_librariesLoaded = true;
    silenceLibraryLog();
    m_name = name ? name : "";
    IFile* file = name ? fileSystem.Open(name, 0, 0, 0) : nullptr;
    if (!file) {
        error = kMediaNotFound;
        return false;
    }
    m_input = std::make_unique<CMovieInput>(file);
    m_format = Ffmpeg::avformat_alloc_context();
    if (!m_input->context() || !m_format) {
        error = "out of memory";
        return false;
    }
    // The custom input and the refusal must be in place before avformat_open_input, which already
    // reads from the file.
    m_format->pb = m_input->context();
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_format->io_open = refuseOpen;
    AVDictionary* options = nullptr;
    Ffmpeg::av_dict_set(&options, "protocol_whitelist", "none", 0);
    const int opened = Ffmpeg::avformat_open_input(&m_format, "", nullptr, &options);
    // The call above takes out the options it used and leaves the others, so the dictionary is
    // freed on success and failure alike.
    Ffmpeg::av_dict_free(&options);
    if (opened < 0) {  // the context is freed and cleared
        error = "not a movie file";
        return false;
    }
    // This may decode some of the file to find sizes and rates that the header lacks; openStreams
    // relies on them.
    if (Ffmpeg::avformat_find_stream_info(m_format, nullptr) < 0) {
        error = "the streams cannot be read";
        return false;
    }
    m_packet = Ffmpeg::av_packet_alloc();
    m_current = Ffmpeg::av_frame_alloc();
    m_next = Ffmpeg::av_frame_alloc();
    m_soundFrame = Ffmpeg::av_frame_alloc();
    if (!m_packet || !m_current || !m_next || !m_soundFrame) {
        error = "out of memory";
        return false;
    }
    return openStreams(error, threads);
}

// Picks the streams and opens their decoders. Video is required, down to a first picture that
// decodes; sound is optional.
bool CMovieDecoder::openStreams(std::string& error, int threads)
{
    m_videoStream = Ffmpeg::av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m_videoStream < 0) {
        error = "no video stream";
        return false;
    }
    AVStream* video = m_format->streams[m_videoStream];
    const AVCodecParameters* par = video->codecpar;
    if (!isSizeInRange(par->width, par->height)) {
        error = "frame size " + std::to_string(par->width) + " x " + std::to_string(par->height) +
                " out of range";
        return false;
    }
    if (!openDecoder(m_videoStream, m_videoCodec, threads)) {
        error = "the video cannot be decoded";
        return false;
    }
    m_width = par->width;
    m_height = par->height;
    // Files need not start at zero. With a start time of 1,400,000, a stamp worth 1,440,000
    // becomes 40,000 in toMicros.
    m_origin = m_format->start_time != AV_NOPTS_VALUE ? m_format->start_time : 0;

    const AVRational rate = Ffmpeg::av_guess_frame_rate(m_format, video, nullptr);
    if (rate.num > 0 && rate.den > 0) {
        // Stands in for the duration of frames that carry none. A rate of 30000/1001 gives 33,367
        // microseconds; odd rates are held between a millisecond and ten seconds.
        m_framePeriod = std::clamp<int64_t>(Ffmpeg::av_rescale(kMicrosPerSecond, rate.den, rate.num), 1000,
                                            10 * kMicrosPerSecond);
    }
    int64_t length = m_format->duration;
    // The container's duration is already in microseconds, while the stream's own, used as a
    // fallback, needs converting. An unknown result is negative and fails the check below.
    if (length == AV_NOPTS_VALUE || length <= 0) {
        length = video->duration > 0 ? spanMicros(video->duration, video->time_base) : 0;
    }
    m_length = (length > 0 && length <= kLongestLength) ? length : kUnknownLength;

    const int sound =
        Ffmpeg::av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, m_videoStream, nullptr, 0);
    // Sound that cannot be opened is left out, and the movie still opens.
    if (sound >= 0 && openDecoder(sound, m_soundCodec, 1)) m_soundStream = sound;

    int64_t start = 0;
    int64_t end = 0;
    // Decoding one picture now gives the movie something to show before it plays, and turns away
    // files without any usable picture.
    if (!decodeVideoFrame(m_current, start, end)) {
        error = "no picture can be decoded";
        return false;
    }
    m_currentStart = start;
    m_currentEnd = end;
    ++m_serial;
    return true;
}

bool CMovieDecoder::openDecoder(int streamIndex, AVCodecContext*& context, int threads)
{
    const AVStream* stream = m_format->streams[streamIndex];
    const AVCodec* codec = Ffmpeg::avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return false;
    context = Ffmpeg::avcodec_alloc_context3(codec);
    if (!context) return false;
    if (Ffmpeg::avcodec_parameters_to_context(context, stream->codecpar) < 0) {
        Ffmpeg::avcodec_free_context(&context);
        return false;
    }
    // decodeVideoFrame and pushSoundFrame read this time base back to convert the stamps of
    // decoded frames.
    context->pkt_timebase = stream->time_base;
    context->thread_count = std::max(1, threads);
    // The decoder's threads hold the ending signals back: the thread that
    // makes and renames new files takes them.
    std::optional<Platform::CStopSignalBlock> heldFromDecoder(std::in_place);
    const int opened = Ffmpeg::avcodec_open2(context, codec, nullptr);
    // New threads inherit the signal mask of the thread that creates them, so the block is needed
    // only around avcodec_open2.
    heldFromDecoder.reset();
    if (opened < 0) {
        Ffmpeg::avcodec_free_context(&context);
        return false;
    }
    return true;
}

int64_t CMovieDecoder::toMicros(int64_t timestamp, AVRational timeBase) const
{
    const int64_t micros = spanMicros(timestamp, timeBase);
    // The unknown mark must pass unchanged; subtracting the origin would turn it into an ordinary
    // time.
    return micros == AV_NOPTS_VALUE ? micros : saturatingSub(micros, m_origin);
}

int64_t CMovieDecoder::packetTime(const AVPacket* packet) const
{
    // The presentation time comes first, with the decoding time as a substitute. If both are
    // missing the result is unknown.
    const int64_t stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    return toMicros(stamp, m_format->streams[packet->stream_index]->time_base);
}

void CMovieDecoder::noteDamage(const char* what)
{
    // Only the first problem is reported, as a broken stream can fail again on every packet.
    if (m_damageReported) return;
    m_damageReported = true;
    ReportFailure("movie \"" + m_name + "\" is damaged: " + what);
}

// Moves one packet from the file into its queue. True means that a packet was read, even if it was
// then dropped; false means that the file has ended.
bool CMovieDecoder::readPacket()
{
    if (m_demuxEnded) return false;
    const int read = Ffmpeg::av_read_frame(m_format, m_packet);
    if (read < 0) {
        if (read != AVERROR_EOF) noteDamage("the file cannot be read to its end");
        // A read error counts as the end too, so whatever was queued before it still plays.
        m_demuxEnded = true;
        return false;
    }
    SPacketQueue* queue = nullptr;
    size_t limit = 0;
    if (m_packet->stream_index == m_videoStream) {
        queue = &m_videoPackets;
        limit = kMaxQueuedPictures * 4;  // the picture is never dropped for sound's sake
    } else if (m_packet->stream_index == m_soundStream) {
        queue = &m_soundPackets;
        limit = kMaxQueuedSoundPackets;
        const int64_t time = packetTime(m_packet);
        // Tells decodeSoundUntil how far the sound has been read, whoever did the reading.
        if (time != AV_NOPTS_VALUE) m_soundReadUntil = time;
    }
    if (!queue) {
        // Packets of other streams, such as subtitles, are dropped.
        Ffmpeg::av_packet_unref(m_packet);
        return true;
    }
    AVPacket* held = Ffmpeg::av_packet_alloc();
    if (!held) {
        Ffmpeg::av_packet_unref(m_packet);
        return true;
    }
    // Moving the reference leaves m_packet blank for the next read, and the queue owns the data.
    Ffmpeg::av_packet_move_ref(held, m_packet);
    queue->packets.push_back(held);
    if (queue->packets.size() > limit) {
        AVPacket* oldest = queue->packets.front();
        queue->packets.pop_front();
        Ffmpeg::av_packet_free(&oldest);
    }
    return true;
}

// Gives the decoder one packet or, once the file has ended, the flush. False means that nothing is
// left to give, which ends decodeVideoFrame.
bool CMovieDecoder::feedVideo()
{
    for (int reads = 0; m_videoPackets.packets.empty(); ++reads) {
        if (reads >= kMaxPacketsWithoutPicture) {
            noteDamage("no picture among the packets");
            // Treating the file as ended makes readPacket fail on the next line, so the loop stops
            // and the decoder is flushed.
            m_demuxEnded = true;
        }
        if (!readPacket()) break;
    }
    if (!m_videoPackets.packets.empty()) {
        AVPacket* packet = m_videoPackets.packets.front();
        const int sent = Ffmpeg::avcodec_send_packet(m_videoCodec, packet);
        if (sent == AVERROR(EAGAIN)) return true;  // frames first; the packet waits
        m_videoPackets.packets.pop_front();
        Ffmpeg::av_packet_free(&packet);
        if (sent < 0) noteDamage("a picture cannot be decoded");
        return true;
    }
    // The flush is sent once; seekTo clears the mark when it makes the decoder usable again.
    if (m_flushSent) return false;
    Ffmpeg::avcodec_send_packet(m_videoCodec, nullptr);  // drains the frames held back
    m_flushSent = true;
    return true;
}

// Asks the decoder for a frame and feeds it until one comes out. One packet need not give one
// frame, since decoders hold frames back to put them in order.
bool CMovieDecoder::decodeVideoFrame(AVFrame* frame, int64_t& start, int64_t& end)
{
    for (;;) {
        const int got = Ffmpeg::avcodec_receive_frame(m_videoCodec, frame);
        if (got == 0) {
            if (!isSizeInRange(frame->width, frame->height)) {
                noteDamage("a picture has a size out of range");
                Ffmpeg::av_frame_unref(frame);
                continue;
            }
            const int64_t stamp = toMicros(frame->best_effort_timestamp, m_videoCodec->pkt_timebase);
            // A frame without a stamp follows the one before it. After an end at 80,000 and with a
            // period of 40,000, it lasts from 80,000 to 120,000.
            start = stamp != AV_NOPTS_VALUE ? stamp : m_lastDecodedEnd;
            int64_t duration = spanMicros(frame->pkt_duration, m_videoCodec->pkt_timebase);
            if (frame->pkt_duration <= 0 || duration == AV_NOPTS_VALUE) duration = m_framePeriod;
            duration = std::clamp<int64_t>(duration, 1, 10 * kMicrosPerSecond);
            end = saturatingAdd(start, duration);
            m_lastDecodedEnd = end;
            return true;
        }
        if (got == AVERROR_EOF) return false;
        if (got != AVERROR(EAGAIN)) {
            noteDamage("a picture cannot be decoded");
            // Before the flush a later packet may still decode, so the loop goes on; after it no
            // input is left to recover with.
            if (m_flushSent) return false;
        }
        if (!feedVideo()) return false;
    }
}

// Makes the frame due at the given time current and tells whether the picture changed. Frames that
// are passed over are still decoded, as later ones may build on them.
bool CMovieDecoder::showFrameAt(int64_t micros)
{
    // The first picture after a seek can start later than the target. Without this exception every
    // call in that gap would seek again.
    const bool before = micros < m_currentStart && !(m_firstAfterSeek && micros >= m_lastSeekTarget);
    const bool farAhead = micros - m_currentStart > kSeekAheadMicros && !m_videoEnded;
    bool changed = false;
    if ((before || farAhead) && !m_seekBroken) {
        // The seek can fail and leave the old picture, so the serial tells whether a new one came.
        const uint64_t serial = m_serial;
        seekTo(micros);
        changed = serial != m_serial;
    }
    for (;;) {
        if (!m_hasNext) {
            if (m_videoEnded) break;
            m_hasNext = decodeVideoFrame(m_next, m_nextStart, m_nextEnd);
            if (!m_hasNext) {
                m_videoEnded = true;
                break;
            }
        }
        // The next frame waits in m_next until it is due. With frames at 0, 40,000 and 80,000, a
        // time of 50,000 shows the second and holds the third.
        if (m_nextStart > micros) break;
        std::swap(m_current, m_next);
        m_currentStart = m_nextStart;
        m_currentEnd = m_nextEnd;
        m_hasNext = false;
        m_firstAfterSeek = false;
        ++m_serial;
        changed = true;
    }
    return changed;
}

void CMovieDecoder::seekTo(int64_t micros)
{
    // The file counts in its own time, so the origin that toMicros subtracts is added back.
    const int64_t stamp = saturatingAdd(m_origin, std::max<int64_t>(micros, 0));
    // The target is also the upper limit, so the seek lands at or before it and showFrameAt can
    // decode forward from there.
    int sought = Ffmpeg::avformat_seek_file(m_format, -1, INT64_MIN, stamp, stamp, 0);
    if (sought < 0) sought = Ffmpeg::av_seek_frame(m_format, -1, stamp, AVSEEK_FLAG_BACKWARD);
    if (sought < 0) {
        noteDamage("the file cannot seek");
        // From here on showFrameAt only moves forward, without trying to seek at each call.
        m_seekBroken = true;
        return;
    }
    // The decoders still hold frames from the old place, and after a flush at the end of the file
    // they take no packets until this reset.
    Ffmpeg::avcodec_flush_buffers(m_videoCodec);
    if (m_soundCodec) Ffmpeg::avcodec_flush_buffers(m_soundCodec);
    m_videoPackets.clear();
    m_soundPackets.clear();
    // The resampler keeps samples of the old place between blocks; it is built anew at the next
    // sound frame.
    Ffmpeg::swr_free(&m_resampler);
    m_resampleFormat = -1;
    m_demuxEnded = false;
    m_flushSent = false;
    m_videoEnded = false;
    m_hasNext = false;
    // The file resumes at or before the target, so pushSoundFrame cuts the sound that lies ahead
    // of it.
    m_soundFrom = micros;
    m_soundReadUntil = INT64_MIN;
    m_soundDecodedUntil = micros;
    m_lastDecodedEnd = micros;
    m_lastSeekTarget = micros;
    decodeFirstFrameAfterSeek();
}

bool CMovieDecoder::decodeFirstFrameAfterSeek()
{
    int64_t start = 0;
    int64_t end = 0;
    // Decoding into m_next keeps the current picture intact if nothing comes.
    if (!decodeVideoFrame(m_next, start, end)) {  // the old picture stays
        m_videoEnded = true;
        return false;
    }
    std::swap(m_current, m_next);
    m_currentStart = start;
    m_currentEnd = end;
    m_firstAfterSeek = true;
    ++m_serial;
    return true;
}

void CMovieDecoder::decodeSoundUntil(int64_t micros, CMovieSoundBuffer& buffer)
{
    if (!m_soundCodec) return;
    const int64_t until = saturatingAdd(micros, kSoundLeadMicros);
    // Reading for sound stops when many pictures are waiting. Otherwise a sound track that ends
    // early would pull the rest of the video into memory.
    while (!m_demuxEnded && m_videoPackets.packets.size() < kMaxQueuedPictures && m_soundReadUntil < until) {
        readPacket();
    }
    while (!m_soundPackets.packets.empty()) {
        AVPacket* packet = m_soundPackets.packets.front();
        const int64_t time = packetTime(packet);
        // With the clock at 1,000,000 the limit is 1,100,000: a packet at 1,090,000 is decoded,
        // one at 1,110,000 waits. A packet without a time is decoded at once.
        if (time != AV_NOPTS_VALUE && time > until) break;
        m_soundPackets.packets.pop_front();
        decodeSoundPacket(packet, buffer);
        Ffmpeg::av_packet_free(&packet);
    }
}

void CMovieDecoder::skipSoundUntil(int64_t micros)
{
    // The mark only moves forward here; seekTo is what sets it back.
    m_soundFrom = std::max(m_soundFrom, micros);
    while (!m_soundPackets.packets.empty()) {
        AVPacket* packet = m_soundPackets.packets.front();
        const int64_t time = packetTime(packet);
        const int64_t duration =
            spanMicros(packet->duration, m_format->streams[packet->stream_index]->time_base);
        if (time == AV_NOPTS_VALUE || duration == AV_NOPTS_VALUE) break;
        // A packet that reaches past the mark stays queued, and pushSoundFrame trims its
        // beginning.
        if (saturatingAdd(time, duration) > micros) break;
        m_soundPackets.packets.pop_front();
        Ffmpeg::av_packet_free(&packet);
    }
}

void CMovieDecoder::decodeSoundPacket(AVPacket* packet, CMovieSoundBuffer& buffer)
{
    if (Ffmpeg::avcodec_send_packet(m_soundCodec, packet) < 0) {
        noteDamage("sound cannot be decoded");
        return;
    }
    // All frames are taken out before returning, so that the decoder has room for the next packet.
    for (;;) {
        const int got = Ffmpeg::avcodec_receive_frame(m_soundCodec, m_soundFrame);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
        if (got < 0) {
            noteDamage("sound cannot be decoded");
            return;
        }
        pushSoundFrame(m_soundFrame, buffer);
        Ffmpeg::av_frame_unref(m_soundFrame);
    }
}

bool CMovieDecoder::configureResampler(const AVFrame* frame)
{
    // Keeping the resampler while the input stays the same also keeps the samples it carries from
    // one block to the next.
    if (m_resampler && frame->format == m_resampleFormat && frame->sample_rate == m_resampleRate &&
        Ffmpeg::av_channel_layout_compare(&frame->ch_layout, &m_resampleLayout) == 0) {
        return true;
    }
    Ffmpeg::swr_free(&m_resampler);
    m_resampleFormat = -1;
    if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0) return false;
    AVChannelLayout in{};
    if (Ffmpeg::av_channel_layout_check(&frame->ch_layout)) {
        if (Ffmpeg::av_channel_layout_copy(&in, &frame->ch_layout) < 0) return false;
    } else {
        // A layout that is not valid is replaced by the usual one for its number of channels.
        Ffmpeg::av_channel_layout_default(&in, frame->ch_layout.nb_channels);
    }
    AVChannelLayout out{};
    Ffmpeg::av_channel_layout_default(&out, IStreamVoice::kChannels);
    const int made = Ffmpeg::swr_alloc_set_opts2(
        &m_resampler, &out, AV_SAMPLE_FMT_FLT, IStreamVoice::kSampleRate, &in,
        static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    // The resampler has its own copies of both layouts, so these are released whether or not it
    // was made.
    Ffmpeg::av_channel_layout_uninit(&in);
    Ffmpeg::av_channel_layout_uninit(&out);
    if (made < 0 || Ffmpeg::swr_init(m_resampler) < 0) {
        Ffmpeg::swr_free(&m_resampler);
        return false;
    }
    Ffmpeg::av_channel_layout_uninit(&m_resampleLayout);
    // The frame's own layout is remembered, not the default that may have replaced it, because the
    // next frame is compared with this one.
    if (Ffmpeg::av_channel_layout_copy(&m_resampleLayout, &frame->ch_layout) < 0) {
        Ffmpeg::swr_free(&m_resampler);
        return false;
    }
    m_resampleFormat = frame->format;
    m_resampleRate = frame->sample_rate;
    return true;
}

void CMovieDecoder::pushSoundFrame(const AVFrame* frame, CMovieSoundBuffer& buffer)
{
    if (frame->nb_samples <= 0) return;
    if (!configureResampler(frame)) {
        noteDamage("sound cannot be converted");
        return;
    }
    const int64_t stamp = toMicros(frame->best_effort_timestamp, m_soundCodec->pkt_timebase);
    // A block without a stamp starts where the last one ended.
    const int64_t start = stamp != AV_NOPTS_VALUE ? stamp : m_soundDecodedUntil;
    // This is an upper bound that includes samples held back earlier; the scratch buffer is sized
    // by it and the conversion may return fewer.
    const int most = Ffmpeg::swr_get_out_samples(m_resampler, frame->nb_samples);
    if (most <= 0 || most > kMaxSoundBlock) {
        noteDamage("a sound block is out of range");
        return;
    }
    m_soundScratch.resize(static_cast<size_t>(most) * IStreamVoice::kChannels);
    auto* out = reinterpret_cast<uint8_t*>(m_soundScratch.data());
    const int made = Ffmpeg::swr_convert(
        m_resampler, &out, most, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (made <= 0) return;
    // The end counts the whole block, before the cut below, so that a following block without a
    // stamp lines up.
    m_soundDecodedUntil =
        saturatingAdd(start, Ffmpeg::av_rescale(made, kMicrosPerSecond, IStreamVoice::kSampleRate));
    int skip = 0;
    if (start < m_soundFrom) {
        const int64_t late = Ffmpeg::av_rescale(saturatingSub(m_soundFrom, start), IStreamVoice::kSampleRate,
                                                kMicrosPerSecond);
        // A block that starts 10,000 microseconds early loses a hundredth of a second of samples;
        // one wholly before the mark loses all of them.
        skip = static_cast<int>(std::min<int64_t>(late, made));
    }
    buffer.push(m_soundScratch.data() + static_cast<size_t>(skip) * IStreamVoice::kChannels, made - skip);
}

bool CMovieDecoder::convertCurrent(uint8_t* rgba, int width, int height, int pitch)
{
    // Each RGBA pixel takes four bytes, so a row 1,920 wide needs a pitch of at least 7,680; a
    // larger pitch leaves padding.
    if (!m_current || !m_current->data[0] || width <= 0 || height <= 0 || pitch < width * 4) return false;
    const auto format = static_cast<AVPixelFormat>(m_current->format);
    if (!Ffmpeg::sws_isSupportedInput(format)) {
        noteDamage("the picture format cannot be converted");
        return false;
    }
    // Bit-exact scaling keeps results apart from the machine's instruction
    // set where libswscale offers it; the accurate-rounding mode is left off
    // because it costs a 1080p movie about six times the conversion time.
    m_scaler =
        Ffmpeg::sws_getCachedContext(m_scaler, m_current->width, m_current->height, format, width, height,
                                     AV_PIX_FMT_RGBA, SWS_BILINEAR | SWS_BITEXACT, nullptr, nullptr, nullptr);
    if (!m_scaler) {
        noteDamage("the picture cannot be converted");
        return false;
    }
    uint8_t* planes[4] = {rgba, nullptr, nullptr, nullptr};
    int strides[4] = {pitch, 0, 0, 0};
    // The result is the number of rows written, so zero or less means failure.
    return Ffmpeg::sws_scale(m_scaler, m_current->data, m_current->linesize, 0, m_current->height, planes,
                             strides) > 0;
}

}  // namespace Vurne
