#include "Sprite/SQSprite.h"

#include <cstring>
#include <vector>

#include "App/CApp.h"
#include "App/CFile.h"
#include "App/CTask.h"
#include "App/SStateRecord.h"
#include "App/StateValues.h"
#include "Script/ScriptCall.h"
#include "Sprite/CSprite.h"
#include "Sprite/CTextureWacher.h"
#include "Sprite/SpriteFactory.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ISpriteObject.h"
#include "Vurne/ITexture.h"

namespace Vaskel::Squirrel {

namespace {

constexpr int kRenderTextureFormat = 2;
constexpr int kSurfaceFormat = 1;
constexpr int kLockAll = 6;

CTextureWacher* surfaceRegistry()
{
    CApp* app = CApp::instance;
    return app ? app->textureWacher : nullptr;
}

}  // namespace

// The published name is this object's own: a surface sprite re-created on
// another texture still gives back its name and never another object's.
SQSprite::~SQSprite()
{
    const bool wasSurface = isSurfaceSprite() && sprite() && sprite()->getTexture();
    replaceSprite(nullptr);
    if (CTextureWacher* registry = surfaceRegistry(); registry && wasSurface)
        registry->unregisterSurface(surfaceName());
}

int SQSprite::create(const char* textureName, int x, int y, int width, int height)
{
    replaceSprite(nullptr);
    CTask* task = getTask();
    if (!task) return -1;
    const int rect[4] = {x, y, width, height};
    replaceSprite(task->createSprite(textureName, rect));
    if (!sprite()) return -1;
    finishCreate();
    return 0;
}

int SQSprite::createSubresource(const char* textureName, int x, int y, int width, int height)
{
    replaceSprite(nullptr);
    const int rect[4] = {x, y, width, height};
    replaceSprite(createSpriteSubresource(textureName, rect));
    if (!sprite()) return -1;
    finishCreate();
    return 0;
}

int SQSprite::createColor(int width, int height, float r, float g, float b)
{
    replaceSprite(nullptr);
    const float colour[4] = {r, g, b, 1.0f};
    replaceSprite(createColorSprite(colour, width, height, Vurne::Vector2D(0.0f, 0.0f)));
    if (!sprite()) return -1;
    finishCreate();
    return 0;
}

int SQSprite::createMovie(const char* movieName, int openArgument)
{
    replaceSprite(nullptr);
    replaceSprite(createMovieSprite(movieName, openArgument, Vurne::Vector2D(0.0f, 0.0f)));
    if (!sprite()) return -1;
    finishCreate();
    return 0;
}

int SQSprite::createScreen(int x, int y, int width, int height)
{
    return createSurface(ESurface::Screen, x, y, width, height);
}

int SQSprite::createScene(int x, int y, int width, int height)
{
    return createSurface(ESurface::Scene, x, y, width, height);
}

// The name is registered even when the device makes no texture: a sprite
// without texture results (an empty one for x < 0), so that scripts that
// show the surface by name still find it.
int SQSprite::createSurface(ESurface kind, int x, int y, int width, int height)
{
    replaceSprite(nullptr);
    CApp* app = CApp::instance;
    if (!app || !app->renderDevice) return -1;
    const std::string name = surfaceName();
    Vurne::ITexture* texture = app->renderDevice->CreateNamedRenderTexture(
        name.c_str(), app->screenWidth, app->screenHeight, kRenderTextureFormat, 0, kSurfaceFormat, 0);
    if (CTextureWacher* registry = surfaceRegistry()) registry->registerSurface(name);
    const int rect[4] = {x, y, width, height};
    replaceSprite(createSpriteFromTexture(texture, rect));
    if (texture) texture->Release();
    if (!sprite()) return -1;
    if (kind == ESurface::Screen)
        screenSurface = 1;
    else
        sceneSurface = 1;
    captureEnabled = 1;
    finishCreate();
    return 0;
}

int SQSprite::serialize(const char* fileObjectName)
{
    CFile* file = findStream(fileObjectName);
    if (!file || !SQRenderingObject::serialize(fileObjectName)) return 0;
    return serializeBlock(*file);
}

int SQSprite::serializeBlock(CFile& file)
{
    const uint32_t start = SStateRecord::begin(file);
    SStateRecord::putCheckWord(file);
    bool ok = sprite() && sprite()->serialize(file) == 1;
    if (ok) {
        SStateRecord::putCheckWord(file);
        ok = writeU32(file, static_cast<uint32_t>(captureEnabled)) == 1;
    }
    if (ok) ok = writePixels(file);
    SStateRecord::end(file, start);
    return ok ? 1 : 0;
}

// A surface with capture off is frozen: its picture is part of the state.
bool SQSprite::writePixels(CFile& file)
{
    Vurne::ITexture* texture = sprite()->getTexture();
    SStateRecord::putCheckWord(file);
    if (!isSurfaceSprite() || captureEnabled || !texture || texture->Lock(kLockAll, 0) < 0)
        return writeU32(file, 0) == 1;
    const uint32_t count =
        static_cast<uint32_t>(texture->GetSize()[1]) * static_cast<uint32_t>(texture->GetPitch());
    bool ok = writeU32(file, count) == 1;
    if (ok) ok = file.write(texture->GetData(), count) == count;
    texture->Unlock();
    return ok;
}

int SQSprite::deserialize(const char* fileObjectName)
{
    CFile* file = findStream(fileObjectName);
    if (!file || !SQRenderingObject::deserialize(fileObjectName)) return 0;
    return deserializeBlock(*file);
}

int SQSprite::deserializeBlock(CFile& file)
{
    const uint32_t endPosition = SStateRecord::open(file);
    if (endPosition == 0) return 0;
    bool ok = SStateRecord::expectCheckWord(file) && sprite() && sprite()->deserialize(file) == 1;
    uint32_t word = 0;
    if (ok) ok = SStateRecord::expectCheckWord(file) && readU32(file, word);
    if (ok) captureEnabled = static_cast<int>(word);
    if (ok) ok = SStateRecord::expectCheckWord(file) && readU32(file, word);
    if (ok) ok = readPixels(file, word, endPosition);
    return SStateRecord::close(file, endPosition, !ok);
}

// Pixels that do not fit the texture this sprite has now are skipped (the
// record's close moves past them). A count that runs past the record's end
// is damage: nothing is read into the texture.
bool SQSprite::readPixels(CFile& file, uint32_t byteCount, uint32_t endPosition)
{
    const uint32_t position = file.getPosition();
    if (endPosition < position || byteCount > endPosition - position) return false;
    Vurne::ITexture* texture = sprite()->getTexture();
    if (byteCount == 0 || !isSurfaceSprite() || captureEnabled || !texture || texture->Lock(kLockAll, 0) < 0)
        return true;
    const uint64_t expected =
        static_cast<uint64_t>(texture->GetSize()[1]) * static_cast<uint64_t>(texture->GetPitch());
    bool ok = true;
    if (expected == byteCount) {
        // Through a buffer: a cut file leaves the picture as it was.
        std::vector<uint8_t> picture(byteCount);
        ok = file.read(picture.data(), byteCount) == byteCount;
        if (ok) std::memcpy(texture->GetData(), picture.data(), byteCount);
    }
    texture->Unlock();
    if (ok && sprite()->spriteObject) sprite()->spriteObject->Commit();
    return ok;
}

void SQSprite::registerClass(HSQUIRRELVM v)
{
    using C = SQSpriteCommon;
    // In the class's method order; the tweened parameters and effects take
    // their places between these.
    static const SScriptMethod<SQSprite> methods[] = {
        {"setPriority", &SQRenderingObject::setPriority},
        {"getPriority", &SQRenderingObject::getPriority},
        {"setErase", &SQRenderingObject::setErase},
        {"getErase", &SQRenderingObject::getErase},
        {"create", &SQSprite::create},
        {"createSubresource", &SQSprite::createSubresource},
        {"createColor", &SQSprite::createColor},
        {"createScreen", &SQSprite::createScreen},
        {"createScene", &SQSprite::createScene},
        {"createMovie", &SQSprite::createMovie},
        {"link", &C::link},
        {"setMask", &C::setMask},
        {"setSurface", &C::setSurface},
        {"setDisplacementMap", &C::setDisplacementMap},
        {"setDither", &C::setDither},
        {"setCamera", &C::setCamera},
        {"setCapture", &C::setCapture},
        {"setBlendMode", &C::setBlendMode},
        {"setCenter", &C::setCenter},
        {"setPivot", &C::setPivot},
        {"getSize", &C::getSizeOfSprite},
        {"play", &C::play},
        {"stop", &C::stop},
        {"pause", &C::pause},
        {"onResume", &C::onResume},
        {"setLoop", &C::setLoop},
        {"seek", &C::seek},
        {"setTimeScale", &C::setTimeScale},
        {"setActionCompatibleMode", &C::setActionCompatibleMode},
        {"getDurationTime", &C::getTotalTime},
        {"getRemainTime", &C::getRemainTime},
        {"getTotalTime", &C::getTotalTime},
        {"setTextureFiltering", &C::setTextureFiltering},
        {"setClickable", &C::setClickable},
        {"setChangeCursor", &C::setChangeCursor},
        {"isPlaying", &C::isPlaying},
        {"isPaused", &C::isPaused},
        {"isOver", &C::isOver},
        {"isCaptureEnabled", &C::isCaptureEnabled},
        {"getTransitionFilename", &C::getTransitionFilename},
        {"setUVOffset", &C::setUVOffset},
        {"getUVOffset", &C::getUVOffset},
        {"addSoundGroup", &C::addSoundGroup},
        {"setVolumeControlFadeTime", &C::setVolumeControlFadeTime},
        {"isDeletedTexture", &C::isDeletedTexture},
        {"serialize", &SQSprite::serialize},
        {"deserialize", &SQSprite::deserialize},
        {"saveImage", &C::saveImage},
    };
    RegisterScriptClass<SQSprite>(v, "SQSprite", methods);
}

}  // namespace Vaskel::Squirrel
