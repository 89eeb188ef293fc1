// Reads arbitrary bytes as a character record (the face record inside its
// frame) into a character that has a face, then runs the face: whatever the
// record holds (list counts past its end, a queue index past its lists,
// NaN speeds), nothing may crash, allocate beyond the record or run long.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "App/CFile.h"
#include "Model/CModelCharacter.h"
#include "Model/CModelFace.h"

using namespace Vaskel;

namespace {

std::string memoryFile(const char* name, const uint8_t* data, size_t size, int& fd)
{
    fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0) return {};
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) return {};
    return "/proc/self/fd/" + std::to_string(fd);
}

// A character whose (empty) model has loaded, so that it has a face.
CModelCharacter* characterWithFace()
{
    auto* character = new CModelCharacter("fuzz");
    int fd = -1;
    const std::string path = memoryFile("empty-model", nullptr, 0, fd);
    character->load(path);
    if (fd >= 0) close(fd);
    return character;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CModelCharacter* character = characterWithFace();
    int fd = -1;
    const std::string path = memoryFile("character-record", data, size, fd);
    if (!path.empty()) {
        CFile file(path);
        character->deserialize(file);
        file.seekStart(0);
        auto* face = new CModelFace(character);
        face->load(file);
        for (int frame = 0; frame < 4; ++frame) {
            face->stepFaceQueue();
            face->updateLipSync(0.5f);
            face->update();
            character->update();
        }
        face->release();
    }
    if (fd >= 0) close(fd);
    return 0;
}
