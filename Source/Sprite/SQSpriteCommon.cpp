/*
 * Carries out script calls on one engine sprite held in m_sprite; with none, calls do nothing or
 * return a neutral value. Other objects are given by name, looked up in the task and attached
 * through their engine objects. Surface sprites share two flags: the capture switches set
 * captureEnabled and clearPending, update() ends a capture, capture() copies the screen and
 * render() commits a scene surface. The picture block saves and restores the engine record, the
 * capture flag and the pixels, in that order. The row tables at the end pair script names with
 * these members and are instantiated for three script classes.
 */
#include "Sprite/SQSpriteCommon.h"

#include <cstring>
#include <vector>

#include "App/CApp.h"
#include "App/CFile.h"
#include "App/CTask.h"
#include "App/SStateRecord.h"
#include "App/StateValues.h"
#include "Script/ScriptCall.h"
#include "Script/ScriptMathResults.h"
#include "Sound/SVolumeControl.h"
#include "Sprite/CSprite.h"
#include "Sprite/CSpriteDisplacementMap.h"
#include "Sprite/CSpriteMask.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Sprite/SQDisplacementMap.h"
#include "Sprite/SQSprite.h"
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
// Passed to Lock by both the pixel writer and the pixel reader, which take a negative result as a
// failed lock.
constexpr int kLockAll = 6;

// Null and "" count alike, so either one given as an object name means no object.
bool isEmpty(const char* name)
{
    return !name || name[0] == '\0';
}

// The engine object of the named object when that object is of script
// class Script and its engine object of class Engine; else null.
template <class Script, class Engine>
Engine* engineObjectOfKind(CTaskObject* object)
{
    // dynamic_cast accepts null, so a name that was not found passes straight through as null. The
    // script class is tested first: an object of another script class is refused whatever its
    // engine object is.
    if (!dynamic_cast<Script*>(object)) return nullptr;
    return dynamic_cast<Engine*>(object->getEngineObject());
}

}  // namespace

SQSpriteCommon::SQSpriteCommon(const std::string& name) : SQRenderingObject(name) {}

// Lets go of the engine sprite the same way a replacement does, so release() is called once and
// m_sprite ends up null.
SQSpriteCommon::~SQSpriteCommon()
{
    replaceSprite(nullptr);
}

std::string SQSpriteCommon::surfaceName() const
{
    return kSurfacePrefix + getName();
}

// Takes over the caller's reference to newSprite, as nothing is added to its count here; null just
// drops the old sprite. Do not pass the sprite already held: it would be released while m_sprite
// still points to it.
void SQSpriteCommon::replaceSprite(CSprite* newSprite)
{
    CSprite* previous = m_sprite;
    // Stored before the release, so that anything the release sets off finds the new sprite here
    // and not the one going away.
    m_sprite = newSprite;
    if (previous) previous->release();
}

// Brings a new engine sprite in line with what this object already holds. It needs m_sprite to be
// set first and does nothing when creation left none.
void SQSpriteCommon::finishCreate()
{
    if (!m_sprite) return;
    // The scale is kept in this object, so a setTimeScale made before the sprite existed takes
    // effect here.
    m_sprite->setTimeScale(timeScale);
    // The engine sprite hangs under the task and this object itself gets no parent; link() later
    // moves only the engine sprite.
    m_sprite->setParent(getTask());
    setParent(nullptr);
    // A sprite made after setSurface is laid out for the target it is drawn into.
    if (IRenderTarget* own = ownRenderTarget()) m_sprite->setRenderTarget(own);
}

// Gives null without a task or for a null or empty name. The attaching methods rely on this: they
// detach first, so an empty name works as "remove".
CTaskObject* SQSpriteCommon::findTaskObject(const char* name) const
{
    CTask* task = getTask();
    if (!task || isEmpty(name)) return nullptr;
    return task->findObject(name);
}

// The hook through which other objects reach this sprite, for example link() when it is given this
// object's name. It is null until an engine sprite exists.
CTaskObject* SQSpriteCommon::getEngineObject()
{
    return m_sprite;
}

// ---- placement, links and attachments ----

