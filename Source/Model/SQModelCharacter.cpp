/*
 * Binds the engine's character model to Squirrel scripts. Calls arrive with plain C strings and
 * numbers, and the methods turn them into std::string values and the character's own argument
 * order before passing them to the CModelCharacter the object holds. That character is made in the
 * constructor and also handed to the SQModel base, so the inherited model methods and the face
 * methods act on one object. Loading a lip timeline records the system clock, and update then
 * steps the timeline with the same clock before running the base update. registerClass publishes
 * the character's own methods together with those it shares with SQModel.
 */
#include "Model/SQModelCharacter.h"

#include <vector>

#include "App/CApp.h"
#include "App/CFile.h"
#include "App/CTask.h"
#include "Model/CModelCharacter.h"
#include "Model/SQModelCloneHook.h"
#include "Script/SVectorArgument.h"
#include "Sound/CSound3D.h"
#include "Sound/SQSound.h"
#include "Sound/SQSound3D.h"
#include "Vurne/ICore.h"

namespace Vaskel::Squirrel {

namespace {

// Scripts may hand over a null pointer, and building a std::string from null is undefined
// behaviour, so null becomes an empty string here.
std::string text(const char* value)
{
    return value ? value : "";
}

// loadLipTimeline and update both read time through this function, so a timeline's start and its
// steps are on the same scale. The result is 0 while there is no application or no core.
uint32_t systemClock()
{
    const CApp* app = CApp::instance;
    return app && app->core ? app->core->GetSystemTime() : 0;
}

// The whole file, or nothing when it cannot be read.
std::vector<uint8_t> readWholeFile(const std::string& path)
{
    CFile file(path);
    const uint32_t size = file.load();
    const uint8_t* data = file.getLoadData();
    // The null pointer, not the size, decides failure; a file with data but size 0 also ends up as
    // an empty vector. The bytes are copied because the CFile they come from is local to this
    // function.
    if (!data) return {};
    return std::vector<uint8_t>(data, data + size);
}

// The methods a character shares with SQModel, in the character's order.
std::span<const SScriptMethod<SQModelCharacter>> sharedModelMethods()
{
    using S = SQModelCharacter;
    // Scripts depend on the left-hand names, not on the C++ ones: getScale, for example, is bound
    // to getScaleOfModel. The pointers are taken through SQModelCharacter so that inherited
    // methods fit the same table type as the character's own.
    static const SScriptMethod<S> methods[] = {
        {"setPriority", &S::setPriority},
        {"getPriority", &S::getPriority},
        {"setErase", &S::setErase},
        {"getErase", &S::getErase},
        {"loadModel", &S::loadModel},
        {"loadEmotion", &S::loadEmotion},
        {"loadMotion", &S::loadMotion},
        {"loadMesh", &S::loadMesh},
        {"setMeshVisible", &S::setMeshVisible},
        {"setMeshDrawToEnd", &S::setMeshDrawToEnd},
        {"eraseMesh", &S::eraseMesh},
        {"loadMorph", &S::loadMorph},
        {"loadMorphList", &S::loadMorphList},
        {"eraseMorph", &S::eraseMorph},
        {"clearMorph", &S::clearMorph},
        {"loadMaterial", &S::loadMaterial},
        {"setMaterialVisible", &S::setMaterialVisible},
        {"getMaterialVisible", &S::getMaterialVisible},
        {"setMaterialDiffuseColor", &S::setMaterialDiffuseColor},
        {"clearMaterial", &S::clearMaterial},
        {"remake", &S::remake},
        {"waitMotion", &S::waitMotion},
        {"switchMotion", &S::switchMotion},
        {"resetPose", &S::resetPose},
        {"eraseMotion", &S::eraseMotion},
        {"setMotion", &S::setMotion},
        {"addMotion", &S::addMotion},
        {"setLayerMotion", &S::setLayerMotion},
        {"addLayerMotion", &S::addLayerMotion},
        {"changeLayerActiveMotionFrameTime", &S::changeLayerActiveMotionFrameTime},
        {"setLayerActiveMotionIndex", &S::setLayerActiveMotionIndex},
        {"setLayerActiveMotionTimer", &S::setLayerActiveMotionTimer},
        {"setStopAllMotion", &S::setStopAllMotion},
        {"move", &S::move},
        {"scale", &S::scale},
        {"rotate", &S::rotate},
        {"shake", &S::shake},
        {"randomShake", &S::randomShake},
        {"resetSpline", &S::resetSpline},
        {"setSpline", &S::setSpline},
        {"beginSpline", &S::beginSpline},
        {"setTimeScale", &S::setTimeScale},
        {"getMove", &S::getMove},
        {"getScale", &S::getScaleOfModel},
        {"getRotate", &S::getRotate},
        {"getMorphWeight", &S::getMorphWeight},
        {"isMoving", &S::isMoving},
        {"isScaling", &S::isScaling},
        {"isRotating", &S::isRotating},
        {"setMotionSpeed", &S::setMotionSpeed},
        {"setMotionLoop", &S::setMotionLoop},
        {"setAnimationColorUV", &S::setAnimationColorUV},
        {"setAnimationBumpUV", &S::setAnimationBumpUV},
        {"setDiffuseColor", &S::setDiffuseColor},
        {"exportPhysicsSetting", &S::exportPhysicsSetting},
        {"importPhysicsSetting", &S::importPhysicsSetting},
        {"erasePhysicsObject", &S::erasePhysicsObject},
        {"enablePhysics", &S::enablePhysics},
        {"physicsKinematic", &S::physicsKinematic},
        {"resetPhysics", &S::resetPhysics},
        {"isMotionOver", &S::isMotionOver},
        {"isRemainMotion", &S::isRemainMotion},
        {"checkHitCollisionLine", &S::checkHitCollisionLine},
        {"checkHitCollisionPoint", &S::checkHitCollisionPoint},
        {"checkSortHitCollisionLine", &S::checkSortHitCollisionLine},
        {"getModelName", &S::getModelName},
        {"getMeshNum", &S::getMeshNum},
        {"getMeshName", &S::getMeshName},
        {"getMeshVisible", &S::getMeshVisible},
        {"getMaterialNum", &S::getMaterialNum},
        {"getMaterialName", &S::getMaterialName},
        {"getMorphNum", &S::getMorphNum},
        {"getMorphName", &S::getMorphName},
        {"getActiveMorphName", &S::getActiveMorphName},
        {"getMotionMaxFrameTimeByName", &S::getMotionMaxFrameTimeByName},
        {"getOriginalMotionSpeedByName", &S::getOriginalMotionSpeedByName},
        {"getLayerActiveMotionFrameTime", &S::getLayerActiveMotionFrameTime},
        {"getLayerActiveMotionIndex", &S::getLayerActiveMotionIndex},
        {"getLayerActiveMotionTimer", &S::getLayerActiveMotionTimer},
        {"getMoveTimer", &S::getMoveTimer},
        {"getScaleTimer", &S::getScaleTimer},
        {"getRotateTimer", &S::getRotateTimer},
        {"getSplineTimer", &S::getSplineTimer},
        {"getMorphTimer", &S::getMorphTimer},
        {"getShakeTimer", &S::getShakeTimer},
        {"setMoveTimer", &S::setMoveTimer},
        {"setScaleTimer", &S::setScaleTimer},
        {"setRotateTimer", &S::setRotateTimer},
        {"setSplineTimer", &S::setSplineTimer},
        {"setMorphTimer", &S::setMorphTimer},
        {"setShakeTimer", &S::setShakeTimer},
        {"serialize", &S::serialize},
        {"deserialize", &S::deserialize},
    };
    // The returned span only points at the table, which is static for that reason; a plain local
    // array would leave the span dangling.
    return methods;
}

}  // namespace

SQModelCharacter::SQModelCharacter(const std::string& name)
    : SQModel(name), m_character(new CModelCharacter(name))
{
    // The SQModel part is already built when this body runs, so getTask can be called here.
    m_character->setTask(getTask());
    // This reference belongs to m_character and is given back in the destructor, so the pointer
    // stays valid for the life of this object.
    m_character->addRef();
    adoptModel(m_character);
}

// A clone shares the original's character but steps its own copy of the lip timeline. A face set
// through either object therefore shows on both, and both updates write lip weights to the same
// character. The extra reference lets the two objects be destroyed in either order, as each
// destructor gives back one.
SQModelCharacter::SQModelCharacter(const SQModelCharacter& original)
    : SQModel(original), m_character(original.m_character), m_lipTimeline(original.m_lipTimeline)
{
    m_character->addRef();
}

SQModelCharacter::~SQModelCharacter()
{
    // Runs before the SQModel destructor and gives back just the reference taken in this class's
    // constructors, so m_character must not be used after this line.
    m_character->release();
}

CModel* SQModelCharacter::modelForLoad()
{
    // The character stays (its face actions, voice and frame names with it);
    // its meshes are replaced, as a plain model's are, so a failed load
    // leaves none.
    m_character->getMeshes().clear();
    // Returning the existing character keeps m_character and the base's engine model the same
    // object across loads. With a new model here, the face methods would go on changing a
    // character that is no longer the loaded one.
    return m_character;
}

int SQModelCharacter::update()
{
    // The lip weights are handed over first so that the model update in the same call already
    // works with them.
    m_lipTimeline.step(systemClock(), *m_character);
    return SQModel::update();
}

void SQModelCharacter::initFace(const char* baseA, const char* baseB)
{
    m_character->initFace(text(baseA), text(baseB));
}

void SQModelCharacter::makeFace(const char* name, const char* nameA, const char* alternateA,
                                const char* alternateB, const char* nameB)
{
    m_character->makeFace(text(name), text(nameA), text(alternateA), text(alternateB), text(nameB));
}

void SQModelCharacter::setFace(const char* name)
{
    m_character->setFace(text(name));
}

void SQModelCharacter::addFace(const char* name, int timeMs)
{
    m_character->addFace(text(name), timeMs);
}

void SQModelCharacter::setChangeFaceSpeed(const char* name, int durationMs)
{
    // A negative duration wraps in this cast: -1 becomes 4294967295.
    m_character->setChangeFaceSpeed(text(name), static_cast<uint32_t>(durationMs));
}

// Scripts give the target first, while the character takes the duration first. focusFace(0.5, 300,
// 0, 100) becomes the character's focusFace(300, 0.5, 0, 100). Both are numbers, so a mix-up would
// still compile through implicit conversion.
void SQModelCharacter::focusFace(float target, int durationMs, int easing, int delayMs)
{
    m_character->focusFace(durationMs, target, easing, delayMs);
}

void SQModelCharacter::addFocusFace(float target, int durationMs, int easing, int delayMs)
{
    m_character->addFocusFace(durationMs, target, easing, delayMs);
}

// Swaps target and duration for the character in the same way as focusFace.
void SQModelCharacter::focusEye(float target, int durationMs, int easing, int delayMs)
{
    m_character->focusEye(durationMs, target, easing, delayMs);
}

void SQModelCharacter::addFocusEye(float target, int durationMs, int easing, int delayMs)
{
    m_character->addFocusEye(durationMs, target, easing, delayMs);
}

void SQModelCharacter::faceLookAt(float x, float y, float z)
{
    m_character->faceLookAt(x, y, z);
}

void SQModelCharacter::setFrameName_EyeL(const char* name)
{
    m_character->setFrameName_EyeL(text(name));
}

void SQModelCharacter::setFrameName_EyeR(const char* name)
{
    m_character->setFrameName_EyeR(text(name));
}

void SQModelCharacter::setFrameName_Head(const char* name)
{
    m_character->setFrameName_Head(text(name));
}

void SQModelCharacter::setFrameName_SpineRoot(const char* name)
{
    m_character->setFrameName_SpineRoot(text(name));
}

// The name stays in front and only the next two arguments change places: target 1.0 with duration
// 200 is passed on as 200, 1.0.
void SQModelCharacter::faceEffect(const char* name, float target, int durationMs, int easing, int delayMs)
{
    m_character->faceEffect(text(name), durationMs, target, easing, delayMs);
}

void SQModelCharacter::addFaceEffect(const char* name, float target, int durationMs, int easing, int delayMs)
{
    m_character->addFaceEffect(text(name), durationMs, target, easing, delayMs);
}

void SQModelCharacter::setMouseWeight(float weight)
{
    m_character->setMouseWeight(weight);
}

void SQModelCharacter::loadLipTimeline(const char* path)
{
    const std::vector<uint8_t> bytes = readWholeFile(text(path));
    // The file has been read completely before the clock is sampled, so a slow read does not use
    // up playing time. An unreadable file arrives here as size 0 and still replaces the timeline
    // that was playing.
    m_lipTimeline.start(CLipTimeline::read(bytes.data(), bytes.size()), systemClock());
}

void SQModelCharacter::setVoice(const char* name)
{
    const std::string soundName = text(name);
    CTask* task = getTask();
    // An empty name or a missing task skips the lookup and leaves found null.
    CTaskObject* found = soundName.empty() || !task ? nullptr : task->findObject(soundName);
    CSound* voice = nullptr;
    // dynamic_cast gives null both for a null pointer and for an object of another type, so voice
    // stays null unless found really is one of the two sound classes.
    if (auto* sound = dynamic_cast<SQSound*>(found)) voice = sound->getSound();
    if (auto* sound3D = dynamic_cast<SQSound3D*>(found)) voice = sound3D->getSound();
    // Called even when voice is null, since that is how a script removes the current voice, for
    // example by passing an empty name.
    m_character->setVoice(voice);
}

float SQModelCharacter::getFocusEyeTimer()
{
    return m_character->getFocusEyeTimer();
}

float SQModelCharacter::getFocusFaceTimer()
{
    return m_character->getFocusFaceTimer();
}

void SQModelCharacter::setFocusEyeTimer(float ms)
{
    m_character->setFocusEyeTimer(ms);
}

void SQModelCharacter::setFocusFaceTimer(float ms)
{
    m_character->setFocusFaceTimer(ms);
}

void SQModelCharacter::registerClass(HSQUIRRELVM v)
{
    using S = SQModelCharacter;
    static const SScriptMethod<S> own[] = {
        {"initFace", &S::initFace},
        {"makeFace", &S::makeFace},
        {"setFace", &S::setFace},
        {"addFace", &S::addFace},
        {"setChangeFaceSpeed", &S::setChangeFaceSpeed},
        {"focusFace", &S::focusFace},
        {"addFocusFace", &S::addFocusFace},
        {"focusEye", &S::focusEye},
        {"addFocusEye", &S::addFocusEye},
        {"faceLookAt", &S::faceLookAt},
        {"setFrameName_EyeL", &S::setFrameName_EyeL},
        {"setFrameName_EyeR", &S::setFrameName_EyeR},
        {"setFrameName_Head", &S::setFrameName_Head},
        {"setFrameName_SpineRoot", &S::setFrameName_SpineRoot},
        {"faceEffect", &S::faceEffect},
        {"addFaceEffect", &S::addFaceEffect},
        {"setMouseWeight", &S::setMouseWeight},
        {"loadLipTimeline", &S::loadLipTimeline},
        {"setVoice", &S::setVoice},
        {"getFocusEyeTimer", &S::getFocusEyeTimer},
        {"getFocusFaceTimer", &S::getFocusFaceTimer},
        {"setFocusEyeTimer", &S::setFocusEyeTimer},
        {"setFocusFaceTimer", &S::setFocusFaceTimer},
    };
    // The class has to exist before the hook can be added to it, so RegisterScriptClass runs first
    // and its result is passed on. The hook is instantiated for SQModelCharacter so that a
    // script's clone goes through this class's copy constructor and receives a full character
    // object.
    RegisterCloneHook<S>(
        v, RegisterScriptClass<S>(v, "SQModelCharacter",
                                  {std::span<const SScriptMethod<S>>(own), sharedModelMethods()}));
}

}  // namespace Vaskel::Squirrel
