// Loads a sprite's saved state (shake and afterimage history) from arbitrary
// bytes, the way a save file is read, then draws a frame of the sprite: a
// damaged save must neither crash, reach undefined behaviour, nor allocate
// from a count it has not checked. The same bytes are then read as the block
// of a script sprite (the SQSprite block after its 4-byte base block): a
// frozen screen surface, whose pixels the block may carry; as the block of a
// frozen render target, which has the same layout; and as a mask's block.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "App/CApp.h"
#include "App/CFile.h"
#include "CTestApp.h"
#include "Sprite/CSprite.h"
#include "Sprite/SQSprite.h"
#include "Sprite/SQSpriteMask.h"
#include "Sprite/SQSpriteRenderTarget.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

using namespace Vaskel;

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// One application with a headless device for every input; it stays
// reachable until the process ends.
struct SFuzzStage {
    SFuzzStage()
    {
        target = app->renderDevice->CreateRenderTexture(kWidth, kHeight, 2, 0, 0, 0);
        picture = app->renderDevice->CreateDynamicTexture(8, 8);
        surface = new Squirrel::SQSprite("fuzz");
        surface->createScreen(-1, 0, 0, 0);
        renderTarget = new Squirrel::SQSpriteRenderTarget("fuzzTarget");
        renderTarget->create(16, 8, 0);
        mask = new Squirrel::SQSpriteMask("fuzzMask");
        mask->createColor(8, 8, 1.0f, 1.0f, 1.0f);
    }
    Harness::CTestApp base{Harness::STestAppOptions()
                               .named("sprite-record")
                               .sized(kWidth, kHeight)
                               .withCore(Harness::ECore::Started)
                               .withDevice(Harness::EDevice::Core)};
    CApp* app = base.app;
    Vurne::ITexture* target = nullptr;
    Vurne::ITexture* picture = nullptr;
    Squirrel::SQSprite* surface = nullptr;  // a screen surface whose block each input is read as
    Squirrel::SQSpriteRenderTarget* renderTarget = nullptr;
    Squirrel::SQSpriteMask* mask = nullptr;
};

SFuzzStage& stage()
{
    static SFuzzStage* shared = new SFuzzStage();
    return *shared;
}

void drawOneFrame(CSprite& sprite, SFuzzStage& s)
{
    s.app->renderDevice->SetRenderTarget(s.target);
    sprite.updateWorldMatrix();
    sprite.prepareRender();
    sprite.render();
    sprite.update();
    sprite.prepareRender();
    s.app->renderDevice->SetRenderTarget(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SFuzzStage& s = stage();
    const int fd = memfd_create("sprite-record", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    {
        CFile file("/proc/self/fd/" + std::to_string(fd));
        const int rect[4] = {0, 0, 8, 8};
        auto* sprite = new CSprite(s.picture, rect);
        sprite->create();
        sprite->deserialize(file);
        drawOneFrame(*sprite, s);
        sprite->release();
    }
    {
        CFile file("/proc/self/fd/" + std::to_string(fd));
        Squirrel::SQSprite& surface = *s.surface;
        surface.setCapture(0);
        surface.update();
        file.seekStart(4);
        // Read only: a restored history may ask for thousands of
        // afterimages of the full-screen picture, which is slow, not wrong.
        surface.deserializePictureBlock(file);
    }
    {
        CFile file("/proc/self/fd/" + std::to_string(fd));
        s.renderTarget->stop();
        s.renderTarget->update();
        file.seekStart(4);
        s.renderTarget->deserializePictureBlock(file);
        file.seekStart(4);
        s.mask->deserializeBlock(file);
    }
    close(fd);
    return 0;
}
