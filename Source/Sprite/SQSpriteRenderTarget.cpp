/*
 * Gives scripts a picture that other objects can be drawn into. The object holds either the task's
 * default render target, which it only shares, or a target of its own made by create; m_ownsTarget
 * tells the two apart when the target is let go. The play, stop and capture methods mostly set
 * state: captureEnabled, clearPending and the target's paused flag. The frame operations act on
 * it: update ends or acknowledges a capture, capture draws the target's list, and render copies
 * from another target if one is set and then draws the sprite.
 */
#include "Sprite/SQSpriteRenderTarget.h"

#include <cstring>
#include <vector>

#include "App/CApp.h"
#include "App/CFile.h"
#include "App/CTask.h"
#include "App/CTaskMain.h"
#include "App/SStateRecord.h"
#include "App/StateValues.h"
#include "Script/ScriptCall.h"
#include "Script/ScriptMathResults.h"
#include "Sprite/CSprite.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Sprite/SpriteFactory.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ISpriteObject.h"
#include "Vurne/ITexture.h"

namespace Vaskel::Squirrel {

namespace {

constexpr int kSurfaceFormat = 1;
// CopyTexture: texel copy for equal sizes, scaled copy otherwise.
constexpr int kCopyTexels = 0;
constexpr int kCopyScaled = 2;

bool isEmpty(const char* name)
{
    // Null is tested first so that the first character is never read through a null pointer.
    return !name || name[0] == '\0';
}

// Neither texture may be null; render tests both before it calls this. Sizes of 640 x 480 and 640
// x 480 lead to the texel copy, 640 x 480 and 320 x 240 to the scaled one.
bool sameSize(Vurne::ITexture* a, Vurne::ITexture* b)
{
    const int32_t* sa = a->GetSize();
    const int32_t* sb = b->GetSize();
    return sa[0] == sb[0] && sa[1] == sb[1];
}

}  // namespace

SQSpriteRenderTarget::SQSpriteRenderTarget(const std::string& name) : SQSpriteCommon(name)
{
    captureEnabled = 1;
    // Starts on the task's default target, so the object can be used before create is called.
    wrapScreenTarget();
}

SQSpriteRenderTarget::~SQSpriteRenderTarget()
{
    dropTarget();
    // Gives back the reference that setCopyTarget took. It is separate from the sprite's
    // reference, so dropTarget does not cover it.
    Vurne::SafeRelease(copySourceTexture);
}

CSpriteRenderTarget* SQSpriteRenderTarget::target() const
{
    // The cast is unchecked. It holds because wrapScreenTarget and create put only a
    // CSpriteRenderTarget or null in the slot.
    return static_cast<CSpriteRenderTarget*>(sprite());
}

CSpriteRenderTarget* SQSpriteRenderTarget::getSprite()
{
    return target();
}

void SQSpriteRenderTarget::wrapScreenTarget()
{
    CTask* task = getTask();
    CSpriteRenderTarget* screen = task ? CSpriteRenderTarget::of(task->getDefaultRenderTarget()) : nullptr;
    // The slot takes over the reference it is given, as with the new sprite in create. The default
    // target belongs to the task, so it needs a reference added here, and added before
    // replaceSprite lets the old sprite go, which may be the same one.
    if (screen) screen->addRef();
    replaceSprite(screen);
    // Marks the target as shared, so that dropTarget does not take the screen's target out of its
    // task.
    m_ownsTarget = false;
}

// Targets may be drawn into each other: the one let go also gives back the
// target it is drawn into, so that such a pair is not kept alive by its own
// references.
void SQSpriteRenderTarget::releaseOwnTarget(CSpriteRenderTarget*& renderTarget)
{
    if (!renderTarget) return;
    CSpriteRenderTarget* previous = renderTarget;
    // The caller's pointer is cleared before the target is taken apart, so it does not lead to a
    // half-released target. The release itself comes last because the two calls before it still
    // use the object.
    renderTarget = nullptr;
    previous->leaveTask();
    previous->setRenderTarget(nullptr);
    previous->release();
}

void SQSpriteRenderTarget::dropTarget()
{
    // Only a target made by create leaves the task and loses its link. The shared default target
    // is still in use by the task, so for it just the reference is given up.
    if (m_ownsTarget && target()) {
        target()->leaveTask();
        target()->setRenderTarget(nullptr);
    }
    replaceSprite(nullptr);
    m_ownsTarget = false;
}

SQSpriteRenderTarget* SQSpriteRenderTarget::findRenderTargetObject(const char* name) const
{
    // The cast also gives null for an object of another class, so callers treat a wrong kind of
    // object like an unknown name.
    return dynamic_cast<SQSpriteRenderTarget*>(findTaskObject(name));
}

void SQSpriteRenderTarget::drawListOnce(CSpriteRenderTarget* renderTarget)
{
    // A count other than 0 means that the list was already drawn, and drawing is skipped. The task
    // must also be a CTaskMain, or nothing is drawn.
    if (!renderTarget || renderTarget->renderedCount != 0) return;
    if (auto* task = dynamic_cast<CTaskMain*>(getTask())) task->drawRenderTarget(renderTarget);
}

// ---- script methods ----

int SQSpriteRenderTarget::create(int width, int height, int /*ignored*/)
{
    // The old target is gone even if the new one cannot be made.
    dropTarget();
    CSpriteRenderTarget* made = createRenderTargetSprite(kSurfaceFormat, getName(), width, height);
    if (!made) {
        // After a failure the object falls back to the task's default target instead of staying
        // without a sprite, yet still answers -1.
        wrapScreenTarget();
        return -1;
    }
    replaceSprite(made);
    // Set only after the slot holds the new target, since dropTarget above has reset it to false.
    m_ownsTarget = true;
    captureEnabled = 1;
    finishCreate();
    return 0;
}

// The object's own name changes nothing: a target drawn into itself would
// show its own picture.
void SQSpriteRenderTarget::setSurface(const char* renderTargetObjectName)
{
    CSpriteRenderTarget* self = getSprite();
    // Set before the early returns, so even a call with the object's own name marks the target
    // dirty.
    if (self) self->dirty = 1;
    if (!isEmpty(renderTargetObjectName) && getName() == renderTargetObjectName) return;
    // The link is set both on this object and on its sprite, so both are cleared and later set
    // together. Clearing comes before the lookup: a name that finds no render target leaves the
    // object detached.
    setRenderTarget(nullptr);
    if (self) self->setRenderTarget(nullptr);
    SQSpriteRenderTarget* object = findRenderTargetObject(renderTargetObjectName);
    CSpriteRenderTarget* renderTarget = object ? object->getSprite() : nullptr;
    if (!renderTarget) return;
    setRenderTarget(renderTarget);
    if (self) self->setRenderTarget(renderTarget);
}

void SQSpriteRenderTarget::getSizeOfTarget()
{
    float size[2] = {0.0f, 0.0f};
    CSpriteRenderTarget* self = getSprite();
    // The size is read from the texture; without a sprite or texture the script gets zeros.
    if (Vurne::ITexture* texture = self ? self->getTexture() : nullptr) {
        size[0] = static_cast<float>(texture->GetSize()[0]);
        size[1] = static_cast<float>(texture->GetSize()[1]);
    }
    writeScriptValues(size[0], size[1], 0.0f, 0.0f);
}

void SQSpriteRenderTarget::beginCapture()
{
    if (Vurne::ITexture* texture = target() ? target()->getTexture() : nullptr) texture->BeginCapture();
}

void SQSpriteRenderTarget::play()
{
    beginCapture();
    captureEnabled = 1;
    // With a copy source the picture comes from the copy in render, so the target stays paused and
    // capture does not draw its list. Without one, paused becomes 0 and the list is drawn.
    if (target()) target()->paused = copySourceTexture ? 1 : 0;
}

void SQSpriteRenderTarget::stop()
{
    // The end of the capture is only noted here and carried out by the next update. A second stop
    // finds captureEnabled at 0 and asks for no further end.
    if (captureEnabled) clearPending = 1;
    captureEnabled = 0;
    if (target()) target()->paused = 1;
}

void SQSpriteRenderTarget::pause()
{
    if (!captureEnabled) return;
    // Pausing leaves the same state as stopping, so onResume restarts the object after either.
    stop();
}

void SQSpriteRenderTarget::onResume()
{
    if (captureEnabled) return;
    play();
}

void SQSpriteRenderTarget::setCapture(int on)
{
    if (on != 0)
        beginCapture();
    else if (captureEnabled)
        clearPending = 1;
    // The value is kept as given, and anything but 0 counts as on. It is stored after the test
    // above, which needs the previous state.
    captureEnabled = on;
    // The condition groups as (on == 0 || copySourceTexture) ? 1 : 0. Off gives 1, on with a copy
    // source gives 1, and on without one gives 0.
    if (target()) target()->paused = on == 0 || copySourceTexture ? 1 : 0;
}

void SQSpriteRenderTarget::setCopyTarget(const char* renderTargetObjectName)
{
    Vurne::SafeRelease(copySourceTexture);
    if (target()) target()->paused = 0;
    SQSpriteRenderTarget* object = findRenderTargetObject(renderTargetObjectName);
    CSpriteRenderTarget* source = object ? object->getSprite() : nullptr;
    // The texture is held, not the object it came from. It stays valid if the source object is
    // erased or makes a new target, but the copy then still reads the old texture until
    // setCopyTarget is called again.
    copySourceTexture = source ? source->getTexture() : nullptr;
    if (!copySourceTexture) return;
    copySourceTexture->AddRef();
    if (target()) target()->paused = 1;
}

void SQSpriteRenderTarget::setCaptureTarget(const char* objectName)
{
    captureTargetName.clear();
    // Only the name is kept, so no reference is held on the object. An object of any class is
    // accepted, and a name that finds nothing leaves the stored name empty.
    if (findTaskObject(objectName)) captureTargetName = objectName;
}

void SQSpriteRenderTarget::setDelayRendering(int delay)
{
    // Any value but 0 makes needsCapture answer true as long as the object is not erased.
    if (CSpriteRenderTarget* self = getSprite()) self->delayed = delay;
}

int SQSpriteRenderTarget::isDelayedRendering()
{
    CSpriteRenderTarget* self = getSprite();
    return self ? self->delayed : 0;
}

int SQSpriteRenderTarget::createCustomEffect(const char* /*effectName*/, SquirrelObject parameters)
{
    CSpriteRenderTarget* self = target();
    if (self && self->getTexture() && !parameters.IsNull()) setCustomEffectParameter(parameters);
    return -1;
}

int SQSpriteRenderTarget::setCustomEffectParameter(SquirrelObject /*parameters*/)
{
    return -1;
}

void SQSpriteRenderTarget::getColorBalance()
{
    const Vurne::Vector3D value = sprite() ? sprite()->getColorBalance() : Vurne::Vector3D(0.0f, 0.0f, 0.0f);
    writeScriptValues(value.x, value.y, value.z, 0.0f);
}

// ---- frame operations ----

int SQSpriteRenderTarget::update()
{
    Vurne::ITexture* texture = target() ? target()->getTexture() : nullptr;
    // The texture calls take their argument by address, so the constants need storage.
    const uint32_t zero = 0;
    const uint32_t one = 1;
    // A noted end of capture goes first, and polling waits for a later update. The flag is cleared
    // even without a texture, so it cannot act on a target created afterwards.
    if (clearPending) {
        clearPending = 0;
        if (texture) texture->EndCapture(&zero);
    } else if (texture && texture->PollState(&one) != 0) {
        texture->AcknowledgeCapture(&zero);
    }
    // The sprite is updated whether or not a capture is running.
    if (CSpriteRenderTarget* self = getSprite()) self->update();
    return 0;
}

int SQSpriteRenderTarget::prepareRender()
{
    CSpriteRenderTarget* self = getSprite();
    return self ? self->prepareRender() : 0;
}

int SQSpriteRenderTarget::render()
{
    CSpriteRenderTarget* self = getSprite();
    // Leaving here keeps clearOnNextRender set, so a clear asked for while the object is erased
    // takes place at the first render after that.
    if (getErase() || !self) return 0;
    if (clearOnNextRender) {
        self->clear();
        clearOnNextRender = 0;
    }
    CApp* app = CApp::instance;
    Vurne::ITexture* texture = self->getTexture();
    // The copy comes before the draw so that the sprite shows the copied picture in the same
    // frame. Stopping capture also stops the copy, and the last picture stays in the texture.
    if (copySourceTexture && captureEnabled && texture && app && app->renderDevice)
        app->renderDevice->CopyTexture(copySourceTexture, texture,
                                       sameSize(copySourceTexture, texture) ? kCopyTexels : kCopyScaled);
    self->render();
    return 0;
}

bool SQSpriteRenderTarget::needsCapture()
{
    CSpriteRenderTarget* self = getSprite();
    return !getErase() && self && self->delayed;
}

int SQSpriteRenderTarget::capture()
{
    CSpriteRenderTarget* self = getSprite();
    // The count is tested here as well as in drawListOnce so that Commit is skipped too when the
    // list was already drawn.
    if (getErase() || !self || self->paused || self->renderedCount != 0) return 0;
    // Commit has to come before the list is drawn into the target.
    if (self->spriteObject) self->spriteObject->Commit();
    drawListOnce(self);
    return 0;
}

// ---- saved state ----

int SQSpriteRenderTarget::serialize(const char* fileObjectName)
{
    CFile* file = findStream(fileObjectName);
    // The base block comes first, and the picture block is written only if that succeeded.
    // deserialize keeps the same order, so a change to one must be made in both.
    if (!file || !SQRenderingObject::serialize(fileObjectName)) return 0;
    return serializePictureBlock(*file);
}

int SQSpriteRenderTarget::deserialize(const char* fileObjectName)
{
    CFile* file = findStream(fileObjectName);
    if (!file || !SQRenderingObject::deserialize(fileObjectName)) return 0;
    return deserializePictureBlock(*file);
}

void SQSpriteRenderTarget::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQSpriteRenderTarget>(v, "SQSpriteRenderTarget", scriptMethods());
}

