/*
 * Builds the sprite behind a script object from a texture, a subresource, a plain colour, a movie
 * or a capture surface, saves and loads its state, and lists its script methods. Every creation
 * path drops the old sprite, makes a new one, installs it with replaceSprite, and calls
 * finishCreate only when a sprite is really there; otherwise it returns -1. Surfaces are also
 * published by name in the application's texture registry, and the destructor withdraws that name
 * so that watchers are told.
 */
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

// Null when there is no application object or when it has no registry, so callers test the result
// before using it.
CTextureWacher* surfaceRegistry()
{
    CApp* app = CApp::instance;
    return app ? app->textureWacher : nullptr;
}

}  // namespace

// A surface with capture off is frozen: its picture is part of the state.
bool SQSprite::keepsPicture() const
{
    return isSurfaceSprite();
}

// The published name is this object's own: a surface sprite re-created on
// another texture still gives back its name and never another object's.
SQSprite::~SQSprite()
{
    // Worked out before the sprite is dropped: after replaceSprite(nullptr) there would be no
    // sprite or texture left to ask, and the name would stay registered.
    const bool wasSurface = isSurfaceSprite() && sprite() && sprite()->getTexture();
    replaceSprite(nullptr);
    if (CTextureWacher* registry = surfaceRegistry(); registry && wasSurface)
        registry->unregisterSurface(surfaceName());
}

int SQSprite::create(const char* textureName, int x, int y, int width, int height)
{
    // The old sprite goes before the first check, so a create that fails, for want of a task or of
    // a sprite, leaves the object empty and not showing its previous picture.
    replaceSprite(nullptr);
    CTask* task = getTask();
    if (!task) return -1;
    const int rect[4] = {x, y, width, height};
    replaceSprite(createTaskSprite(*task, textureName, rect));
    if (!sprite()) return -1;
    finishCreate();
    return 0;
}

int SQSprite::createSubresource(const char* textureName, int x, int y, int width, int height)
{
    // Unlike create, this path does not need a task: the factory call takes only the name and the
    // rectangle.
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
    // Scripts give no opacity here; the fourth component is fixed at 1. createColor(64, 32, 1, 0,
    // 0) passes {1, 0, 0, 1} with the size 64 x 32.
    const float colour[4] = {r, g, b, 1.0f};
    replaceSprite(createColorSprite(colour, width, height, Vurne::Vector2D(0.0f, 0.0f)));
    if (!sprite()) return -1;
    finishCreate();
    return 0;
}

int SQSprite::createMovie(const char* movieName, int openArgument)
{
    // A separate call, because in replaceSprite(createMovieSprite(...)) the argument is evaluated
    // first: without this line the new movie would be opened while the old sprite was still held.
    replaceSprite(nullptr);
    replaceSprite(createMovieSprite(movieName, openArgument, Vurne::Vector2D(0.0f, 0.0f)));
    if (!sprite()) return -1;
    finishCreate();
    return 0;
}

int SQSprite::createScreen(int x, int y, int width, int height)
{
    // Screen and scene surfaces share one creation path and differ only in the flag it sets.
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
    // The texture takes the application's screen size, not the requested one. createScreen(100,
    // 50, 320, 240) on a 1280 x 720 screen asks for a 1280 x 720 texture, and the rectangle is
    // used only when the sprite is made from it.
    Vurne::ITexture* texture = app->renderDevice->CreateNamedRenderTexture(
        name.c_str(), app->screenWidth, app->screenHeight, kRenderTextureFormat, 0, kSurfaceFormat, 0);
    // registerSurface ignores a name that is already present, so creating the surface again under
    // a registered name keeps the watchers stored there.
    if (CTextureWacher* registry = surfaceRegistry()) registry->registerSurface(name);
    const int rect[4] = {x, y, width, height};
    replaceSprite(createSpriteFromTexture(texture, rect));
    // Gives up the reference that came with the creation call. It must follow
    // createSpriteFromTexture, since releasing earlier could destroy the texture before the sprite
    // is built on it. The test covers a device that returned none.
    if (texture) texture->Release();
    if (!sprite()) return -1;
    // The flags are set only once a sprite exists, so a failed creation does not mark the object
    // as a surface, and before finishCreate, which thus runs with the surface state in place.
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
    // The base state is written first and the picture block follows it in the same stream;
    // deserialize reads them in that order, so a change here needs the same change there. When the
    // stream is not found or the base part fails, the result is 0 and no picture block is written.
    if (!file || !SQRenderingObject::serialize(fileObjectName)) return 0;
    return serializePictureBlock(*file);
}

int SQSprite::deserialize(const char* fileObjectName)
{
    CFile* file = findStream(fileObjectName);
    // The qualified call runs the SQRenderingObject version directly; an unqualified one would
    // call this method again without end. It also moves the stream up to the picture block, so it
    // has to succeed before that block is read.
    if (!file || !SQRenderingObject::deserialize(fileObjectName)) return 0;
    return deserializePictureBlock(*file);
}

void SQSprite::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQSprite>(v, "SQSprite", scriptMethods());
}

