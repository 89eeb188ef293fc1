// Loads a script camera's saved record from arbitrary bytes, as a save file
// would hand it over, then runs the camera for a few frames: a damaged save
// must neither crash nor reach undefined behaviour, and leaves the stream
// at the record's end.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "App/CFile.h"
#include "Scene/SQCamera.h"

using Vaskel::Squirrel::SQCamera;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("camera-record", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    {
        Vaskel::CFile file("/proc/self/fd/" + std::to_string(fd));
        SQCamera* camera = new SQCamera("fuzz");
        camera->readRecord(file);
        camera->readRecord(file);  // a second record after the first one's end
        for (int frame = 0; frame < 3; ++frame) camera->update();
        camera->setShakeTimer(camera->getShakeTimer() * 0.5f);
        camera->release();
    }
    close(fd);
    return 0;
}
