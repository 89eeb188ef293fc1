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
    // The 214 methods in the class's method order.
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
        {"fade", &C::fade},
        {"move", &C::move},
        {"move3D", &C::move3D},
        {"moveVertex", &C::moveVertex},
        {"scale", &C::scale},
        {"rotate", &C::rotate},
        {"transition", &C::transition},
        {"shake", &C::shake},
        {"randomShake", &C::randomShake},
        {"scroll", &C::scroll},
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
        {"getFade", &C::getFade},
        {"getMove", &C::getMove},
        {"getVertexMove", &C::getVertexMove},
        {"getScale", &C::getScaleOfSprite},
        {"getRotate", &C::getRotate},
        {"getScroll", &C::getScroll},
        {"getVolume", &C::getVolume},
        {"play", &C::play},
        {"stop", &C::stop},
        {"pause", &C::pause},
        {"onResume", &C::onResume},
        {"setVolume", &C::setVolume},
        {"setLoop", &C::setLoop},
        {"seek", &C::seek},
        {"resetBezier", &C::resetBezier},
        {"setBezier", &C::setBezier},
        {"beginBezier", &C::beginBezier},
        {"resetSpline", &C::resetSpline},
        {"setSpline", &C::setSpline},
        {"beginSpline", &C::beginSpline},
        {"setBlur", &C::setBlur},
        {"setBlurMode", &C::setBlurMode},
        {"setColor", &C::setColor},
        {"setColorBalance", &C::setColorBalance},
        {"setColorHue", &C::setColorHue},
        {"setColorSaturation", &C::setColorSaturation},
        {"setColorBrightness", &C::setColorBrightness},
        {"setColorGlow", &C::setColorGlow},
        {"getColor", &C::getColor},
        {"getColorBalance", &C::getColorBalance},
        {"getColorHue", &C::getColorHue},
        {"getColorSaturation", &C::getColorSaturation},
        {"getColorBrightness", &C::getColorBrightness},
        {"getColorGlow", &C::getColorGlow},
        {"setTimeScale", &C::setTimeScale},
        {"setActionCompatibleMode", &C::setActionCompatibleMode},
        {"setNegaposiPower", &C::setNegaposiPower},
        {"setMonochromePower", &C::setMonochromePower},
        {"setSepiaPower", &C::setSepiaPower},
        {"setShadingParameter", &C::setShadingParameter},
        {"setShadingPower", &C::setShadingPower},
        {"setColorLevel", &C::setColorLevel},
        {"getColorLevelMin", &C::getColorLevelMin},
        {"getColorLevelMax", &C::getColorLevelMax},
        {"getColorLevelPower", &C::getColorLevelPower},
        {"getNegaposiPower", &C::getNegaposiPower},
        {"getMonochromePower", &C::getMonochromePower},
        {"getMonochromeCb", &C::getMonochromeCb},
        {"getMonochromeCr", &C::getMonochromeCr},
        {"getSepiaPower", &C::getSepiaPower},
        {"getShadingPower", &C::getShadingPower},
        {"getShadingLevel", &C::getShadingLevel},
        {"getShadingDensity", &C::getShadingDensity},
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
        {"isFading", &C::isFading},
        {"isMoving", &C::isMoving},
        {"isScaling", &C::isScaling},
        {"isRotating", &C::isRotating},
        {"isTransitioning", &C::isTransitioning},
        {"isShaking", &C::isShaking},
        {"isPlaying", &C::isPlaying},
        {"isPaused", &C::isPaused},
        {"isOver", &C::isOver},
        {"isCaptureEnabled", &C::isCaptureEnabled},
        {"getTransitionFilename", &C::getTransitionFilename},
        {"setRadialBlur", &C::setRadialBlur},
        {"setDirectionalBlur", &C::setDirectionalBlur},
        {"setRipple", &C::setRipple},
        {"getRippleCenter", &C::getRippleCenter},
        {"getRipplePower", &C::getRipplePower},
        {"getRippleFrequency", &C::getRippleFrequency},
        {"getRippleSpeed", &C::getRippleSpeed},
        {"getRipplePhase", &C::getRipplePhase},
        {"setRipplePhase", &C::setRipplePhase},
        {"setRaster", &C::setRaster},
        {"getRasterRotate", &C::getRasterRotate},
        {"getRasterPower", &C::getRasterPower},
        {"getRasterFrequency", &C::getRasterFrequency},
        {"getRasterSpeed", &C::getRasterSpeed},
        {"getRasterPhase", &C::getRasterPhase},
        {"setRasterPhase", &C::setRasterPhase},
        {"setLens", &C::setLens},
        {"getLensCenter", &C::getLensCenter},
        {"getLensPower", &C::getLensPower},
        {"getLensRadius", &C::getLensRadius},
        // SPLIT splitFace
        // SPLIT clearSplitAction
        // SPLIT pushSplitAction
        // SPLIT beginSplitAction
        {"setPageAction", &C::setPageAction},
        {"setPageDirection", &C::setPageDirection},
        {"setPageRadius", &C::setPageRadius},
        {"setPageBackColor", &C::setPageBackColor},
        {"setPageBackAlpha", &C::setPageBackAlpha},
        {"beginPageAction", &C::beginPageAction},
        {"getPageDirection", &C::getPageDirection},
        {"getPageMove", &C::getPageMove},
        {"getPageRadius", &C::getPageRadius},
        {"getPageBackColor", &C::getPageBackColor},
        {"getPageBackAlpha", &C::getPageBackAlpha},
        {"setUVOffset", &C::setUVOffset},
        {"getUVOffset", &C::getUVOffset},
        {"getFadeTimer", &C::getFadeTimer},
        {"getMoveTimer", &C::getMoveTimer},
        {"getMoveVertexTimer", &C::getMoveVertexTimer},
        {"getScaleTimer", &C::getScaleTimer},
        {"getRotateTimer", &C::getRotateTimer},
        {"getTransitionTimer", &C::getTransitionTimer},
        {"getShakeTimer", &C::getShakeTimer},
        {"getScrollTimer", &C::getScrollTimer},
        {"getColorTimer", &C::getColorTimer},
        {"getColorBalanceTimer", &C::getColorBalanceTimer},
        {"getColorHueTimer", &C::getColorHueTimer},
        {"getColorSaturationTimer", &C::getColorSaturationTimer},
        {"getColorBrightnessTimer", &C::getColorBrightnessTimer},
        {"getColorGlowTimer", &C::getColorGlowTimer},
        {"getNegaposiPowerTimer", &C::getNegaposiPowerTimer},
        {"getMonochromePowerTimer", &C::getMonochromePowerTimer},
        {"getSepiaPowerTimer", &C::getSepiaPowerTimer},
        {"getShadingPowerTimer", &C::getShadingPowerTimer},
        {"getRadialBlurTimer", &C::getRadialBlurTimer},
        {"getDirectionalBlurTimer", &C::getDirectionalBlurTimer},
        {"getSplineTimer", &C::getSplineTimer},
        {"getVolumeTimer", &C::getVolumeTimer},
        {"getBezierTimer", &C::getBezierTimer},
        {"getColorLevelTimer", &C::getColorLevelTimer},
        {"getRippleTimer", &C::getRippleTimer},
        {"getRasterTimer", &C::getRasterTimer},
        {"getLensTimer", &C::getLensTimer},
        // SPLIT getSplitActionTimer
        {"getPageDirectionTimer", &C::getPageDirectionTimer},
        {"getPageRadiusTimer", &C::getPageRadiusTimer},
        {"getPageBackColorTimer", &C::getPageBackColorTimer},
        {"getPageBackAlphaTimer", &C::getPageBackAlphaTimer},
        {"getPageActionTimer", &C::getPageActionTimer},
        {"setFadeTimer", &C::setFadeTimer},
        {"setMoveTimer", &C::setMoveTimer},
        {"setMoveVertexTimer", &C::setMoveVertexTimer},
        {"setScaleTimer", &C::setScaleTimer},
        {"setRotateTimer", &C::setRotateTimer},
        {"setTransitionTimer", &C::setTransitionTimer},
        {"setShakeTimer", &C::setShakeTimer},
        {"setScrollTimer", &C::setScrollTimer},
        {"setColorTimer", &C::setColorTimer},
        {"setColorBalanceTimer", &C::setColorBalanceTimer},
        {"setColorHueTimer", &C::setColorHueTimer},
        {"setColorSaturationTimer", &C::setColorSaturationTimer},
        {"setColorBrightnessTimer", &C::setColorBrightnessTimer},
        {"setColorGlowTimer", &C::setColorGlowTimer},
        {"setNegaposiPowerTimer", &C::setNegaposiPowerTimer},
        {"setMonochromePowerTimer", &C::setMonochromePowerTimer},
        {"setSepiaPowerTimer", &C::setSepiaPowerTimer},
        {"setShadingPowerTimer", &C::setShadingPowerTimer},
        {"setRadialBlurTimer", &C::setRadialBlurTimer},
        {"setDirectionalBlurTimer", &C::setDirectionalBlurTimer},
        {"setSplineTimer", &C::setSplineTimer},
        {"setVolumeTimer", &C::setVolumeTimer},
        {"setBezierTimer", &C::setBezierTimer},
        {"setColorLevelTimer", &C::setColorLevelTimer},
        {"setRippleTimer", &C::setRippleTimer},
        {"setRasterTimer", &C::setRasterTimer},
        {"setLensTimer", &C::setLensTimer},
        // SPLIT setSplitActionTimer
        {"setPageDirectionTimer", &C::setPageDirectionTimer},
        {"setPageRadiusTimer", &C::setPageRadiusTimer},
        {"setPageBackColorTimer", &C::setPageBackColorTimer},
        {"setPageBackAlphaTimer", &C::setPageBackAlphaTimer},
        {"setPageActionTimer", &C::setPageActionTimer},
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
