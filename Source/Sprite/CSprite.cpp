// CSprite as an object: construction, draw objects, attachments, movies,
// image saving, the saved state and destruction.
#include "Sprite/CSprite.h"

#include <cmath>

#include "App/CApp.h"
#include "App/CFile.h"
#include "App/CTask.h"
#include "App/SStateRecord.h"
#include "App/StateValues.h"
#include "Sound/CSoundGroupManager.h"
#include "Sprite/CSpriteDisplacementMap.h"
#include "Sprite/CSpriteMask.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Sprite/CTextureWacher.h"
#include "Tween/CEffectRandomShake.h"
#include "Tween/CEffectShake.h"
#include "Vurne/ICamera.h"
#include "Vurne/IMaskObject.h"
#include "Vurne/IMovie.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ISpriteObject.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

// The longest texture name a watcher is registered under.
constexpr int kNameBufferSize = 512;
// Sound type of movie sprites.
constexpr int kMovieSoundType = 4;
// Half a degree in radians: tan of half the field of view.
constexpr float kHalfDegreeInRadians = 0.008726646f;

// This and the two accessors below give null while there is no application, so callers test the
// result before each use.
Vurne::IRenderDevice* renderDevice()
{
    CApp* app = CApp::instance;
    return app ? app->renderDevice : nullptr;
}

CTextureWacher* surfaceRegistry()
{
    CApp* app = CApp::instance;
    return app ? app->textureWacher : nullptr;
}

CSoundGroupManager* soundGroups()
{
    CApp* app = CApp::instance;
    return app ? app->soundGroupManager : nullptr;
}

// Clamps to 0..1 and drops the fraction: 0.5 gives 127.5 and so 127, and 2.0 gives 255.
uint8_t toColourByte(float value)
{
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;  // NaN gives 0
    return static_cast<uint8_t>(clamped * 255.0f);
}

// For the types whose method is the lower-case release(); SafeRelease serves the Vurne ones. The
// pointer is taken by reference and set to null, so a second call does nothing.
template <class T>
void releaseObject(T*& object)
{
    if (object) object->release();
    object = nullptr;
}

}  // namespace

// Watches the surface name of a texture the sprite uses: the colour
// texture (the sprite learns that its surface went away) or the transition
// mask (the sprite drops the mask).
class CSprite::CSurfaceWatcher : public CTextureWacher::ICallback {
public:
    enum class Kind { ColorTexture, TransitionMask };
    CSurfaceWatcher(CSprite* owner, Kind kind) : m_owner(owner), m_kind(kind) {}

    // The mask case ends in removeTransitionCallback, which gives up the sprite's reference to
    // this very watcher. Nothing here may touch a member after that call.
    void onSurfaceDeleted() override
    {
        if (m_kind == Kind::ColorTexture)
            m_owner->textureDeleted = 1;
        else
            m_owner->loadTransitionMask({}, 0);
    }

private:
    CSprite* m_owner;  // not counted: the owner outlives its watchers' registration
    Kind m_kind;
};

CSprite::CSprite()
{
    initialize();
}

CSprite::CSprite(Vurne::ITexture* shownTexture, const int rect[4])
{
    initialize();
    setTexture(shownTexture);
    for (int i = 0; i < 4; ++i) sourceRect[i] = rect[i];
}

CSprite::CSprite(const Vurne::Vector2D& at, const int rect[4])
{
    initialize();
    for (int i = 0; i < 4; ++i) sourceRect[i] = rect[i];
    position.start(Vurne::Vector3D(at.x, at.y, 0.0f), Vurne::Vector3D(at.x, at.y, 0.0f), 0u, 0);
}

CSprite::CSprite(Vurne::IMovie* source, const Vurne::Vector2D& at)
{
    initialize();
    movie = source;
    if (movie) {
        // The reference that comes with the new texture becomes the sprite's own, so it needs no
        // AddRef; the movie belongs to the caller and gets one below.
        if (Vurne::IRenderDevice* device = renderDevice())
            texture = device->CreateDynamicTexture(movie->GetWidth(), movie->GetHeight());
        if (texture) {
            // The rectangle covers the texture as the device made it. If none was made, it stays 0
            // x 0.
            const int32_t* size = texture->GetSize();
            sourceRect[2] = size[0];
            sourceRect[3] = size[1];
        }
        movie->AddRef();
        movie->UpdateTexture(texture);
    }
    position.start(Vurne::Vector3D(at.x, at.y, 0.0f), Vurne::Vector3D(at.x, at.y, 0.0f), 0u, 0);
    // Without a manager the sprite has no volume control, and the sound methods below skip their
    // volume work.
    if (CSoundGroupManager* manager = soundGroups()) {
        volumeControl = manager->addVolumeControl();
        volumeControl->typeVolume = &manager->getTypeVolume(kMovieSoundType);
    }
}

