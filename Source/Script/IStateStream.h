#pragma once
// The byte stream a state file is written to and read from: the engine file
// of the script's file object, or memory. Positions are absolute offsets.
#include <cstdint>

namespace Vaskel::Squirrel {

class IStateStream {
public:
    virtual ~IStateStream() = default;
    virtual uint32_t read(void* buffer, uint32_t count) = 0;
    virtual uint32_t write(const void* bytes, uint32_t count) = 0;
    virtual int seekStart(uint32_t position) = 0;  // 0, or negative on failure
    virtual uint32_t getPosition() = 0;
    virtual uint32_t getSize() = 0;
    virtual int flush() = 0;  // 0, or negative on failure
};

}  // namespace Vaskel::Squirrel
