// Loads tween records and shake effects from arbitrary bytes, the way their
// owners do inside a save file, then runs them: a damaged save must neither
// crash nor reach undefined behaviour (an easing that names no curve, times
// and periods of any size, not-a-number values).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "App/CFile.h"
#include "Tween/CEffectRandomShake.h"
#include "Tween/CEffectShake.h"
#include "Tween/CTweenValue.h"

using namespace Vaskel;

namespace {

template <class Tween>
void exerciseTween(Tween& tween)
{
    tween.evaluate();
    tween.update();
    tween.setTimer(tween.m_timer * 0.5f);
    tween.finish();
}

void exerciseShake(CEffectShake& shake)
{
    shake.update();
    shake.setTimer(shake.getTimer() * 0.5f);
    shake.setTimer(shake.getDuration() - 1.0f);
    shake.update();
    (void)shake.getOffset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memfd_create("tween-record", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    {
        CFile file("/proc/self/fd/" + std::to_string(fd));
        CTweenValue1D scalar;
        CTweenValue3D vector;
        CEffectShake shake;
        CEffectRandomShake randomShake;
        scalar.load(file);
        vector.load(file);
        shake.load(file);
        randomShake.load(file);
        exerciseTween(scalar);
        exerciseTween(vector);
        exerciseShake(shake);
        exerciseShake(randomShake);
    }
    close(fd);
    return 0;
}