// The tables are static because the returned spans point into them. Methods that this class
// replaces, such as setSurface, play and getColorBalance, are listed with T::, while setMask and
// the blurs come unchanged from SQSpriteCommon.
std::span<const std::span<const SScriptMethod<SQSpriteRenderTarget>>> SQSpriteRenderTarget::scriptMethods()
{
    using C = SQSpriteCommon;
    using T = SQSpriteRenderTarget;
    using Shared = SQSpriteCommon::SSharedRows<T>;
    static const SScriptMethod<T> creation[] = {
        {"create", &T::create},
    };
    static const SScriptMethod<T> maskAndSurface[] = {
        {"setMask", &C::setMask},
        {"setSurface", &T::setSurface},
    };
    static const SScriptMethod<T> size[] = {
        {"getSize", &T::getSizeOfTarget},
    };
    static const SScriptMethod<T> transitionName[] = {
        {"getTransitionFilename", &C::getTransitionFilename},
    };
    static const SScriptMethod<T> colourAndBalance[] = {
        {"getColor", &C::getColor},
        {"getColorBalance", &T::getColorBalance},
    };
    static const SScriptMethod<T> filteringAndCapture[] = {
        {"setTextureFiltering", &C::setTextureFiltering},
        {"setCapture", &T::setCapture},
        {"setCopyTarget", &T::setCopyTarget},
        {"setCaptureTarget", &T::setCaptureTarget},
        {"setDelayRendering", &T::setDelayRendering},
        {"isDelayedRendering", &T::isDelayedRendering},
    };
    static const SScriptMethod<T> captureStatesAndBlurs[] = {
        {"isCaptureEnabled", &C::isCaptureEnabled},
        {"isPaused", &T::isPaused},
        {"setRadialBlur", &C::setRadialBlur},
        {"getRadialBlurPower", &C::getRadialBlurPower},
        {"getRadialBlurCenter", &C::getRadialBlurCenter},
        {"setDirectionalBlur", &C::setDirectionalBlur},
        {"getDirectionalBlurPower", &C::getDirectionalBlurPower},
        {"getDirectionalBlurDirection", &C::getDirectionalBlurDirection},
    };
    static const SScriptMethod<T> playbackAndEffects[] = {
        {"clear", &T::clear},
        {"play", &T::play},
        {"stop", &T::stop},
        {"pause", &T::pause},
        {"onResume", &T::onResume},
        {"isDeletedTexture", &C::isDeletedTexture},
        {"createCustomEffect", &T::createCustomEffect},
        {"setCustomEffectParameter", &T::setCustomEffectParameter},
        {"saveImage", &C::saveImage},
    };
    static const SScriptMethod<T> state[] = {
        {"serialize", &T::serialize},
        {"deserialize", &T::deserialize},
    };
    // The class's own rows and the shared runs, in the class's method order.
    static const std::span<const SScriptMethod<T>> tables[] = {Shared::priorityAndErase(),
                                                               creation,
                                                               Shared::linkAndMotions(),
                                                               maskAndSurface,
                                                               Shared::attachments(),
                                                               Shared::blendAndPivot(),
                                                               size,
                                                               Shared::motionGetters(),
                                                               transitionName,
                                                               Shared::pathsAndAfterimages(),
                                                               Shared::colourSetters(),
                                                               Shared::motionModes(),
                                                               colourAndBalance,
                                                               Shared::colourAdjustmentGetters(),
                                                               Shared::colourEffectSetters(),
                                                               Shared::colourEffectGetters(),
                                                               Shared::colourLevel(),
                                                               filteringAndCapture,
                                                               Shared::motionStates(),
                                                               captureStatesAndBlurs,
                                                               Shared::warpEffects(),
                                                               playbackAndEffects,
                                                               Shared::motionTimerGetters(),
                                                               Shared::effectTimerGetters(),
                                                               Shared::motionTimerSetters(),
                                                               Shared::effectTimerSetters(),
                                                               state};
    return tables;
}

}  // namespace Vaskel::Squirrel
