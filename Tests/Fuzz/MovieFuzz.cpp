// Fuzz target: the movie player over arbitrary bytes served as a file. Open,
// Play and a few uploads with the clock stepped past a short clip's end must
// never crash, hang or leak, whatever the bytes are.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "../Vurne/MovieTestSupport.h"
#include "Render/CTexture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    MovieTest::SSteppedMovie m;
    if (m.open(std::vector<uint8_t>(data, data + size)) < 0) return 0;
    Vurne::CTexture* texture = Vurne::CTexture::Create(32, 24, Vurne::CTexture::EKind::Dynamic);
    m.movie->Play(2);
    for (int step = 0; step < 8; ++step) {
        *m.now += 400;
        m.movie->UpdateTexture(step % 3 == 2 ? nullptr : texture);
    }
    m.movie->Seek(500);
    m.movie->UpdateTexture(texture);
    texture->Release();
    return 0;
}
