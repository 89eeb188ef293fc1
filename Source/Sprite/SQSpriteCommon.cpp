#include "Sprite/SQSpriteCommon.h"

#include "App/CApp.h"
#include "App/CTask.h"
#include "Script/ScriptCall.h"
#include "Script/ScriptMathResults.h"
#include "Sound/SVolumeControl.h"
#include "Sprite/CSprite.h"
#include "Sprite/CSpriteDisplacementMap.h"
#include "Sprite/CSpriteMask.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Sprite/SQDisplacementMap.h"
#include "Sprite/SQSpriteMask.h"
#include "Sprite/SQSpriteRenderTarget.h"
#include "Vurne/IMovie.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ISpriteObject.h"
#include "Vurne/ITexture.h"

namespace Vaskel::Squirrel {

namespace {

constexpr const char* kSurfacePrefix = "suf://";
// setLoop(1) asks for an endless loop.
constexpr int kEndlessLoop = -1;

bool isEmpty(const char* name)
{
    return !name || name[0] == '\0';
}

// The engine object of the named object when that object is of script
// class Script and its engine object of class Engine; else null.
template <class Script, class Engine>
Engine* engineObjectOfKind(CTaskObject* object)
{
    if (!dynamic_cast<Script*>(object)) return nullptr;
    return dynamic_cast<Engine*>(object->getEngineObject());
}

}  // namespace

SQSpriteCommon::SQSpriteCommon(const std::string& name) : SQRenderingObject(name) {}

SQSpriteCommon::~SQSpriteCommon()
{
    replaceSprite(nullptr);
}

std::string SQSpriteCommon::surfaceName() const
{
    return kSurfacePrefix + getName();
}

void SQSpriteCommon::replaceSprite(CSprite* newSprite)
{
    CSprite* previous = m_sprite;
    m_sprite = newSprite;
    if (previous) previous->release();
}

void SQSpriteCommon::finishCreate()
{
    if (!m_sprite) return;
    m_sprite->setTimeScale(timeScale);
    m_sprite->setParent(getTask());
    setParent(nullptr);
    // A sprite made after setSurface is laid out for the target it is drawn into.
    if (CSpriteRenderTarget* own = ownRenderTarget()) m_sprite->setRenderTarget(own);
}

CTaskObject* SQSpriteCommon::findTaskObject(const char* name) const
{
    CTask* task = getTask();
    if (!task || isEmpty(name)) return nullptr;
    return task->findObject(name);
}

CTaskObject* SQSpriteCommon::getEngineObject()
{
    return m_sprite;
}

// ---- placement, links and attachments ----

void SQSpriteCommon::link(const char* objectName)
{
    if (!m_sprite) return;
    CFrame* parent = getTask();
    if (CTaskObject* object = findTaskObject(objectName))
        if (CTaskObject* engineObject = object->getEngineObject()) parent = engineObject;
    // A parent below the sprite (or the sprite itself) would make a loop.
    if (!m_sprite->setParent(parent)) m_sprite->setParent(getTask());
    m_sprite->updateWorldMatrix();
}

void SQSpriteCommon::setCenter(float x, float y)
{
    if (!m_sprite) return;
    m_sprite->center = Vurne::Vector2D(x, y);
    m_sprite->dirty = 1;
}

void SQSpriteCommon::setPivot(int x, int y)
{
    if (!m_sprite) return;
    m_sprite->pivot = Vurne::Vector2D(static_cast<float>(x), static_cast<float>(y));
    m_sprite->dirty = 1;
}

void SQSpriteCommon::setSurface(const char* renderTargetObjectName)
{
    if (!m_sprite) return;
    m_sprite->setRenderTarget(nullptr);
    setRenderTarget(nullptr);
    m_sprite->dirty = 1;
    auto* object = dynamic_cast<SQSpriteRenderTarget*>(findTaskObject(renderTargetObjectName));
    CSpriteRenderTarget* target = object ? object->getRenderTargetSprite() : nullptr;
    if (!target) return;
    setRenderTarget(target);
    m_sprite->setRenderTarget(target);
}

void SQSpriteCommon::setMask(const char* maskObjectName)
{
    if (!m_sprite) return;
    m_sprite->setMask(nullptr);
    if (CSpriteMask* mask = engineObjectOfKind<SQSpriteMask, CSpriteMask>(findTaskObject(maskObjectName)))
        m_sprite->setMask(mask);
}

void SQSpriteCommon::setDisplacementMap(const char* displacementObjectName)
{
    if (!m_sprite) return;
    m_sprite->setDisplacementMap(nullptr);
    if (auto* object = dynamic_cast<SQDisplacementMap*>(findTaskObject(displacementObjectName)))
        if (CSpriteDisplacementMap* map = object->getMap()) m_sprite->setDisplacementMap(map);
}

void SQSpriteCommon::setDither(int enable, int x, int y, SquirrelObject textureName)
{
    if (!textureName.IsNull() && textureName.GetType() != OT_STRING) throw SquirrelError(kIncorrectArgument);
    if (!m_sprite) return;
    std::string name;
    if (!textureName.IsNull()) {
        HSQOBJECT handle = textureName.GetObjectHandle();
        name = sq_objtostring(&handle);
    }
    m_sprite->setDither(enable, x, y, name);
}

void SQSpriteCommon::setCamera(const char* cameraObjectName, float distance, float fov)
{
    if (!m_sprite) return;
    m_sprite->setCamera(nullptr, -1.0f, -1.0f);
    CTaskObject* object = findTaskObject(cameraObjectName);
    if (object && object->isCamera() && object->getCamera())
        m_sprite->setCamera(object->getCamera(), distance, fov);
}

void SQSpriteCommon::setBlendMode(int mode)
{
    if (!m_sprite) return;
    m_sprite->blendMode = mode;
    if (m_sprite->spriteObject)
        m_sprite->spriteObject->SetBlendMode(mode);
    else if (m_sprite->colorObject)
        m_sprite->colorObject->SetBlendMode(mode);
}

void SQSpriteCommon::setTextureFiltering(int mode)
{
    if (!m_sprite) return;
    m_sprite->textureFiltering = mode;
    m_sprite->dirty = 1;
}

void SQSpriteCommon::setClickable(int clickable, int pixelPrecise)
{
    if (!m_sprite) return;
    m_sprite->clickable = clickable;
    m_sprite->setPixelHit(pixelPrecise);
}

void SQSpriteCommon::setChangeCursor(int change)
{
    if (m_sprite) m_sprite->changeCursor = change;
}

void SQSpriteCommon::setActionCompatibleMode(int mode)
{
    if (!m_sprite) return;
    m_sprite->actionCompatibleMode = mode;
    m_sprite->dirty = 1;
}

void SQSpriteCommon::setTimeScale(float scale)
{
    timeScale = scale;
    if (m_sprite) m_sprite->setTimeScale(scale);
}

void SQSpriteCommon::setUVOffset(float u, float v)
{
    if (!m_sprite) return;
    m_sprite->uvOffset = Vurne::Vector2D(u, v);
    if (m_sprite->spriteObject) m_sprite->spriteObject->SetUVOffset(&m_sprite->uvOffset);
}

void SQSpriteCommon::getUVOffset()
{
    const Vurne::Vector2D offset = m_sprite ? m_sprite->uvOffset : Vurne::Vector2D(0.0f, 0.0f);
    writeScriptPair(offset.x, offset.y);
}

// ---- movie and capture ----

void SQSpriteCommon::switchCaptureOn()
{
    if (Vurne::ITexture* texture = m_sprite ? m_sprite->getTexture() : nullptr) texture->BeginCapture();
    captureEnabled = 1;
}

void SQSpriteCommon::switchCaptureOff()
{
    if (captureEnabled) clearPending = 1;
    captureEnabled = 0;
}

void SQSpriteCommon::play(int loops)
{
    if (!m_sprite) return;
    if (m_sprite->getMovie())
        m_sprite->play(loops);
    else if (isSurfaceSprite())
        switchCaptureOn();
}

void SQSpriteCommon::stop()
{
    if (!m_sprite) return;
    if (m_sprite->getMovie())
        m_sprite->stop();
    else if (isSurfaceSprite())
        switchCaptureOff();
}

void SQSpriteCommon::pause()
{
    if (!m_sprite) return;
    if (m_sprite->getMovie())
        m_sprite->pause();
    else if (isSurfaceSprite() && captureEnabled)
        switchCaptureOff();
}

void SQSpriteCommon::onResume()
{
    if (!m_sprite) return;
    if (m_sprite->getMovie())
        m_sprite->onResume();
    else if (isSurfaceSprite() && !captureEnabled)
        switchCaptureOn();
}

void SQSpriteCommon::setCapture(int on)
{
    if (!isSurfaceSprite()) return;
    if (on != 0) {
        switchCaptureOn();
        captureEnabled = on;
    } else {
        switchCaptureOff();
    }
}

int SQSpriteCommon::isPlaying()
{
    Vurne::IMovie* movie = m_sprite ? m_sprite->getMovie() : nullptr;
    return movie ? movie->IsPlaying() : 0;
}

int SQSpriteCommon::isPaused()
{
    if (!m_sprite) return 0;
    if (Vurne::IMovie* movie = m_sprite->getMovie()) return movie->IsPaused();
    return isSurfaceSprite() && !captureEnabled ? 1 : 0;
}

void SQSpriteCommon::setLoop(int count)
{
    if (Vurne::IMovie* movie = m_sprite ? m_sprite->getMovie() : nullptr)
        movie->SetLoop(count == 1 ? kEndlessLoop : count);
}

void SQSpriteCommon::seek(int position)
{
    if (Vurne::IMovie* movie = m_sprite ? m_sprite->getMovie() : nullptr) movie->Seek(position);
}

int SQSpriteCommon::getTotalTime()
{
    Vurne::IMovie* movie = m_sprite ? m_sprite->getMovie() : nullptr;
    return movie ? movie->GetTotalTime() : 0;
}

int SQSpriteCommon::getRemainTime()
{
    Vurne::IMovie* movie = m_sprite ? m_sprite->getMovie() : nullptr;
    return movie ? movie->GetTotalTime() - movie->GetTime() : 0;
}

void SQSpriteCommon::addSoundGroup(const char* groupName, int priority, float duckFactor)
{
    if (m_sprite) m_sprite->addSoundGroup(groupName, priority, duckFactor);
}

void SQSpriteCommon::setVolumeControlFadeTime(int upMs, int upEasing, int downMs, int downEasing)
{
    SVolumeControl* control = m_sprite ? m_sprite->volumeControl : nullptr;
    if (!control) return;
    control->fadeUpMs = static_cast<unsigned>(upMs);
    control->fadeUpEasing = upEasing;
    control->fadeDownMs = static_cast<unsigned>(downMs);
    control->fadeDownEasing = downEasing;
}

// ---- queries ----

void SQSpriteCommon::getSizeOfSprite()
{
    int rect[4] = {0, 0, 0, 0};
    if (m_sprite) m_sprite->getRect(rect);
    writeScriptPair(static_cast<float>(rect[2]), static_cast<float>(rect[3]));
}

int SQSpriteCommon::isOver()
{
    return m_sprite && m_sprite->isOver() ? 1 : 0;
}

int SQSpriteCommon::isDeletedTexture()
{
    return m_sprite ? m_sprite->textureDeleted : 0;
}

const char* SQSpriteCommon::getTransitionFilename()
{
    return m_sprite ? m_sprite->transitionMaskName.c_str() : "";
}

int SQSpriteCommon::saveImage(const char* path, int width, int height, int format)
{
    return m_sprite ? m_sprite->saveImage(path, width, height, format) : -1;
}

// ---- frame operations ----

int SQSpriteCommon::update()
{
    if (!m_sprite) return 0;
    if (isSurfaceSprite() && clearPending) {
        clearPending = 0;
        const uint32_t zero = 0;
        if (Vurne::ITexture* texture = m_sprite->getTexture()) texture->EndCapture(&zero);
    }
    m_sprite->update();
    return 0;
}

// An erased sprite still keeps its hit-test corners current while it is
// clickable, and its movie running.
int SQSpriteCommon::prepareRender()
{
    if (!m_sprite) return 0;
    if (!getErase()) return m_sprite->prepareRender();
    if (m_sprite->isClickable()) m_sprite->buildInstances();
    if (Vurne::IMovie* movie = m_sprite->getMovie()) movie->UpdateTexture(nullptr);
    return 0;
}

int SQSpriteCommon::render()
{
    if (!m_sprite) return 0;
    if (sceneSurface && captureEnabled && m_sprite->getTexture() && m_sprite->spriteObject)
        m_sprite->spriteObject->Commit();
    return getErase() ? 0 : m_sprite->render();
}

bool SQSpriteCommon::isAttachedTo(Vurne::ICamera* camera)
{
    return m_sprite && !getErase() && m_sprite->isAttachedTo(camera);
}

float SQSpriteCommon::getDepth(Vurne::ICamera* camera)
{
    return m_sprite ? m_sprite->getDepth(camera) : -1.0f;
}

// Copies what the screen target holds at this object's place in the draw
// order: the surface shows what lies beneath the sprite in the same frame.
int SQSpriteCommon::capture()
{
    if (getErase() || !screenSurface || !captureEnabled || !m_sprite) return 0;
    Vurne::ITexture* texture = m_sprite->getTexture();
    CApp* app = CApp::instance;
    if (!texture || !app || !app->renderDevice) return 0;
    app->renderDevice->CopyRenderTarget(nullptr, texture, 0);
    if (m_sprite->spriteObject) m_sprite->spriteObject->Commit();
    return 0;
}

}  // namespace Vaskel::Squirrel