void SQSpriteCommon::link(const char* objectName)
{
    if (!m_sprite) return;
    // The task is the default parent, so an empty or unknown name, or an object with no engine
    // object yet, unlinks the sprite.
    CFrame* parent = getTask();
    if (CTaskObject* object = findTaskObject(objectName))
        if (CTaskObject* engineObject = object->getEngineObject()) parent = engineObject;
    // A parent below the sprite (or the sprite itself) would make a loop.
    if (!m_sprite->setParent(parent)) m_sprite->setParent(getTask());
    // Recomputed at once, so the placement under the new parent does not wait for the next update.
    m_sprite->updateWorldMatrix();
}

// The field is written directly, not through a setter, so the dirty mark has to be raised here as
// well; setPivot and setTextureFiltering do the same.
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

// Two holders must agree on the target: this object and the engine sprite. Both are cleared before
// the lookup, so a name that leads to no render target sprite leaves the sprite detached.
void SQSpriteCommon::setSurface(const char* renderTargetObjectName)
{
    if (!m_sprite) return;
    m_sprite->setRenderTarget(nullptr);
    setRenderTarget(nullptr);
    // Marked before the early return below, so that a plain detach is noticed too.
    m_sprite->dirty = 1;
    auto* object = dynamic_cast<SQSpriteRenderTarget*>(findTaskObject(renderTargetObjectName));
    CSpriteRenderTarget* target = object ? object->getRenderTargetSprite() : nullptr;
    if (!target) return;
    // Kept in this object as well as in the sprite, because finishCreate passes this object's
    // target on to a sprite created later.
    setRenderTarget(target);
    m_sprite->setRenderTarget(target);
}

// The old mask goes first, so an empty name, an unknown name or an object of another class removes
// the mask and sets none.
void SQSpriteCommon::setMask(const char* maskObjectName)
{
    if (!m_sprite) return;
    m_sprite->setMask(nullptr);
    if (CSpriteMask* mask = engineObjectOfKind<SQSpriteMask, CSpriteMask>(findTaskObject(maskObjectName)))
        m_sprite->setMask(mask);
}

// Works like setMask, but asks the script object for its map through getMap(); an object without a
// map leaves the sprite with none.
void SQSpriteCommon::setDisplacementMap(const char* displacementObjectName)
{
    if (!m_sprite) return;
    m_sprite->setDisplacementMap(nullptr);
    if (auto* object = dynamic_cast<SQDisplacementMap*>(findTaskObject(displacementObjectName)))
        if (CSpriteDisplacementMap* map = object->getMap()) m_sprite->setDisplacementMap(map);
}

// The texture name may be null or a string. This is checked before the sprite, so a wrong type
// throws even when there is no sprite to change.
void SQSpriteCommon::setDither(int enable, int x, int y, SquirrelObject textureName)
{
    if (!textureName.IsNull() && textureName.GetType() != OT_STRING) throw SquirrelError(kIncorrectArgument);
    if (!m_sprite) return;
    std::string name;
    if (!textureName.IsNull()) {
        // sq_objtostring needs the address of a handle, hence the local. The characters belong to
        // the script string, so they are copied into name at once; a null argument leaves name
        // empty.
        HSQOBJECT handle = textureName.GetObjectHandle();
        name = sq_objtostring(&handle);
    }
    m_sprite->setDither(enable, x, y, name);
}

// Detaches the current camera first, then attaches the named one only if the object both calls
// itself a camera and has one. distance and fov are ignored when nothing is attached.
void SQSpriteCommon::setCamera(const char* cameraObjectName, float distance, float fov)
{
    if (!m_sprite) return;
    m_sprite->setCamera(nullptr, -1.0f, -1.0f);
    CTaskObject* object = findTaskObject(cameraObjectName);
    if (object && object->isCamera() && object->getCamera())
        m_sprite->setCamera(object->getCamera(), distance, fov);
}

// The mode is stored in the sprite and also pushed to the object that draws it: the sprite object
// if there is one, otherwise the colour object. With neither, only the stored value changes.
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

