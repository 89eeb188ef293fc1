#pragma once
// CMovieDecoder: one open movie file: demuxing, decoding of the best video
// stream and the best sound stream, the picture converted to RGBA8 and the
// sound to the mixer's format. Everything runs on the caller's thread
// (libavcodec may use its own worker threads inside a decode call, which
// never changes a decoded picture).
//
// Times are microseconds from the start of the movie. The current frame is
// the newest decoded frame whose start is at or before the asked time.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "Movie/CMovieInput.h"

namespace Vurne {

class IFileSystem;
class CMovieSoundBuffer;

class CMovieDecoder {
public:
    static constexpr int kLargestSide = 16384;
    static constexpr int64_t kUnknownLength = INT64_MAX;

    CMovieDecoder() = default;
    ~CMovieDecoder();
    CMovieDecoder(const CMovieDecoder&) = delete;
    CMovieDecoder& operator=(const CMovieDecoder&) = delete;

    // Opens the file and decodes its first frame. False with a reason when
    // the file cannot be read, has no video or no decodable first frame, or
    // its frame size is <= 0 or above kLargestSide.
    bool open(IFileSystem& fileSystem, const char* name, int threads, std::string& error);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int64_t length() const { return m_length; }  // kUnknownLength when the file does not say
    bool hasSound() const { return m_soundCodec != nullptr; }

    // Decodes forward so that the current frame is due at the time. True
    // when the current frame changed. Going back, or far ahead, seeks.
    bool showFrameAt(int64_t micros);
    // Starts again from the time: the next showFrameAt lands on the exact
    // frame, and sound before the time is dropped.
    void seekTo(int64_t micros);
    // End of the last frame once the stream has ended, else -1.
    int64_t endOfStream() const { return m_videoEnded ? m_currentEnd : -1; }
    // Counts the frames made current, so callers can tell a new picture.
    uint64_t frameSerial() const { return m_serial; }

    // Decodes sound up to a little past the time into the buffer.
    void decodeSoundUntil(int64_t micros, CMovieSoundBuffer& buffer);
    // Drops the sound demuxed so far (it was not to be heard).
    void skipSoundUntil(int64_t micros);

    // Writes the current frame as RGBA8, scaled to width x height. False when
    // the frame cannot be converted.
    bool convertCurrent(uint8_t* rgba, int width, int height, int pitch);

private:
    struct SPacketQueue {
        std::deque<AVPacket*> packets;
        ~SPacketQueue() { clear(); }
        void clear();
    };

    bool openStreams(std::string& error, int threads);
    bool openDecoder(int streamIndex, AVCodecContext*& context, int threads);
    bool readPacket();
    bool decodeVideoFrame(AVFrame* frame, int64_t& start, int64_t& end);
    bool decodeFirstFrameAfterSeek();
    bool feedVideo();
    void decodeSoundPacket(AVPacket* packet, CMovieSoundBuffer& buffer);
    void pushSoundFrame(const AVFrame* frame, CMovieSoundBuffer& buffer);
    bool configureResampler(const AVFrame* frame);
    int64_t toMicros(int64_t timestamp, AVRational timeBase) const;
    int64_t packetTime(const AVPacket* packet) const;
    // Logs the first damage met in the file; later ones are not logged.
    void noteDamage(const char* what);

    bool m_librariesLoaded = false;  // FFmpeg's functions are usable (nothing of theirs is held before)
    std::unique_ptr<CMovieInput> m_input;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_videoCodec = nullptr;
    AVCodecContext* m_soundCodec = nullptr;
    SwsContext* m_scaler = nullptr;
    SwrContext* m_resampler = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_current = nullptr;
    AVFrame* m_next = nullptr;
    AVFrame* m_soundFrame = nullptr;
    SPacketQueue m_videoPackets;
    SPacketQueue m_soundPackets;
    std::vector<float> m_soundScratch;

    int m_videoStream = -1;
    int m_soundStream = -1;
    int m_width = 0;
    int m_height = 0;
    int64_t m_length = kUnknownLength;
    int64_t m_origin = 0;            // start time of the file, microseconds
    int64_t m_framePeriod = 40'000;  // when frames do not say their duration
    int64_t m_currentStart = 0;
    int64_t m_currentEnd = 0;
    int64_t m_nextStart = 0;
    int64_t m_nextEnd = 0;
    bool m_hasNext = false;
    bool m_demuxEnded = false;
    bool m_flushSent = false;
    bool m_videoEnded = false;
    uint64_t m_serial = 0;
    int64_t m_soundFrom = 0;  // sound before this time is dropped (after a seek)
    // The resampler's input format.
    int m_resampleFormat = -1;
    int m_resampleRate = 0;
    AVChannelLayout m_resampleLayout{};
    int64_t m_soundReadUntil = INT64_MIN;  // time of the last sound packet demuxed
    int64_t m_soundDecodedUntil = 0;
    int64_t m_lastDecodedEnd = 0;
    int64_t m_lastSeekTarget = 0;
    bool m_firstAfterSeek = true;  // the current frame is the first since open or seek
    bool m_seekBroken = false;     // the file cannot seek: play on forward only
    std::string m_name;
    bool m_damageReported = false;
};

}  // namespace Vurne
