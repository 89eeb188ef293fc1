#pragma once
// Writing to a stdio stream that keeps why the first write failed. The reason
// (errno) is taken at the call that failed: read later, after ferror, it is
// whatever a call in between left there, often "Success". Once a write has
// failed, later ones write nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace Platform {

class CCheckedOutput {
public:
    // Writes to `stream`, which Close closes.
    explicit CCheckedOutput(std::FILE* stream);
    // Closes a stream that Close did not.
    ~CCheckedOutput();
    CCheckedOutput(const CCheckedOutput&) = delete;
    CCheckedOutput& operator=(const CCheckedOutput&) = delete;

    // False once this or an earlier write or seek failed.
    bool Write(const void* data, std::size_t size);
    bool Seek(uint64_t offset);
    bool Failed() const { return !m_failure.empty(); }
    // Flushes and closes the stream: "" when every byte reached the file,
    // else the reason of the first call that failed.
    std::string Close();

private:
    void Fail();

    std::FILE* m_stream;
    std::string m_failure;
};

}  // namespace Platform