// Stored even without a sprite; finishCreate hands it to the next one.
void SQSpriteCommon::setTimeScale(float scale)
{
    timeScale = scale;
    if (m_sprite) m_sprite->setTimeScale(scale);
}

void SQSpriteCommon::setUVOffset(float u, float v)
{
    if (!m_sprite) return;
    m_sprite->uvOffset = Vurne::Vector2D(u, v);
    // The address given is that of the sprite's own field, not of a local, so it stays good for as
    // long as the sprite lives.
    if (m_sprite->spriteObject) m_sprite->spriteObject->SetUVOffset(&m_sprite->uvOffset);
}

// The pair reaches the script through writeScriptPair, not as a return value; without a sprite it
// is 0, 0.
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

// Only asks for the end of the capture; update() carries it out on the texture.
void SQSpriteCommon::switchCaptureOff()
{
    // Must read the flag before the next line clears it. A second switch-off finds 0 and makes no
    // new request.
    if (captureEnabled) clearPending = 1;
    captureEnabled = 0;
}

// One script call with two meanings: a movie sprite plays its movie, a surface sprite starts
// capturing and ignores loops. stop, pause and onResume split the same way, with the movie tested
// first.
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

// For a surface, stop and pause leave the same state, so this restarts capture after either of
// them.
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
        // switchCaptureOn has set 1; the caller's own value replaces it, so setCapture(2) leaves
        // 2, and 2 is what the saved state gets. The code here only tests the flag for zero or
        // not.
        captureEnabled = on;
    } else {
        switchCaptureOff();
    }
}

// Only a movie counts: a surface sprite answers 0 even while it captures.
int SQSpriteCommon::isPlaying()
{
    Vurne::IMovie* movie = m_sprite ? m_sprite->getMovie() : nullptr;
    return movie ? movie->IsPlaying() : 0;
}

// A surface with capture off counts as paused, so it answers 1 after stop as well as after pause.
int SQSpriteCommon::isPaused()
{
    if (!m_sprite) return 0;
    if (Vurne::IMovie* movie = m_sprite->getMovie()) return movie->IsPaused();
    return isSurfaceSprite() && !captureEnabled ? 1 : 0;
}

void SQSpriteCommon::setLoop(int count)
{
    // Only a count of 1 is changed, to -1; 0 or 3 reaches the movie as given.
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

// With a total of 5000 and a current time of 1200 the answer is 3800. The difference is not
// clamped, and it is 0 without a movie.
int SQSpriteCommon::getRemainTime()
{
    Vurne::IMovie* movie = m_sprite ? m_sprite->getMovie() : nullptr;
    return movie ? movie->GetTotalTime() - movie->GetTime() : 0;
}

void SQSpriteCommon::addSoundGroup(const char* groupName, int priority, float duckFactor)
{
    if (m_sprite) m_sprite->addSoundGroup(groupName, priority, duckFactor);
}

// Does nothing when the sprite has no volume control. The times are stored as unsigned, so they
// should be zero or more.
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
    // Entries 2 and 3 of the rectangle are sent as the size; the position in entries 0 and 1 is
    // dropped. Without a sprite the zeros above are sent.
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

// The pointer leads into the sprite's own string, so it lasts only until that name changes or the
// sprite goes.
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
        // Reset before the texture is asked for, so a request is used up even if there is no
        // texture. This comes ahead of the sprite's own update, which therefore runs with the
        // capture already ended.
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
    // getErase() being nonzero means hidden: the sprite's own preparation is skipped and only the
    // two upkeep steps below remain.
    if (!getErase()) return m_sprite->prepareRender();
    if (m_sprite->isClickable()) m_sprite->buildInstances();
    if (Vurne::IMovie* movie = m_sprite->getMovie()) movie->UpdateTexture(nullptr);
    return 0;
}

int SQSpriteCommon::render()
{
    if (!m_sprite) return 0;
    // The texture of a scene surface is filled from elsewhere, so the sprite object is committed
    // on each drawn frame while capture is on. This stands before the erase test and so also
    // happens for an erased sprite, unlike capture().
    if (sceneSurface && captureEnabled && m_sprite->getTexture() && m_sprite->spriteObject)
        m_sprite->spriteObject->Commit();
    return getErase() ? 0 : m_sprite->render();
}

