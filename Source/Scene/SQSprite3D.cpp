/*
 * Gives a script a textured quad in the 3D scene, showing either an image or a movie. Script
 * setters only start tweens or store values and raise one of two dirty flags; update advances the
 * tweens, prepareRender turns dirty state into a quad colour and a world matrix, and submitToScene
 * adds the camera matrices and queues the draw. That order matters, because submitToScene commits
 * the constants prepareRender wrote. Movie volume takes a separate path, multiplied with the
 * sound-group factors and sent to the movie when one of them moves.
 */
#include "Scene/SQSprite3D.h"

#include "App/CApp.h"
#include "Scene/CScene.h"
#include "Scene/SceneScriptResults.h"
#include "Sound/CSoundGroupManager.h"
#include "Vurne/ICamera.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/ICore.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/IMovie.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ISprite3DObject.h"
#include "Vurne/ITexture.h"
#include "Vurne/Matrix4x4.h"

namespace Vaskel::Squirrel {

namespace {

using Vurne::Matrix4x4;
using Vurne::Vector3D;

constexpr int kEffectTexturedQuad = 44;
constexpr int kMatrixBuffer = 0;
// Four matrices of 64 bytes each. A matrix fills four 16-byte registers, which is why the register
// numbers below go up in steps of four; a fifth matrix would need a larger buffer.
constexpr int kMatrixBufferBytes = 256;
constexpr int kWorldRegister = 0;
constexpr int kViewRegister = 4;
constexpr int kProjectionRegister = 8;
constexpr int kClipToTextureRegister = 12;
constexpr int kEndless = -1;

// Null while there is no application, so callers must test the result before using it.
Vurne::IRenderDevice* device()
{
    const CApp* app = CApp::instance;
    return app ? app->renderDevice : nullptr;
}

CSoundGroupManager* soundGroups()
{
    const CApp* app = CApp::instance;
    return app ? app->soundGroupManager : nullptr;
}

// The low byte of the truncated product: no clamp, so 1.5 gives 126.
uint8_t packUnclamped(float value)
{
    const float scaled = value * 255.0f;
    // Outside the int range (or NaN) there is no low byte to keep: 0.
    if (!(scaled > -2147483648.0f && scaled < 2147483648.0f)) return 0;
    // The cast goes through int32_t because converting a float straight to uint8_t is undefined
    // outside 0..255. Negative values wrap too: -0.5 gives -127.5, truncated to -127, whose low
    // byte is 129.
    return static_cast<uint8_t>(static_cast<int32_t>(scaled) & 0xFF);
}

// The fields stand in the order in which setBlendMode passes them to SetBlendStateSeparate.
struct SBlendRow {
    int enable, colourOp, source, destination;
};
// By blend mode 0..3: none, alpha, additive, subtractive.
constexpr SBlendRow kBlendRows[] = {{0, 0, 1, 0}, {1, 0, 4, 5}, {1, 0, 4, 1}, {1, 2, 4, 1}};

}  // namespace

SQSprite3D::MovieSource SQSprite3D::movieSource = nullptr;

// Puts the tweens at their neutral values and builds the device objects that live as long as the
// sprite. Without a render device, state and constants stay null, and the later methods test for
// that. The picture itself comes only with create or createMovie.
SQSprite3D::SQSprite3D(const std::string& name) : SQRenderingObject(name)
{
    fade.start(1.0f, 1.0f, 0u, 0);
    scale.start({1, 1, 1}, {1, 1, 1}, 0u, 0);
    rotation.start({}, {}, 0u, 0);
    position.start({}, {}, 0u, 0);
    colour.start({1, 1, 1}, {1, 1, 1}, 0u, 0);
    volume.start(1.0f, 1.0f, 0u, 0);
    Vurne::IRenderDevice* renderDevice = device();
    if (!renderDevice) return;
    constants = renderDevice->CreateConstantBufferSet();
    // The buffer must exist before the first writeMatrix call, which drops its matrix when
    // GetBuffer returns null.
    if (constants) constants->CreateBuffer(kMatrixBuffer, kMatrixBufferBytes);
    state = renderDevice->CreateDeviceState();
    if (!state) return;
    const float border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    state->SetProgram(kEffectTexturedQuad, 1);
    state->SetConstantBufferSet(constants);
    state->SetRasterMode(2);
    state->SetDepthState(1, 1, 3);
    state->SetTexture(0, nullptr);
    state->SetSampler(0, 2, 1, border);
    // Has to come after the state is created, since setBlendMode returns without effect when state
    // is null.
    setBlendMode(1);
    // Written once, as it depends on nothing that changes. It halves and shifts x, and flips y:
    // clip point (-1, 1) becomes texture point (0, 0), and (1, -1) becomes (1, 1).
    writeMatrix(kClipToTextureRegister,
                Matrix4x4::Scaling(0.5f, -0.5f, 1.0f) * Matrix4x4::Translation(0.5f, 0.5f, 0.0f));
    state->Finalize();
}

SQSprite3D::~SQSprite3D()
{
    // Runs while state is still alive, because releaseContent also clears the state's texture
    // slot.
    releaseContent();
    if (state) state->Release();
    state = nullptr;
    if (constants) constants->Release();
    constants = nullptr;
}

// Each pointer is nulled after its release, so this may run on an empty sprite or twice in a row.
// The device state and the constant buffers stay, ready for the next picture.
void SQSprite3D::releaseContent()
{
    if (drawable) drawable->Release();
    drawable = nullptr;
    if (movie) movie->Release();
    movie = nullptr;
    if (movieTexture) movieTexture->Release();
    movieTexture = nullptr;
    if (volumeControl) {
        // A control is normally handed back through the manager it was registered with; once the
        // application or its manager is gone, the sprite has to delete it itself.
        if (CSoundGroupManager* manager = soundGroups()) {
            manager->removeVolumeControl(volumeControl);
        } else {
            delete volumeControl;
        }
        volumeControl = nullptr;
    }
    if (state) state->SetTexture(0, nullptr);
}

// Uploads one matrix starting at the given register. Nothing is sent to the device yet:
// submitToScene commits the set. Without a constant buffer the matrix is silently dropped.
void SQSprite3D::writeMatrix(int reg, const Matrix4x4& matrix)
{
    Vurne::IConstantBuffer* buffer = constants ? constants->GetBuffer(kMatrixBuffer) : nullptr;
    if (!buffer) return;
    const Matrix4x4 transposed = matrix.Transpose();
    buffer->Write(reg, 0, transposed.m, sizeof transposed.m);
}

// The caller must have set drawable already, as it is used here without a test. A null textureSize
// gives a quad of size 0 by 0.
void SQSprite3D::finishCreation(float x, float y, float z, const int32_t* textureSize)
{
    // A duration of zero places the sprite at once instead of letting it glide over from its
    // earlier position.
    position.start(position.m_value, {x, y, z}, 0u, 0);
    const int width = textureSize ? textureSize[0] : 0;
    const int height = textureSize ? textureSize[1] : 0;
    sourceRect = {0, 0, width, height};
    // The two triangles share the edge between corners 1 and 2, so four vertices are enough.
    static const uint16_t kTwoTriangles[6] = {0, 1, 2, 2, 1, 3};
    drawable->BeginEdit(0, 1);
    drawable->SetIndices(kTwoTriangles, 6);
    drawable->EndEdit();
    // Both flags are raised because the quad's vertices and the centre offset depend on the new
    // size; the next prepareRender rebuilds them.
    transformDirty = 1;
    colourDirty = 1;
    size = {static_cast<float>(width), static_cast<float>(height)};
}

// Returns 0 on success and -1 on failure. Everything that can fail happens before releaseContent,
// so a failed call keeps the earlier picture.
int SQSprite3D::create(float x, float y, float z, const char* path)
{
    Vurne::IRenderDevice* renderDevice = device();
    if (!renderDevice || !path) return -1;
    Vurne::ITexture* texture = renderDevice->LoadTexture(path, 0, nullptr);
    if (!texture) return -1;
    Vurne::ISprite3DObject* made = renderDevice->CreateSprite3DObject(1, texture);
    if (!made) {
        texture->Release();
        return -1;
    }
    // A second creation replaces the first: its objects and control go back.
    releaseContent();
    drawable = made;
    finishCreation(x, y, z, texture->GetSize());
    // Must follow releaseContent, which empties texture slot 0.
    if (state) state->SetTexture(0, texture);
    texture->Release();  // the drawable and the state hold their own
    return 0;
}

// Returns 0 or -1 like create. On each failure path the objects made so far are released here,
// since no member owns them yet.
int SQSprite3D::createMovie(float x, float y, float z, const char* name, int arg)
{
    Vurne::IRenderDevice* renderDevice = device();
    if (!renderDevice || !name) return -1;
    // The new movie and its objects are made first: a movie that cannot be
    // opened or shown leaves the sprite's earlier picture as it was.
    Vurne::IMovie* opened = nullptr;
    if (movieSource) {
        opened = movieSource();
    } else if (CApp::instance && CApp::instance->core) {
        opened = CApp::instance->core->GetMovieDevice();
    }
    if (!opened) return -1;
    if (opened->Open(name, arg) < 0) {
        opened->Release();
        return -1;
    }
    Vurne::ITexture* texture = renderDevice->CreateDynamicTexture(opened->GetWidth(), opened->GetHeight());
    Vurne::ISprite3DObject* made = texture ? renderDevice->CreateSprite3DObject(1, texture) : nullptr;
    if (!made) {
        if (texture) texture->Release();
        opened->Release();
        return -1;
    }
    // A second creation replaces the first: its objects and control go back.
    releaseContent();
    // From here the members own the references. Unlike create, the sprite keeps its texture
    // reference, because the movie's frames are written into that texture.
    movie = opened;
    movieTexture = texture;
    drawable = made;
    if (state) state->SetTexture(0, movieTexture);
    finishCreation(x, y, z, movieTexture->GetSize());
    if (CSoundGroupManager* manager = soundGroups()) {
        volumeControl = manager->addVolumeControl();
        // The control points at the manager's own entry for the type instead of copying a number,
        // so later changes to the type's volume are seen when the product is next computed.
        volumeControl->typeVolume = &manager->getTypeVolume(kMovieSoundType);
    }
    return 0;
}

// A mode outside 0..3 is ignored and the earlier blending stays. Only the first four arguments
// vary with the mode; mode 2, for example, passes 1, 0, 4, 1.
void SQSprite3D::setBlendMode(int mode)
{
    if (mode < 0 || mode > 3 || !state) return;
    const SBlendRow& row = kBlendRows[mode];
    state->SetBlendStateSeparate(row.enable, row.colourOp, row.source, row.destination, 0, 1, 1, 1, 1, 1, 1);
}

void SQSprite3D::setColor(float r, float g, float b, int durationMs, int easing)
{
    // The new tween starts from the current value, so a call in the middle of a change carries on
    // without a jump. It takes m_value rather than m_scaledValue, which already contains the
    // tween's scale and would have it applied twice. The other tween setters do the same.
    colour.start(colour.m_value, {r, g, b}, static_cast<unsigned>(durationMs), easing);
    colourDirty = 1;
}

void SQSprite3D::getColor()
{
    writeScriptVector(colour.m_scaledValue);
}

void SQSprite3D::move(float x, float y, float z, int durationMs, int easing)
{
    position.start(position.m_value, {x, y, z}, static_cast<unsigned>(durationMs), easing);
    transformDirty = 1;
}

void SQSprite3D::scaleTo(float x, float y, float z, int durationMs, int easing)
{
    scale.start(scale.m_value, {x, y, z}, static_cast<unsigned>(durationMs), easing);
    transformDirty = 1;
}

void SQSprite3D::rotate(float x, float y, float z, int durationMs, int easing)
{
    rotation.start(rotation.m_value, {x, y, z}, static_cast<unsigned>(durationMs), easing);
    transformDirty = 1;
}

void SQSprite3D::fadeTo(float value, int durationMs, int easing)
{
    fade.start(fade.m_value, value, static_cast<unsigned>(durationMs), easing);
    colourDirty = 1;
}

void SQSprite3D::resetSpline()
{
    spline.reset();
}

void SQSprite3D::setSpline(float x, float y, float z, int timeMs, float param)
{
    // The argument order changes here: the key's time comes first, then the parameter, then the
    // point.
    spline.addKey(static_cast<float>(timeMs), param, {x, y, z});
}

void SQSprite3D::beginSpline(int durationMs, int easing)
{
    spline.begin(static_cast<unsigned>(durationMs), easing);
    transformDirty = 1;
}

// One rate for the movie and for every tween except the volume, whose rate is left as it is.
void SQSprite3D::setTimeScale(float rate)
{
    timeScale = rate;
    fade.m_rate = rate;
    scale.m_rate = rate;
    rotation.m_rate = rate;
    position.m_rate = rate;
    colour.m_rate = rate;
    spline.m_progress.m_rate = rate;
    if (movie) movie->SetTimeScale(rate);
}

void SQSprite3D::play(int count)
{
    // A count of 1 is sent as -1, while any other count passes unchanged, so 3 stays 3. setLoop
    // follows the same rule.
    if (movie) movie->Play(count == 1 ? kEndless : count);
}

void SQSprite3D::stop()
{
    if (movie) movie->Stop();
}

void SQSprite3D::pause()
{
    if (movie) movie->Pause();
}

void SQSprite3D::onResume()
{
    if (movie) movie->Resume();
}

void SQSprite3D::setVolume(float value, int durationMs, int easing)
{
    volume.start(volume.m_value, value, static_cast<unsigned>(durationMs), easing);
    // A running tween is sent by update as it advances. A change that is already finished would
    // not be reported there, so it goes out now.
    if (!volume.m_active) resendMovieVolume();
}

void SQSprite3D::setLoop(int count)
{
    if (movie) movie->SetLoop(count == 1 ? kEndless : count);
}

void SQSprite3D::seek(int positionMs)
{
    if (movie) movie->Seek(positionMs);
}

// The centre is a fraction of the texture size, with 0.5 as the middle, whereas setPivot takes a
// distance in the quad's own units.
void SQSprite3D::setCenter(float x, float y)
{
    center = {x, y, 0.0f};
    transformDirty = 1;
}

void SQSprite3D::setPivot(float x, float y)
{
    pivot = {x, y, 0.0f};
    transformDirty = 1;
}

void SQSprite3D::getSizeOfTexture()
{
    writeScriptPair(size.x, size.y);
}

void SQSprite3D::getMove()
{
    writeScriptVector(position.m_scaledValue);
}

void SQSprite3D::getScaleOfQuad()
{
    writeScriptVector(scale.m_scaledValue);
}

void SQSprite3D::getRotate()
{
    writeScriptVector(rotation.m_scaledValue);
}

int SQSprite3D::getDurationTime()
{
    return movie ? movie->GetTotalTime() : 0;
}

int SQSprite3D::getRemainTime()
{
    // For a movie of 10000 that stands at 4000, this gives 6000; without a movie it gives 0.
    return movie ? movie->GetTotalTime() - movie->GetTime() : 0;
}

int SQSprite3D::isPlaying()
{
    return movie ? movie->IsPlaying() : 0;
}

int SQSprite3D::isPaused()
{
    return movie ? movie->IsPaused() : 0;
}

// Works only after createMovie has made a volume control, and an unknown group name is ignored.
// Creating a new picture drops the control, so its groups must then be added again.
void SQSprite3D::addSoundGroup(const char* group, int priority, float duckFactor)
{
    CSoundGroupManager* manager = soundGroups();
    if (!volumeControl || !manager || !group) return;
    if (SSoundGroup* found = manager->findGroup(group)) volumeControl->addGroup(duckFactor, priority, found);
}

void SQSprite3D::setVolumeControlFadeTime(int upMs, int upEasing, int downMs, int downEasing)
{
    if (!volumeControl) return;
    volumeControl->fadeUpMs = static_cast<unsigned>(upMs);
    volumeControl->fadeUpEasing = upEasing;
    volumeControl->fadeDownMs = static_cast<unsigned>(downMs);
    volumeControl->fadeDownEasing = downEasing;
}

// Jumping the timer changes the value outside update, so the flag is raised by hand here and in
// the similar setters below.
void SQSprite3D::setFadeTimer(float ms)
{
    fade.setTimer(ms);
    colourDirty = 1;
}

void SQSprite3D::setScaleTimer(float ms)
{
    scale.setTimer(ms);
    transformDirty = 1;
}

void SQSprite3D::setRotateTimer(float ms)
{
    rotation.setTimer(ms);
    transformDirty = 1;
}

void SQSprite3D::setMoveTimer(float ms)
{
    position.setTimer(ms);
    transformDirty = 1;
}

void SQSprite3D::setColorTimer(float ms)
{
    colour.setTimer(ms);
    colourDirty = 1;
}

void SQSprite3D::setSplineTimer(float ms)
{
    const float duration = spline.m_progress.m_duration;
    // Keeps the time within the spline: with a duration of 2000, 2500 becomes 2000 and -10 becomes
    // 0.
    spline.setTimer(ms < 0.0f ? 0.0f : (ms > duration ? duration : ms));
    // The position is copied at once, so getMove gives the new place without waiting for the next
    // update.
    position.m_value = spline.m_value;
    position.m_scaledValue = spline.m_value * position.m_scale;
    transformDirty = 1;
}

void SQSprite3D::setVolumeTimer(float ms)
{
    volume.setTimer(ms);
    resendMovieVolume();
}

void SQSprite3D::resendMovieVolume()
{
    if (!movie || !volumeControl) return;
    movie->UpdateTexture(movieTexture);
    const bool silent = volume.m_scaledValue <= 0.0f;
    // A control without a type volume counts as factor 1.
    const float typeVolume =
        volumeControl->typeVolume ? volumeControl->typeVolume->volume->m_scaledValue : 1.0f;
    const float groups = volumeControl->groupProduct * typeVolume;
    const bool audible = !silent && movie->IsPlaying() && !movie->IsPaused() && groups > 0.0f;
    volumeControl->playing = audible ? 1 : 0;
    // The movie receives the product of all factors: level 1, own volume 0.5, group product 0.8
    // and type volume 0.5 give 0.2. A volume at or below zero is sent as 0, never as a negative
    // number.
    movie->SetVolume(volumeControl->level.m_scaledValue * (silent ? 0.0f : volume.m_scaledValue) * groups);
    volumeControl->changed = 0;
}

int SQSprite3D::update()
{
    if (volume.update()) {
        resendMovieVolume();
    } else if (volumeControl) {
        const SSoundTypeVolume* type = volumeControl->typeVolume;
        // The control's and the type's factors can move while the sprite's own volume tween rests,
        // so they are checked separately.
        if (volumeControl->changed || (type && (type->active || type->prevActive))) resendMovieVolume();
    }
    // Every tween advances, whatever the others report.
    const int tinted = colour.update();
    const int faded = fade.update();
    if (tinted || faded) colourDirty = 1;
    const int turned = rotation.update();
    const int scaled = scale.update();
    const int moved = position.update();
    if (turned || scaled || moved) transformDirty = 1;
    // Comes after the position tween so that a running spline wins over a move. Writing m_value as
    // well lets a later move start from where the spline left the sprite.
    if (spline.update()) {
        transformDirty = 1;
        position.m_value = spline.m_value;
        position.m_scaledValue = spline.m_value * position.m_scale;
    }
    return 0;
}

int SQSprite3D::prepareRender()
{
    // Without a drawable the flag stays raised, so the colour is still applied once a picture
    // exists.
    if (colourDirty && drawable) {
        const Vector3D& c = colour.m_scaledValue;
        packedColour = {packUnclamped(c.x), packUnclamped(c.y), packUnclamped(c.z),
                        packUnclamped(fade.m_scaledValue)};
        // Red lies in the lowest byte and the fade, as alpha, in the highest: colour (1, 0.5, 0)
        // with fade 1 packs to 255, 127, 0, 255, or 0xFF007FFF.
        const uint32_t word = uint32_t(packedColour[0]) | uint32_t(packedColour[1]) << 8 |
                              uint32_t(packedColour[2]) << 16 | uint32_t(packedColour[3]) << 24;
        const float rect[4] = {static_cast<float>(sourceRect[0]), static_cast<float>(sourceRect[1]),
                               static_cast<float>(sourceRect[2]), static_cast<float>(sourceRect[3])};
        drawable->BeginEdit(1, 0);
        // The quad is built with an identity matrix and its size in texture pixels, because
        // placement is left to the world matrix in the constant buffer.
        drawable->SetQuad(Matrix4x4(), {rect[2], rect[3]}, word, rect);
        drawable->EndEdit();
        colourDirty = 0;
    }
    if (transformDirty) {
        // This is the local point that ends up at the sprite's position. With a width of 200,
        // centre x 0.5 gives 0 and centre x 1 gives 100, to which the pivot is added.
        const Vector3D offset{(center.x - 0.5f) * size.x + pivot.x, (center.y - 0.5f) * size.y + pivot.y,
                              pivot.z};
        const Vector3D& r = rotation.m_scaledValue;
        // Factors apply from left to right: the offset point moves to the origin, then come scale,
        // rotation and position. Scaling and turning therefore happen around that point; another
        // order would make the sprite swing or drift.
        const Matrix4x4 world = Matrix4x4::Translation(-offset) * Matrix4x4::Scaling(scale.m_scaledValue) *
                                Matrix4x4::RotationZXY(r.x, r.y, r.z) *
                                Matrix4x4::Translation(position.m_scaledValue);
        writeMatrix(kWorldRegister, world);
        transformDirty = 0;
    }
    return 0;
}

// Queues the draw without drawing. An erased sprite or a missing scene queues nothing.
int SQSprite3D::submitToScene(CScene* scene)
{
    if (getErase() || !scene) return 0;
    if (scene->camera) {
        // Written on every call, not just when transformDirty is set, since the camera can move
        // while the sprite stands still.
        writeMatrix(kViewRegister, *scene->camera->GetViewMatrix());
        writeMatrix(kProjectionRegister, *scene->camera->GetProjectionMatrix());
    }
    if (constants) constants->Commit();
    // The draw callback captures this pointer rather than the sprite, so it reads no sprite member
    // when it runs.
    Vurne::ISprite3DObject* owner = drawable;
    scene->addDrawCommand(
        owner, state, constants, [](CScene&, Vurne::IConstantBufferSet*) {}, {},
        [owner](CScene&) {
            if (owner) owner->Draw();
        },
        nullptr);
    return 0;
}

void SQSprite3D::registerClass(HSQUIRRELVM v)
{
    using S = SQSprite3D;
    // Script names need not match the C++ names: "scale" and "fade" call scaleTo and fadeTo, as
    // the plain names belong to the tween fields. "getTotalTime" and "getDurationTime" share one
    // method.
    static const SScriptMethod<SQSprite3D> methods[] = {
        {"setPriority", &SQRenderingObject::setPriority},
        {"getPriority", &SQRenderingObject::getPriority},
        {"setErase", &SQRenderingObject::setErase},
        {"getErase", &SQRenderingObject::getErase},
        {"create", &S::create},
        {"createMovie", &S::createMovie},
        {"setBlendMode", &S::setBlendMode},
        {"setColor", &S::setColor},
        {"getColor", &S::getColor},
        {"move", &S::move},
        {"scale", &S::scaleTo},
        {"rotate", &S::rotate},
        {"fade", &S::fadeTo},
        {"resetSpline", &S::resetSpline},
        {"setSpline", &S::setSpline},
        {"beginSpline", &S::beginSpline},
        {"setTimeScale", &S::setTimeScale},
        {"play", &S::play},
        {"stop", &S::stop},
        {"pause", &S::pause},
        {"onResume", &S::onResume},
        {"setVolume", &S::setVolume},
        {"setLoop", &S::setLoop},
        {"seek", &S::seek},
        {"setCenter", &S::setCenter},
        {"setPivot", &S::setPivot},
        {"getSize", &S::getSizeOfTexture},
        {"getFade", &S::getFade},
        {"getMove", &S::getMove},
        {"getScale", &S::getScaleOfQuad},
        {"getRotate", &S::getRotate},
        {"getDurationTime", &S::getDurationTime},
        {"getRemainTime", &S::getRemainTime},
        {"getTotalTime", &S::getDurationTime},
        {"getVolume", &S::getVolume},
        {"isFading", &S::isFading},
        {"isMoving", &S::isMoving},
        {"isScaling", &S::isScaling},
        {"isRotating", &S::isRotating},
        {"isPlaying", &S::isPlaying},
        {"isPaused", &S::isPaused},
        {"addSoundGroup", &S::addSoundGroup},
        {"setVolumeControlFadeTime", &S::setVolumeControlFadeTime},
        {"getFadeTimer", &S::getFadeTimer},
        {"getScaleTimer", &S::getScaleTimer},
        {"getRotateTimer", &S::getRotateTimer},
        {"getMoveTimer", &S::getMoveTimer},
        {"getColorTimer", &S::getColorTimer},
        {"getSplineTimer", &S::getSplineTimer},
        {"getVolumeTimer", &S::getVolumeTimer},
        {"setFadeTimer", &S::setFadeTimer},
        {"setScaleTimer", &S::setScaleTimer},
        {"setRotateTimer", &S::setRotateTimer},
        {"setMoveTimer", &S::setMoveTimer},
        {"setColorTimer", &S::setColorTimer},
        {"setSplineTimer", &S::setSplineTimer},
        {"setVolumeTimer", &S::setVolumeTimer},
    };
    RegisterScriptClass<SQSprite3D>(v, "SQSprite3D", std::span<const SScriptMethod<SQSprite3D>>(methods));
}

}  // namespace Vaskel::Squirrel