// Puts these tweens at their resting values: equal ends and a zero duration leave nothing to
// animate. Each constructor calls it before setting anything of its own.
void CSprite::initialize()
{
    const Vurne::Vector3D white(1.0f, 1.0f, 1.0f);
    fade.start(1.0f, 1.0f, 0u, 0);
    scale.start(Vurne::Vector2D(1.0f, 1.0f), Vurne::Vector2D(1.0f, 1.0f), 0u, 0);
    for (CTweenValue3D& colour : cornerColorTweens) colour.start(white, white, 0u, 0);
    colorBalance.start(white, white, 0u, 0);
    volume.start(1.0f, 1.0f, 0u, 0);
    pageMove.start(1.0f, 1.0f, 0u, 0);
    pageRadius.start(0.3f, 0.3f, 0u, 0);
    pageBackColor.start(white, white, 0u, 0);
    pageBackAlpha.start(1.0f, 1.0f, 0u, 0);
    const Vurne::Vector3D level(0.0f, 1.0f, 1.0f);
    colorLevel.start(level, level, 0u, 0);
}

CSprite::~CSprite()
{
    // The watchers leave the registry before any texture is released, so a surface that ends
    // during the releases below cannot call back into a half-destroyed sprite.
    if (CTextureWacher* registry = surfaceRegistry()) {
        registry->removeCallback(colorTextureCallback);
        registry->removeCallback(transitionCallback);
    }
    Vurne::SafeRelease(colorObject);
    Vurne::SafeRelease(spriteObject);
    Vurne::SafeRelease(texture);
    releaseObject(mask);
    Vurne::SafeRelease(movie);
    Vurne::SafeRelease(camera);
    releaseObject(displacementMap);
    releaseObject(shakeEffect);
    Vurne::SafeRelease(transitionMask);
    releaseObject(colorTextureCallback);
    releaseObject(transitionCallback);
    // The manager hands out the control and must take it back, since its frame update works on the
    // controls. Only when the manager is already gone does the sprite delete the control itself.
    if (volumeControl) {
        if (CSoundGroupManager* manager = soundGroups())
            manager->removeVolumeControl(volumeControl);
        else
            delete volumeControl;
        volumeControl = nullptr;
    }
}

void CSprite::setTexture(Vurne::ITexture* newTexture)
{
    if (newTexture == texture) return;
    // The new reference is taken and the member switched before the old one is given back, so the
    // sprite never points at a texture it no longer holds.
    if (newTexture) newTexture->AddRef();
    Vurne::ITexture* previous = texture;
    texture = newTexture;
    if (previous) previous->Release();
}

// create() and createColor() both drop the two objects before making one, so after either call at
// most one is set and the order of the tests does not matter.
Vurne::IDrawObject* CSprite::drawObject() const
{
    if (spriteObject) return spriteObject;
    return colorObject;
}

void CSprite::removeColorTextureCallback()
{
    if (!colorTextureCallback) return;
    // Unregister first, then release: the registry must not be left with a watcher the sprite has
    // given up.
    if (CTextureWacher* registry = surfaceRegistry()) registry->removeCallback(colorTextureCallback);
    releaseObject(colorTextureCallback);
}

void CSprite::removeTransitionCallback()
{
    if (!transitionCallback) return;
    if (CTextureWacher* registry = surfaceRegistry()) registry->removeCallback(transitionCallback);
    releaseObject(transitionCallback);
}

// The colour watcher goes along with the draw objects because create() registers a new one for the
// texture of that moment.
void CSprite::releaseDrawObjects()
{
    removeColorTextureCallback();
    Vurne::SafeRelease(spriteObject);
    Vurne::SafeRelease(colorObject);
}

// The old draw objects are gone even when this fails, so after -1 the sprite has none and
// isCreated() is false.
int CSprite::create()
{
    releaseDrawObjects();
    Vurne::IRenderDevice* device = renderDevice();
    if (!device) return -1;
    spriteObject = device->CreateSpriteObject(texture, 1, 1, 1);
    if (!spriteObject) return -1;
    dirty = 1;
    // The qualified call runs this class's update() even in a subclass with its own, while
    // buildInstances() below stays virtual. Raising dirty first marks the quad as changed for the
    // new object.
    CSprite::update();
    buildInstances();
    // A new draw object knows nothing of the mode stored in the sprite, so it is sent again.
    spriteObject->SetBlendMode(blendMode);
    watchTextureSurface();
    return 0;
}

