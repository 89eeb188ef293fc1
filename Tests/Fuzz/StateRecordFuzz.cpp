// Reads save-state records from arbitrary bytes, the way object loaders do:
// a record with a word, a string, a nested record and a random-generator
// state, repeated until the file ends. A reader must never crash, never
// allocate from an unchecked count and never move backwards (a record loop
// would then go round forever).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "App/CFile.h"
#include "App/SStateRecord.h"
#include "App/StateValues.h"
#include "Vurne/CRandom.h"

using namespace Vaskel;

namespace {

constexpr int kMaxNesting = 4;

// One object's record; returns the load result.
int loadObject(CFile& file, int depth)
{
    const uint32_t start = file.getPosition();
    const uint32_t end = SStateRecord::open(file);
    bool failed = end == 0;

    uint32_t word = 0;
    std::string text;
    Vurne::CRandom random;
    if (!failed) failed = !SStateRecord::expectCheckWord(file) || !readU32(file, word);
    if (!failed) failed = !SStateRecord::expectCheckWord(file) || !readString(file, text);
    if (!failed && depth < kMaxNesting)
        failed = !SStateRecord::expectCheckWord(file) || !loadObject(file, depth + 1);
    if (!failed) failed = !SStateRecord::expectCheckWord(file) || !loadRandomState(file, random);
    const int result = SStateRecord::close(file, end, failed);

    if (end != 0 && file.getPosition() != end) std::abort();  // a record always ends at its end word
    if (file.getPosition() < start) std::abort();             // never backwards
    if (result == 1 && file.getPosition() <= start) std::abort();
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("state-record", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    {
        CFile file("/proc/self/fd/" + std::to_string(fd));
        // Every record that opens moves the reader at least one word on, so
        // size / 4 + 1 records is the most a sound reader can meet.
        const uint32_t fileSize = file.getSize();
        for (uint32_t records = 0; file.getPosition() < fileSize; ++records) {
            if (records > fileSize / 4 + 1) std::abort();
            const uint32_t before = file.getPosition();
            loadObject(file, 0);
            if (file.getPosition() <= before) break;  // nothing readable here
        }
    }
    close(fd);
    return 0;
}