// An erased sprite reports itself as attached to no camera.
bool SQSpriteCommon::isAttachedTo(Vurne::ICamera* camera)
{
    return m_sprite && !getErase() && m_sprite->isAttachedTo(camera);
}

// -1 stands for no sprite.
float SQSpriteCommon::getDepth(Vurne::ICamera* camera)
{
    return m_sprite ? m_sprite->getDepth(camera) : -1.0f;
}

// Copies what the screen target holds at this object's place in the draw
// order: the surface shows what lies beneath the sprite in the same frame.
int SQSpriteCommon::capture()
{
    // Scene surfaces leave here too: only a screen surface copies, and only while shown and
    // capturing.
    if (getErase() || !screenSurface || !captureEnabled || !m_sprite) return 0;
    Vurne::ITexture* texture = m_sprite->getTexture();
    CApp* app = CApp::instance;
    if (!texture || !app || !app->renderDevice) return 0;
    // The null source stands for the screen target. The commit has to follow the copy, since it
    // passes on the new contents.
    app->renderDevice->CopyRenderTarget(nullptr, texture, 0);
    if (m_sprite->spriteObject) m_sprite->spriteObject->Commit();
    return 0;
}

// Writes the part of the saved state that follows the base block. The first failed field stops the
// later ones, and deserializePictureBlock must read the same fields in the same order.
int SQSpriteCommon::serializePictureBlock(CFile& file)
{
    const uint32_t start = SStateRecord::begin(file);
    SStateRecord::putCheckWord(file);
    bool ok = sprite() && sprite()->serialize(file) == 1;
    if (ok) {
        SStateRecord::putCheckWord(file);
        ok = writeU32(file, static_cast<uint32_t>(captureEnabled)) == 1;
    }
    if (ok) ok = writePixels(file);
    // Reached after a failure too, so a record that was begun is also ended; the return value
    // alone tells the caller that it is incomplete.
    SStateRecord::end(file, start);
    return ok ? 1 : 0;
}

bool SQSpriteCommon::writePixels(CFile& file)
{
    Vurne::ITexture* texture = sprite()->getTexture();
    SStateRecord::putCheckWord(file);
    // Lock comes last in the chain, so it is taken only when all other tests pass and this branch
    // never holds a lock. A failed lock is no error: a count of 0 is written and the record stays
    // readable.
    if (!keepsPicture() || captureEnabled || !texture || texture->Lock(kLockAll, 0) < 0)
        return writeU32(file, 0) == 1;
    // A texture 720 rows high with a pitch of 5120 bytes gives 3686400 bytes. The pitch is used
    // and not the width, because the whole locked block is written, row padding included.
    const uint32_t count =
        static_cast<uint32_t>(texture->GetSize()[1]) * static_cast<uint32_t>(texture->GetPitch());
    bool ok = writeU32(file, count) == 1;
    if (ok) ok = file.write(texture->GetData(), count) == count;
    // Done after a failed write as well, since the texture was locked above.
    texture->Unlock();
    return ok;
}

// Reads back what serializePictureBlock wrote. Each step runs only if the previous ones succeeded,
// so a wrong check word stops the reading there, while fields already restored keep their new
// values.
int SQSpriteCommon::deserializePictureBlock(CFile& file)
{
    const uint32_t endPosition = SStateRecord::open(file);
    if (endPosition == 0) return 0;
    bool ok = SStateRecord::expectCheckWord(file) && sprite() && sprite()->deserialize(file) == 1;
    uint32_t word = 0;
    if (ok) ok = SStateRecord::expectCheckWord(file) && readU32(file, word);
    // Has to be set before readPixels, which looks at the flag to decide whether the picture is
    // wanted.
    if (ok) captureEnabled = static_cast<int>(word);
    // word is used again, now for the pixel byte count.
    if (ok) ok = SStateRecord::expectCheckWord(file) && readU32(file, word);
    if (ok) ok = readPixels(file, word, endPosition);
    // Runs on success and failure alike once the record is open, and is told which of the two it
    // was.
    return SStateRecord::close(file, endPosition, !ok);
}