// The result is a span of spans, which own nothing. The tables declared here are static so that
// the rows stay valid after the return; as plain locals they would leave the caller with dangling
// views.
std::span<const std::span<const SScriptMethod<SQSprite>>> SQSprite::scriptMethods()
{
    using C = SQSpriteCommon;
    using Shared = SQSpriteCommon::SSharedRows<SQSprite>;
    static const SScriptMethod<SQSprite> creation[] = {
        {"create", &SQSprite::create},           {"createSubresource", &SQSprite::createSubresource},
        {"createColor", &SQSprite::createColor}, {"createScreen", &SQSprite::createScreen},
        {"createScene", &SQSprite::createScene}, {"createMovie", &SQSprite::createMovie},
    };
    static const SScriptMethod<SQSprite> maskAndSurface[] = {
        {"setMask", &C::setMask},
        {"setSurface", &C::setSurface},
    };
    // Short tables like this one exist because the final list alternates own rows with shared
    // runs: setCapture has its place between the attachments and the blend and pivot rows, so it
    // cannot join a neighbouring table without changing the order.
    static const SScriptMethod<SQSprite> capture[] = {
        {"setCapture", &C::setCapture},
    };
    static const SScriptMethod<SQSprite> size[] = {
        {"getSize", &C::getSizeOfSprite},
    };
    static const SScriptMethod<SQSprite> movie[] = {
        {"getVolume", &C::getVolume}, {"play", &C::play},         {"stop", &C::stop},
        {"pause", &C::pause},         {"onResume", &C::onResume}, {"setVolume", &C::setVolume},
        {"setLoop", &C::setLoop},     {"seek", &C::seek},
    };
    static const SScriptMethod<SQSprite> colourAndBalance[] = {
        {"getColor", &C::getColor},
        {"getColorBalance", &C::getColorBalance},
    };
    // getDurationTime and getTotalTime are two script names for the same method, so a change to
    // C::getTotalTime shows under both.
    static const SScriptMethod<SQSprite> blurTimesAndInput[] = {
        {"getRadialBlurPower", &C::getRadialBlurPower},
        {"getRadialBlurCenter", &C::getRadialBlurCenter},
        {"getDirectionalBlurPower", &C::getDirectionalBlurPower},
        {"getDirectionalBlurDirection", &C::getDirectionalBlurDirection},
        {"getDurationTime", &C::getTotalTime},
        {"getRemainTime", &C::getRemainTime},
        {"getTotalTime", &C::getTotalTime},
        {"setTextureFiltering", &C::setTextureFiltering},
        {"setClickable", &C::setClickable},
        {"setChangeCursor", &C::setChangeCursor},
    };
    static const SScriptMethod<SQSprite> movieStatesAndBlurs[] = {
        {"isPlaying", &C::isPlaying},
        {"isPaused", &C::isPaused},
        {"isOver", &C::isOver},
        {"isCaptureEnabled", &C::isCaptureEnabled},
        {"getTransitionFilename", &C::getTransitionFilename},
        {"setRadialBlur", &C::setRadialBlur},
        {"setDirectionalBlur", &C::setDirectionalBlur},
    };
    // The volume timer belongs to this class's own rows but sits between the shared motion and
    // effect timer getters; the setter below is placed the same way among the shared setters.
    static const SScriptMethod<SQSprite> volumeTimerGetter[] = {
        {"getVolumeTimer", &C::getVolumeTimer},
    };
    static const SScriptMethod<SQSprite> volumeTimerSetter[] = {
        {"setVolumeTimer", &C::setVolumeTimer},
    };
    // serialize and deserialize are bound to this class's versions, which add the picture block to
    // the base state.
    static const SScriptMethod<SQSprite> soundStateAndImage[] = {
        {"addSoundGroup", &C::addSoundGroup},
        {"setVolumeControlFadeTime", &C::setVolumeControlFadeTime},
        {"isDeletedTexture", &C::isDeletedTexture},
        {"serialize", &SQSprite::serialize},
        {"deserialize", &SQSprite::deserialize},
        {"saveImage", &C::saveImage},
    };
    // The class's own rows and the shared runs, in the class's method order.
    static const std::span<const SScriptMethod<SQSprite>> tables[] = {Shared::priorityAndErase(),
                                                                      creation,
                                                                      Shared::linkAndMotions(),
                                                                      maskAndSurface,
                                                                      Shared::attachments(),
                                                                      capture,
                                                                      Shared::blendAndPivot(),
                                                                      size,
                                                                      Shared::motionGetters(),
                                                                      movie,
                                                                      Shared::pathsAndAfterimages(),
                                                                      Shared::colourSetters(),
                                                                      colourAndBalance,
                                                                      Shared::colourAdjustmentGetters(),
                                                                      Shared::motionModes(),
                                                                      Shared::colourEffectSetters(),
                                                                      Shared::colourLevel(),
                                                                      Shared::colourEffectGetters(),
                                                                      blurTimesAndInput,
                                                                      Shared::motionStates(),
                                                                      movieStatesAndBlurs,
                                                                      Shared::warpEffects(),
                                                                      Shared::motionTimerGetters(),
                                                                      volumeTimerGetter,
                                                                      Shared::effectTimerGetters(),
                                                                      Shared::motionTimerSetters(),
                                                                      volumeTimerSetter,
                                                                      Shared::effectTimerSetters(),
                                                                      soundStateAndImage};
    return tables;
}

}  // namespace Vaskel::Squirrel