// Asks the texture for its name and tries to register a watcher under it. An unnamed texture, or a
// name the registry turns down, leaves the sprite without a watcher. Any earlier watcher must have
// been removed before the call, because the pointer is overwritten here; create() does that
// through releaseDrawObjects().
void CSprite::watchTextureSurface()
{
    if (!texture) return;
    // Filled with zeros so that the test for an empty name also holds when GetName writes nothing.
    char name[kNameBufferSize] = {};
    texture->GetName(name, kNameBufferSize);
    if (name[0] == '\0') return;
    colorTextureCallback = new CSurfaceWatcher(this, CSurfaceWatcher::Kind::ColorTexture);
    CTextureWacher* registry = surfaceRegistry();
    if (registry && registry->addCallback(name, colorTextureCallback))
        surfaceTexture = 1;
    else
        releaseObject(colorTextureCallback);
}

int CSprite::createColor(float r, float g, float b, float a)
{
    releaseDrawObjects();
    Vurne::IRenderDevice* device = renderDevice();
    if (!device) return -1;
    colorObject = device->CreateColorObject(1);
    if (!colorObject) return -1;
    const Vurne::Vector3D rgb(r, g, b);
    // Red sits in the low byte and alpha in the high one: (1, 0.5, 0, 1) packs to 0xFF007FFF.
    const uint32_t packed =
        static_cast<uint32_t>(toColourByte(r)) | (static_cast<uint32_t>(toColourByte(g)) << 8) |
        (static_cast<uint32_t>(toColourByte(b)) << 16) | (static_cast<uint32_t>(toColourByte(a)) << 24);
    for (int i = 0; i < 4; ++i) {
        // The tweens keep the colour as given, without clamping and without alpha; the clamped
        // bytes and the alpha go into the packed corners alone.
        cornerColorTweens[i].start(rgb, rgb, 0u, 0);
        cornerColors[i] = packed;
    }
    cornerColorDirty = 1;
    dirty = 1;
    CSprite::update();
    buildInstances();
    colorObject->SetBlendMode(blendMode);
    return 0;
}

// The size of the source rectangle, not of the whole texture, and without the scale tween.
Vurne::Vector2D CSprite::getSize()
{
    return {static_cast<float>(sourceRect[2]), static_cast<float>(sourceRect[3])};
}

void CSprite::getRect(int rect[4])
{
    for (int i = 0; i < 4; ++i) rect[i] = sourceRect[i];
}

// Shading exists on the sprite object only: a flat-colour sprite ignores this call, and the
// getters below answer 0 for it.
void CSprite::setShadingParameter(int level, float density)
{
    if (!spriteObject) return;
    spriteObject->SetShadingParameter(level, density);
    spriteObject->Commit();
}

int CSprite::getShadingLevel()
{
    return spriteObject ? spriteObject->GetShadingLevel() : 0;
}

float CSprite::getShadingDensity()
{
    return spriteObject ? spriteObject->GetShadingDensity() : 0.0f;
}

// Needs a draw object: before create() or createColor() the old mask is dropped and the new one is
// not kept. The old mask is released first and may be the same object, so the caller must hold its
// own reference to newMask during the call.
void CSprite::setMask(CSpriteMask* newMask)
{
    releaseObject(mask);
    Vurne::IDrawObject* object = drawObject();
    if (!object) return;
    if (!newMask) {
        object->SetMask(nullptr);
        return;
    }
    newMask->addRef();
    mask = newMask;
    object->SetMask(newMask->getMaskObject());
}

void CSprite::setCamera(Vurne::ICamera* newCamera, float distance, float fovDegrees)
{
    // Taking the new reference first lets the same camera be passed again without its count
    // reaching zero in between.
    if (newCamera) newCamera->AddRef();
    Vurne::SafeRelease(camera);
    camera = newCamera;
    if (Vurne::IDrawObject* object = drawObject()) object->SetCamera(camera);
    // Reset before the early returns, so a null or orthographic camera, or a distance that is
    // zero, negative or NaN, leaves the scale at 1.
    cameraScale = Vurne::Vector3D(1.0f, 1.0f, 1.0f);
    cameraDistance = distance;
    if (!camera || !(distance > 0.0f) || camera->IsOrthographic()) return;
    const float fov = fovDegrees > 0.0f ? fovDegrees : camera->GetFov();
    float height = 0.0f;
    // A pixel is measured against the texture drawn into, and against the screen when there is
    // none.
    IRenderTarget* target = getRenderTarget();
    Vurne::ITexture* targetTexture = target ? target->getTexture() : nullptr;
    if (targetTexture)
        height = static_cast<float>(targetTexture->GetSize()[1]);
    else if (CApp* app = CApp::instance)
        height = static_cast<float>(app->screenHeight);
    if (!(height > 0.0f)) return;
    // The height the camera sees at this distance, divided by the target's height in pixels: the
    // size of one pixel there. With a field of view of 90 degrees the tangent is 1, so distance
    // 300 and height 600 give a scale of 1, and distance 600 gives 2.
    const float s = std::tan(fov * kHalfDegreeInRadians) * distance * 2.0f / height;
    cameraScale = Vurne::Vector3D(s, s, s);
}