// Pixels that do not fit the texture the sprite has now are skipped (the
// record's close moves past them). A count that runs past the record's end
// is damage: nothing is read into the texture.
bool SQSpriteCommon::readPixels(CFile& file, uint32_t byteCount, uint32_t endPosition)
{
    const uint32_t position = file.getPosition();
    // The order matters: with unsigned numbers the subtraction would wrap if the position were
    // past the end. With the end at 5000 and the position at 1000, a count of 4000 passes and 4096
    // is refused.
    if (endPosition < position || byteCount > endPosition - position) return false;
    Vurne::ITexture* texture = sprite()->getTexture();
    // Having no use for the pixels is not an error, so this returns true with the file still in
    // front of them. As in writePixels, Lock is last, so this return leaves nothing locked.
    if (byteCount == 0 || !keepsPicture() || captureEnabled || !texture || texture->Lock(kLockAll, 0) < 0)
        return true;
    // Worked out in 64 bits so that a large product cannot wrap round to a matching count: 65537 x
    // 65536 is 4295032832, but only 65536 when cut to 32 bits.
    const uint64_t expected =
        static_cast<uint64_t>(texture->GetSize()[1]) * static_cast<uint64_t>(texture->GetPitch());
    bool ok = true;
    if (expected == byteCount) {
        // Through a buffer: a cut file leaves the picture as it was.
        std::vector<uint8_t> picture(byteCount);
        ok = file.read(picture.data(), byteCount) == byteCount;
        if (ok) std::memcpy(texture->GetData(), picture.data(), byteCount);
    }
    // Also reached when the sizes differ or the read fell short. The lock is given back before the
    // sprite object is told to commit.
    texture->Unlock();
    if (ok && sprite()->spriteObject) sprite()->spriteObject->Commit();
    return ok;
}

// The tables are templates because each script class needs rows of its own SScriptMethod type,
// though the members come from shared base classes. A script class joins the groups it wants.
template <class T>
std::span<const SScriptMethod<T>> SQSpriteCommon::SSharedRows<T>::priorityAndErase()
{
    // Static, so the span returned stays valid after the call; there is one array for each T,
    // built on first use.
    static const SScriptMethod<T> rows[] = {
        {"setPriority", &SQRenderingObject::setPriority},
        {"getPriority", &SQRenderingObject::getPriority},
        {"setErase", &SQRenderingObject::setErase},
        {"getErase", &SQRenderingObject::getErase},
    };
    return rows;
}

template <class T>
std::span<const SScriptMethod<T>> SQSpriteCommon::SSharedRows<T>::linkAndMotions()
{
    using C = SQSpriteCommon;
    static const SScriptMethod<T> rows[] = {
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
    };
    return rows;
}

template <class T>
std::span<const SScriptMethod<T>> SQSpriteCommon::SSharedRows<T>::attachments()
{
    using C = SQSpriteCommon;
    static const SScriptMethod<T> rows[] = {
        {"setDisplacementMap", &C::setDisplacementMap},
        {"setDither", &C::setDither},
        {"setCamera", &C::setCamera},
    };
    return rows;
}

template <class T>
std::span<const SScriptMethod<T>> SQSpriteCommon::SSharedRows<T>::blendAndPivot()
{
    using C = SQSpriteCommon;
    static const SScriptMethod<T> rows[] = {
        {"setBlendMode", &C::setBlendMode},
        {"setCenter", &C::setCenter},
        {"setPivot", &C::setPivot},
    };
    return rows;
}

template <class T>
std::span<const SScriptMethod<T>> SQSpriteCommon::SSharedRows<T>::motionGetters()
{
    using C = SQSpriteCommon;
    // The script name "getScale" leads to the member getScaleOfSprite; the other rows use the
    // member's own name.
    static const SScriptMethod<T> rows[] = {
        {"getFade", &C::getFade},
        {"getMove", &C::getMove},
        {"getVertexMove", &C::getVertexMove},
        {"getScale", &C::getScaleOfSprite},
        {"getRotate", &C::getRotate},
        {"getScroll", &C::getScroll},
    };
    return rows;
}

