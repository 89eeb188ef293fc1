#pragma once
// A state stream over a byte vector: writes overwrite or extend it.
#include <vector>

#include "Script/IStateStream.h"

namespace Vaskel::Squirrel {

class CMemoryStateStream : public IStateStream {
public:
    CMemoryStateStream() = default;
    explicit CMemoryStateStream(std::vector<uint8_t> bytes) : bytes(std::move(bytes)) {}

    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* data, uint32_t count) override;
    int seekStart(uint32_t position) override;
    uint32_t getPosition() override { return position; }
    uint32_t getSize() override { return static_cast<uint32_t>(bytes.size()); }
    int flush() override { return 0; }

    const std::vector<uint8_t>& data() const { return bytes; }
    // Empties the stream for the next save, keeping its memory.
    void reset()
    {
        bytes.clear();
        position = 0;
    }

private:
    std::vector<uint8_t> bytes;
    uint32_t position = 0;
};

}  // namespace Vaskel::Squirrel