// Works like setMask, but only the sprite object takes a map: on a flat-colour sprite the call
// just drops the old one.
void CSprite::setDisplacementMap(CSpriteDisplacementMap* map)
{
    releaseObject(displacementMap);
    if (!spriteObject) return;
    if (!map) {
        spriteObject->SetDisplacementMap(nullptr);
        return;
    }
    map->addRef();
    displacementMap = map;
    spriteObject->SetDisplacementMap(map->getEffectObject());
}

void CSprite::setDither(int enable, int x, int y, const std::string& textureName)
{
    Vurne::IRenderDevice* device = renderDevice();
    Vurne::ITexture* pattern = nullptr;
    if (enable && device) {
        if (!textureName.empty()) pattern = device->LoadTexture(textureName.c_str(), 0, nullptr);
        // The device's own pattern stands in when no name was given or the named file did not
        // load. With enable 0 or no device the pattern stays null, and null is what gets sent.
        if (!pattern) pattern = device->GetDitherTexture();
    }
    if (Vurne::IDrawObject* object = colorObject ? colorObject : spriteObject)
        object->SetDither(pattern, Vurne::Vector2D(static_cast<float>(x), static_cast<float>(y)));
    // Gives back the reference from either source; the sprite keeps no pointer to the pattern.
    Vurne::SafeRelease(pattern);
}

void CSprite::loadTransitionMask(const std::string& name, int)
{
    // A failed load stores an empty name, so asking for the same file again tries once more, while
    // a mask already shown is not reloaded. An empty name removes the mask.
    if (name == transitionMaskName) return;
    // The watcher goes before the texture it watches, so releasing the mask cannot call back into
    // this method.
    removeTransitionCallback();
    Vurne::SafeRelease(transitionMask);
    if (!name.empty())
        if (Vurne::IRenderDevice* device = renderDevice())
            transitionMask = device->LoadTexture(name.c_str(), 0, nullptr);
    transitionDirty = 1;
    transitionMaskName = transitionMask ? name : std::string();
    if (Vurne::IDrawObject* object = drawObject()) {
        if (object->SetTransitionTexture(transitionMask) < 0) return;
    }
    if (!transitionMask) return;
    transitionCallback = new CSurfaceWatcher(this, CSurfaceWatcher::Kind::TransitionMask);
    CTextureWacher* registry = surfaceRegistry();
    // Only a mask whose name the registry accepts keeps its watcher; for other masks it is dropped
    // at once.
    if (!registry || !registry->addCallback(transitionMaskName, transitionCallback))
        releaseObject(transitionCallback);
}

// Movies.

void CSprite::markVolumeControlPlaying(int playing)
{
    if (!volumeControl) return;
    if (volumeControl->playing != playing) volumeControl->changed = 1;
    volumeControl->playing = playing;
    // The level jumps to its new target instead of fading.
    volumeControl->changed = 1;
    volumeControl->first = 1;
}

// play, stop, pause and onResume mark the control as soon as they are asked, whatever the movie
// answers. updateMovieVolume() later replaces the mark with one taken from the movie's real state.
int CSprite::play(int loopCount)
{
    if (!movie) return -1;
    markVolumeControlPlaying(1);
    return movie->Play(loopCount == 1 ? -1 : loopCount);
}

int CSprite::stop()
{
    if (!movie) return -1;
    markVolumeControlPlaying(0);
    return movie->Stop();
}

int CSprite::pause()
{
    if (!movie) return -1;
    markVolumeControlPlaying(0);
    return movie->Pause();
}

int CSprite::onResume()
{
    if (!movie) return -1;
    markVolumeControlPlaying(1);
    return movie->Resume();
}

