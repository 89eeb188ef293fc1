/*
 * Fills a Squirrel virtual machine with the names scripts can use, first several groups of
 * globals, then the classes one after another. CEngineSubsystems.cpp installs the function as the
 * registrar, so the script layer can call it without depending on the model, sound, sprite or
 * other subsystems named here.
 */
#include "Engine/EngineScriptNames.h"

#include "Model/SQBone.h"
#include "Model/SQModel.h"
#include "Model/SQModelCharacter.h"
#include "Particle/SQParticle.h"
#include "Scene/SQCamera.h"
#include "Scene/SQJoint.h"
#include "Scene/SQLine.h"
#include "Scene/SQNull3D.h"
#include "Scene/SQPhysics.h"
#include "Scene/SQPointLight.h"
#include "Scene/SQRigidBody.h"
#include "Scene/SQScene.h"
#include "Scene/SQSprite3D.h"
#include "Script/SQApp.h"
#include "Script/SQDes.h"
#include "Script/SQFile.h"
#include "Script/SQProcess.h"
#include "Script/ScriptGlobals.h"
#include "Script/ScriptValueClasses.h"
#include "Sound/SQSound.h"
#include "Sound/SQSound3D.h"
#include "Sound/SQSoundDevice.h"
#include "Sprite/SQDisplacementMap.h"
#include "Sprite/SQShadeMask.h"
#include "Sprite/SQSprite.h"
#include "Sprite/SQSpriteMask.h"
#include "Sprite/SQSpriteRenderTarget.h"
#include "Text/SQText.h"
#include "Text/TextScriptGlobals.h"
#include "Tween/SQAction1D.h"

namespace Vaskel {

// The order is part of what scripts and saved states see: a table's slot
// lands where the keys inserted before it left room, so the root table's
// iteration order (and the state file that walks it) follows this list.
void registerEngineScriptNames(HSQUIRRELVM v)
{
    using namespace Squirrel;
    // The groups of globals go in ahead of the classes. Moving one changes which slots are free
    // for the keys that follow it.
    registerHostGlobals(v);
    registerTextMeasureGlobals(v);
    registerFileGlobals(v);
    registerLineBreakGlobals(v);
    registerFileQueryGlobals(v);
    registerValueClasses(v);
    // From here on each class registers itself on the same virtual machine. The includes above are
    // grouped by folder but these calls are not, and tidying them to match would change the
    // iteration order.
    SQApp::registerClass(v);
    SQModel::registerClass(v);
    SQModelCharacter::registerClass(v);
    // SQSprite3D comes before SQSprite and apart from the other Scene classes; keep it here.
    SQSprite3D::registerClass(v);
    SQSprite::registerClass(v);
    SQSpriteMask::registerClass(v);
    SQSpriteRenderTarget::registerClass(v);
    SQText::registerClass(v);
    SQSound::registerClass(v);
    SQSound3D::registerClass(v);
    SQSoundDevice::registerClass(v);
    SQCamera::registerClass(v);
    SQProcess::registerClass(v);
    SQDisplacementMap::registerClass(v);
    SQShadeMask::registerClass(v);
    SQParticle::registerClass(v);
    SQFile::registerClass(v);
    SQDes::registerClass(v);
    SQScene::registerClass(v);
    SQBone::registerClass(v);
    SQPhysics::registerClass(v);
    SQRigidBody::registerClass(v);
    SQJoint::registerClass(v);
    SQPointLight::registerClass(v);
    SQNull3D::registerClass(v);
    SQAction1D::registerClass(v);
    // A new class disturbs least when added after this line, since the earlier insertions stay as
    // they are. Even so, a Squirrel table that grows rehashes its keys, so an added name can still
    // alter the iteration order.
    SQLine::registerClass(v);
}

}  // namespace Vaskel