template <class T>
std::span<const SScriptMethod<T>> SQSpriteCommon::SSharedRows<T>::pathsAndAfterimages()
{
    using C = SQSpriteCommon;
    static const SScriptMethod<T> rows[] = {
        {"resetBezier", &C::resetBezier}, {"setBezier", &C::setBezier},     {"beginBezier", &C::beginBezier},
        {"resetSpline", &C::resetSpline}, {"setSpline", &C::setSpline},     {"beginSpline", &C::beginSpline},
        {"setBlur", &C::setBlur},         {"setBlurMode", &C::setBlurMode},
    };
    return rows;
}

template <class T>
std::span<const SScriptMethod<T>> SQSpriteCommon::SSharedRows<T>::colourSetters()
{
    using C = SQSpriteCommon;
    static const SScriptMethod<T> rows[] = {
        {"setColor", &C::setColor},
        {"setColorBalance", &C::setColorBalance},
        {"setColorHue", &C::setColorHue},
        {"setColorSaturation", &C::setColorSaturation},
        {"setColorBrightness", &C::setColorBrightness},
        {"setColorGlow", &C::setColorGlow},
    };
    return rows;
}

template <class T>
std::span<const SScriptMethod<T>> SQSpriteCommon::SSharedRows<T>::colourAdjustmentGetters()
{
    using C = SQSpriteCommon;
    // Covers hue, saturation, brightness and glow; setColor and setColorBalance have no getter in
    // this group.
    static const SScriptMethod<T> rows[] = {
        {"getColorHue", &C::getColorHue},
        {"getColorSaturation", &C::getColorSaturation},
        {"getColorBrightness", &C::getColorBrightness},
        {"getColorGlow", &C::getColorGlow},
    };
    return rows;
}

template <class T>
std::span<const SScriptMethod<T>> SQSpriteCommon::SSharedRows<T>::motionModes()
{
    using C = SQSpriteCommon;
    static const SScriptMethod<T> rows[] = {
        {"setTimeScale", &C::setTimeScale},
        {"setActionCompatibleMode", &C::setActionCompatibleMode},
    };
    return rows;
}

template <class T>
std::span<const SScriptMethod<T>> SQSpriteCommon::SSharedRows<T>::colourEffectSetters()
{
    using C = SQSpriteCommon;
    static const SScriptMethod<T> rows[] = {
        {"setNegaposiPower", &C::setNegaposiPower}, {"setMonochromePower", &C::setMonochromePower},
        {"setSepiaPower", &C::setSepiaPower},       {"setShadingParameter", &C::setShadingParameter},
        {"setShadingPower", &C::setShadingPower},
    };
    return rows;
}

template <class T>
std::span<const SScriptMethod<T>> SQSpriteCommon::SSharedRows<T>::colourEffectGetters()
{
    using C = SQSpriteCommon;
    static const SScriptMethod<T> rows[] = {
        {"getNegaposiPower", &C::getNegaposiPower}, {"getMonochromePower", &C::getMonochromePower},
        {"getMonochromeCb", &C::getMonochromeCb},   {"getMonochromeCr", &C::getMonochromeCr},
        {"getSepiaPower", &C::getSepiaPower},       {"getShadingPower", &C::getShadingPower},
        {"getShadingLevel", &C::getShadingLevel},   {"getShadingDensity", &C::getShadingDensity},
    };
    return rows;
}

template <class T>
std::span<const SScriptMethod<T>> SQSpriteCommon::SSharedRows<T>::colourLevel()
{
    using C = SQSpriteCommon;
    static const SScriptMethod<T> rows[] = {
        {"setColorLevel", &C::setColorLevel},
        {"getColorLevelMin", &C::getColorLevelMin},
        {"getColorLevelMax", &C::getColorLevelMax},
        {"getColorLevelPower", &C::getColorLevelPower},
    };
    return rows;
}