int CSprite::addSoundGroup(const std::string& group, int priority, float duckFactor)
{
    // A sprite without a control has no sound to duck, which counts as success; -1 is kept for an
    // unknown group or an absent manager.
    if (!volumeControl) return 0;
    CSoundGroupManager* manager = soundGroups();
    SSoundGroup* found = manager ? manager->findGroup(group) : nullptr;
    if (!found) return -1;
    volumeControl->addGroup(duckFactor, priority, found);
    return 0;
}

// Sends the product of the ducking level, the sprite's own volume, the group product and the type
// volume: 0.5 x 0.5 x 0.8 x 1.0 gives 0.2.
void CSprite::updateMovieVolume()
{
    if (!volumeControl || !movie) return;
    const float own = volume.m_scaledValue;
    // Written as a negated comparison so that NaN counts as muted too.
    const bool muted = !(own > 0.0f);
    const float typeVolume =
        volumeControl->typeVolume ? volumeControl->typeVolume->volume->m_scaledValue : 1.0f;
    const float gain = volumeControl->groupProduct * typeVolume;
    // The ducking level is left out on purpose of this test: a movie ducked down to 0 still counts
    // as audible, and only its own, group or type volume, or its play state, makes it silent.
    const int audible = !muted && movie->IsPlaying() && !movie->IsPaused() && gain > 0.0f ? 1 : 0;
    if (audible != volumeControl->playing) volumeControl->changed = 1;
    volumeControl->playing = audible;
    movie->SetVolume(volumeControl->level.m_scaledValue * (muted ? 0.0f : own) * gain);
    // The request is met once the volume is sent. isChanging() can still answer 1 while the type
    // volume moves.
    volumeControl->changed = 0;
}

// Saving.

int CSprite::saveImage(const std::string& path, int width, int height, int format)
{
    Vurne::IRenderDevice* device = renderDevice();
    if (!texture || !device) return -1;
    const int32_t* size = texture->GetSize();
    Vurne::ITexture* image = nullptr;
    if (width == size[0] && height == size[1]) {
        image = texture;
        // The extra reference lets the single Release at the end serve both this path and the
        // scaled copy.
        image->AddRef();
    } else {
        image = device->CreateRenderTexture(width, height, 2, 0, 0, 0);
        if (!image) return -1;
        // The scaling happens in a temporary texture, so the sprite's own stays as it was. A
        // failed copy returns the device's code, not -1.
        const int copied = device->CopyTexture(texture, image, 2);
        if (copied < 0) {
            image->Release();
            return copied;
        }
    }
    const int result = device->SaveTexture(path.c_str(), image, format);
    image->Release();
    return result;
}

// Writes a check word, the shake's kind (0 for none), then for a shake a second check word and its
// data, and last the afterimage history. deserialize() reads the same steps in the same order, so
// the two must change together.
int CSprite::serialize(CFile& file)
{
    const uint32_t start = SStateRecord::begin(file);
    SStateRecord::putCheckWord(file);
    const int kind = shakeEffect ? shakeEffect->m_kind : 0;
    bool ok = writeU32(file, static_cast<uint32_t>(kind)) == 1;
    if (ok && shakeEffect && kind != 0) {
        SStateRecord::putCheckWord(file);
        ok = shakeEffect->save(file) == 1;
    }
    if (ok) ok = blurHistory.serialize(file) == 1;
    // The record is ended after a failed write as well; the return value alone tells of the
    // failure.
    SStateRecord::end(file, start);
    return ok ? 1 : 0;
}

int CSprite::deserialize(CFile& file)
{
    const uint32_t endPosition = SStateRecord::open(file);
    // An end position of 0 means no record was opened, and the sprite stays untouched.
    if (endPosition == 0) return 0;
    uint32_t kind = 0;
    bool ok = SStateRecord::expectCheckWord(file) && readU32(file, kind);
    if (ok) {
        // The current shake is dropped only once the kind has been read, so a bad check word
        // leaves it running. Kind 0 ends with no shake.
        releaseObject(shakeEffect);
        // Another kind names no shake: the record goes on with the history.
        if (kind == CEffectShake::kKindShake) shakeEffect = new CEffectShake();
        if (kind == CEffectShake::kKindRandomShake) shakeEffect = new CEffectRandomShake();
        if (shakeEffect) ok = SStateRecord::expectCheckWord(file) && shakeEffect->load(file) == 1;
    }
    if (ok) {
        ok = blurHistory.deserialize(file) == 1;
        // The restored history may hold another number of pictures than before, so the instance
        // count has to be worked out again.
        instanceCountDirty = 1;
    }
    return SStateRecord::close(file, endPosition, !ok);
}

}  // namespace Vaskel
