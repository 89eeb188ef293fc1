// Feeds arbitrary bytes to the script compiler: it must either compile them
// or report an error, never crash or read outside its input.
#include <cstddef>
#include <cstdint>

#include "../Squirrel/CompilerTestSupport.h"

namespace {

struct ByteReader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    static SQInteger Read(SQUserPointer up)
    {
        auto* r = static_cast<ByteReader*>(up);
        return r->pos < r->size ? r->data[r->pos++] : 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    compiler_test::MapConstants constants;
    ByteReader reader{data, size};
    SQCompileResult result;
    const bool lineinfo = size % 2 == 1;
    if (SQCompileSource(&ByteReader::Read, &reader, "fuzz.nut", lineinfo, constants, result)) {
        // Writing the stream walks every record of every function.
        (void)compiler_test::StreamWriter::closureStream(*result.main);
    }
    return 0;
}