template <class T>
std::span<const SScriptMethod<T>> SQSpriteCommon::SSharedRows<T>::motionStates()
{
    using C = SQSpriteCommon;
    // Vertex moves and scrolling have no row here, although linkAndMotions can start them.
    static const SScriptMethod<T> rows[] = {
        {"isFading", &C::isFading},
        {"isMoving", &C::isMoving},
        {"isScaling", &C::isScaling},
        {"isRotating", &C::isRotating},
        {"isTransitioning", &C::isTransitioning},
        {"isShaking", &C::isShaking},
    };
    return rows;
}

template <class T>
std::span<const SScriptMethod<T>> SQSpriteCommon::SSharedRows<T>::warpEffects()
{
    using C = SQSpriteCommon;
    // Ripple and raster have a phase that can be both read and set by script; the lens has no
    // phase rows.
    static const SScriptMethod<T> rows[] = {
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
        {"splitFace", &C::splitFace},
        {"clearSplitAction", &C::clearSplitAction},
        {"pushSplitAction", &C::pushSplitAction},
        {"beginSplitAction", &C::beginSplitAction},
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
    };
    return rows;
}

template <class T>
std::span<const SScriptMethod<T>> SQSpriteCommon::SSharedRows<T>::motionTimerGetters()
{
    using C = SQSpriteCommon;
    // Keep in step with motionTimerSetters, which lists the same timers in the same order. The
    // spline timer belongs to this group, while the Bezier timer is in effectTimerGetters, so a
    // class that wants both must take both groups.
    static const SScriptMethod<T> rows[] = {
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
    };
    return rows;
}

template <class T>
std::span<const SScriptMethod<T>> SQSpriteCommon::SSharedRows<T>::effectTimerGetters()
{
    using C = SQSpriteCommon;
    // Mirrored row by row in effectTimerSetters; a timer added to one table needs its partner in
    // the other.
    static const SScriptMethod<T> rows[] = {
        {"getBezierTimer", &C::getBezierTimer},
        {"getColorLevelTimer", &C::getColorLevelTimer},
        {"getRippleTimer", &C::getRippleTimer},
        {"getRasterTimer", &C::getRasterTimer},
        {"getLensTimer", &C::getLensTimer},
        {"getSplitActionTimer", &C::getSplitActionTimer},
        {"getPageDirectionTimer", &C::getPageDirectionTimer},
        {"getPageRadiusTimer", &C::getPageRadiusTimer},
        {"getPageBackColorTimer", &C::getPageBackColorTimer},
        {"getPageBackAlphaTimer", &C::getPageBackAlphaTimer},
        {"getPageActionTimer", &C::getPageActionTimer},
    };
    return rows;
}

template <class T>
std::span<const SScriptMethod<T>> SQSpriteCommon::SSharedRows<T>::motionTimerSetters()
{
    using C = SQSpriteCommon;
    static const SScriptMethod<T> rows[] = {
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
    };
    return rows;
}

template <class T>
std::span<const SScriptMethod<T>> SQSpriteCommon::SSharedRows<T>::effectTimerSetters()
{
    using C = SQSpriteCommon;
    static const SScriptMethod<T> rows[] = {
        {"setBezierTimer", &C::setBezierTimer},
        {"setColorLevelTimer", &C::setColorLevelTimer},
        {"setRippleTimer", &C::setRippleTimer},
        {"setRasterTimer", &C::setRasterTimer},
        {"setLensTimer", &C::setLensTimer},
        {"setSplitActionTimer", &C::setSplitActionTimer},
        {"setPageDirectionTimer", &C::setPageDirectionTimer},
        {"setPageRadiusTimer", &C::setPageRadiusTimer},
        {"setPageBackColorTimer", &C::setPageBackColorTimer},
        {"setPageBackAlphaTimer", &C::setPageBackAlphaTimer},
        {"setPageActionTimer", &C::setPageActionTimer},
    };
    return rows;
}

// The table functions are defined in this source file, so other files can link to them only for
// the classes instantiated here. A further script class that wants shared rows needs its own line.
template struct SQSpriteCommon::SSharedRows<SQSprite>;
template struct SQSpriteCommon::SSharedRows<SQSpriteMask>;
template struct SQSpriteCommon::SSharedRows<SQSpriteRenderTarget>;

}  // namespace Vaskel::Squirrel
