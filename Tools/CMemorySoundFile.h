#pragma once
// CMemorySoundFile: a sound file that libsndfile writes into memory through
// its virtual input/output, so that its bytes take a file's place only once
// they are complete (libsndfile goes back to fill in headers as it closes).
#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

class CMemorySoundFile {
public:
    // Opens a sound file of info's format, channels and rate for writing;
    // null handle() and the reason in failure() when libsndfile refuses it.
    explicit CMemorySoundFile(SF_INFO info);
    ~CMemorySoundFile();
    CMemorySoundFile(const CMemorySoundFile&) = delete;
    CMemorySoundFile& operator=(const CMemorySoundFile&) = delete;

    SNDFILE* handle() const { return m_file; }
    const std::string& failure() const { return m_failure; }
    // Closes the sound file, which completes its bytes: false, with the
    // reason in failure(), when libsndfile could not finish it.
    bool finish();
    // The file's bytes; complete once finish() succeeded.
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    static sf_count_t length(void* self);
    static sf_count_t seek(sf_count_t offset, int whence, void* self);
    static sf_count_t read(void* data, sf_count_t count, void* self);
    static sf_count_t write(const void* data, sf_count_t count, void* self);
    static sf_count_t tell(void* self);

    std::vector<uint8_t> m_bytes;
    sf_count_t m_position = 0;
    SNDFILE* m_file = nullptr;
    std::string m_failure;
};
