// Any bytes as a sound file: decoded whole and streamed, then played with a
// loop and a frequency ratio through the mixer for a tenth of a second.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Sound/CMixer.h"

// libsndfile keeps libvorbis's codec set-up when a damaged Ogg stream fails
// its headers: a leak inside the system libraries, not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libvorbis.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    Vurne::CMixer mixer;
    const int whole = mixer.allocateChannel();
    const int streamed = mixer.allocateChannel();
    if (auto decoded = Vurne::CSoundDecoder::decodeWhole(bytes)) mixer.openWhole(whole, decoded, 2, false);
    if (auto decoder = Vurne::CSoundDecoder::open(bytes)) {
        std::vector<std::unique_ptr<Vurne::CSoundDecoder>> decoders;
        decoders.push_back(std::move(decoder));
        mixer.openStream(streamed, std::move(decoders), true);
    }
    for (const int channel : {whole, streamed}) {
        if (Vurne::CSoundChannel* sound = mixer.find(channel)) {
            sound->setFrequency(1.3f);
            sound->play({3, 10, 700}, 0);
            sound->play({0, 0, 0}, 1);
        }
    }
    std::vector<float> out(4800 * 2);
    mixer.pull(out.data(), 4800);
    return 0;
}
