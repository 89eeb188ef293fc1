/*
 * Gives scripts a mask sprite made from a texture, a flat colour or a movie, and passes their
 * calls on to the engine mask held in the sprite slot of SQSpriteCommon. The three creation
 * methods share one path: let the old mask go, store the new one, and call finishCreate only if
 * there is one. The slot may be empty, so the other methods test mask() or sprite() before they
 * use it. Saving writes the base class's block and then this class's own framed block, and loading
 * reads them in the same order.
 */
#include "Sprite/SQSpriteMask.h"

#include "App/CFile.h"
#include "App/CTask.h"
#include "App/SStateRecord.h"
#include "Script/ScriptMathResults.h"
#include "Sprite/CSprite.h"
#include "Sprite/CSpriteMask.h"
#include "Sprite/SpriteFactory.h"
#include "Vurne/IMaskObject.h"

namespace Vaskel::Squirrel {

SQSpriteMask::SQSpriteMask(const std::string& name) : SQSpriteCommon(name)
{
    setPriority(kMaskPriority);
}

SQSpriteMask::~SQSpriteMask()
{
    // Done here, while the base class and its sprite slot still exist.
    dropMask();
}

// Masks may mask each other: the one let go gives back the mask it holds,
// so that such a pair is not kept alive by its own references.
void SQSpriteMask::dropMask()
{
    // The link must be undone before replaceSprite, which gives up the pointer needed to reach it.
    if (mask()) mask()->setMask(nullptr);
    replaceSprite(nullptr);
}

CSpriteMask* SQSpriteMask::mask() const
{
    // The cast is unchecked, so whatever is put in the slot through replaceSprite has to be a
    // CSpriteMask or null.
    return static_cast<CSpriteMask*>(sprite());
}

int SQSpriteMask::create(const char* textureName, int x, int y, int width, int height)
{
    // The old mask goes before anything can fail. A missing task or a failed factory call
    // therefore returns -1 with the slot empty, not with the previous mask still in place.
    dropMask();
    CTask* task = getTask();
    if (!task) return -1;
    const int rect[4] = {x, y, width, height};
    replaceSprite(createTaskSpriteMask(*task, textureName, rect));
    if (!sprite()) return -1;
    finishCreate();
    return 0;
}

// The colour is there from the first frame: no tween.
int SQSpriteMask::createColor(int width, int height, float r, float g, float b)
{
    dropMask();
    replaceSprite(createColorSpriteMask(width, height));
    // The factory's result is tested through the slot, so setColor below has a sprite to work on.
    if (!sprite()) return -1;
    sprite()->setColor(-1, r, g, b, 0, 0);
    finishCreate();
    return 0;
}

int SQSpriteMask::createMovie(const char* movieName, int openArgument)
{
    dropMask();
    replaceSprite(createMovieSpriteMask(movieName, openArgument, Vurne::Vector2D(0.0f, 0.0f)));
    if (!sprite()) return -1;
    finishCreate();
    return 0;
}

// Its own name changes nothing; an empty or unknown name only removes the
// current mask. A mask that masks must be drawn first: this one follows it.
void SQSpriteMask::setMask(const char* maskObjectName)
{
    // The null test guards the comparison. Returning here keeps the present link; a mask linked to
    // itself would hold a reference to itself.
    if (maskObjectName && getName() == maskObjectName) return;
    if (!mask()) return;
    // Unlinking comes before the lookup, so a name that finds no SQSpriteMask still removes the
    // link. The priority is left as it was in that case.
    mask()->setMask(nullptr);
    auto* other = dynamic_cast<SQSpriteMask*>(findTaskObject(maskObjectName));
    if (!other) return;
    // The other object may exist without an engine mask. Then no link is made, but this object
    // still moves behind it.
    if (other->mask()) mask()->setMask(other->mask());
    // With the other at -65536 this one gets -65535, and a third one masked by this gets -65534.
    // The value is worked out once, at this call: if the other's priority changes later, this one
    // does not follow, so link a chain from its first mask onwards.
    setPriority(other->getPriority() + 1);
}

void SQSpriteMask::setDiffuseOnly(int value)
{
    // The value goes straight to the engine's mask object and is not kept here, so a call made
    // before a mask exists has no later effect.
    if (Vurne::IMaskObject* object = mask() ? mask()->maskObject : nullptr) object->SetDiffuseOnly(value);
}

void SQSpriteMask::setInverseAlpha(int value)
{
    if (Vurne::IMaskObject* object = mask() ? mask()->maskObject : nullptr) object->SetInverseAlpha(value);
}

int SQSpriteMask::prepareRender()
{
    return mask() ? mask()->prepareRender() : 0;
}

bool SQSpriteMask::isAttachedTo(Vurne::ICamera* camera)
{
    return mask() && mask()->isAttachedTo(camera);
}

void SQSpriteMask::getColorBalance()
{
    // Without a sprite the script still gets its four results, all 0, rather than values left from
    // an earlier call.
    const Vurne::Vector3D value = sprite() ? sprite()->getColorBalance() : Vurne::Vector3D(0.0f, 0.0f, 0.0f);
    writeScriptValues(value.x, value.y, value.z, 0.0f);
}

int SQSpriteMask::serialize(const char* fileObjectName)
{
    CFile* file = findStream(fileObjectName);
    // The base block is written first and moves the stream on. If it fails, nothing of this
    // class's block is written.
    if (!file || !SQRenderingObject::serialize(fileObjectName)) return 0;
    return serializeBlock(*file);
}

int SQSpriteMask::serializeBlock(CFile& file)
{
    // The start is kept because the end position stands first in the block but is known only after
    // the record is written; end() needs the start to complete it.
    const uint32_t start = SStateRecord::begin(file);
    SStateRecord::putCheckWord(file);
    const bool ok = mask() && mask()->serialize(file) == 1;
    // The frame is closed even when the record failed or there is no mask, so that a reader can
    // still find the block's end.
    SStateRecord::end(file, start);
    return ok ? 1 : 0;
}

int SQSpriteMask::deserialize(const char* fileObjectName)
{
    CFile* file = findStream(fileObjectName);
    // Same order as serialize: the base block has to be read before the stream stands at this
    // class's block.
    if (!file || !SQRenderingObject::deserialize(fileObjectName)) return 0;
    return deserializeBlock(*file);
}

int SQSpriteMask::deserializeBlock(CFile& file)
{
    const uint32_t endPosition = SStateRecord::open(file);
    // An end position of 0 means that no block could be opened, so there is nothing to close.
    if (endPosition == 0) return 0;
    // The order of the tests is the order in the stream: the check word is consumed before the
    // mask reads its record. A wrong word stops the chain before the mask's state is touched.
    const bool ok = SStateRecord::expectCheckWord(file) && mask() && mask()->deserialize(file) == 1;
    return SStateRecord::close(file, endPosition, !ok);
}

void SQSpriteMask::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQSpriteMask>(v, "SQSpriteMask", scriptMethods());
}

// The tables are static because the returned spans only point at them; local arrays would be gone
// when the caller reads them. Rows with T:: use this class's method, rows with C:: the shared one,
// so a method redefined here must be listed with T:: to be reached from scripts.
std::span<const std::span<const SScriptMethod<SQSpriteMask>>> SQSpriteMask::scriptMethods()
{
    using C = SQSpriteCommon;
    using T = SQSpriteMask;
    using Shared = SQSpriteCommon::SSharedRows<T>;
    static const SScriptMethod<T> creation[] = {
        {"create", &T::create},
        {"createColor", &T::createColor},
        {"createMovie", &T::createMovie},
    };
    static const SScriptMethod<T> maskAndSurface[] = {
        {"setMask", &T::setMask},
        {"setSurface", &C::setSurface},
    };
    static const SScriptMethod<T> size[] = {
        {"getSize", &C::getSizeOfSprite},
    };
    static const SScriptMethod<T> movie[] = {
        {"getVolume", &C::getVolume}, {"play", &C::play},         {"stop", &C::stop},
        {"pause", &C::pause},         {"onResume", &C::onResume}, {"setVolume", &C::setVolume},
        {"setLoop", &C::setLoop},     {"seek", &C::seek},
    };
    static const SScriptMethod<T> coverage[] = {
        {"setDiffuseOnly", &T::setDiffuseOnly},
        {"setInverseAlpha", &T::setInverseAlpha},
    };
    static const SScriptMethod<T> colourAndBalance[] = {
        {"getColor", &C::getColor},
        {"getColorBalance", &T::getColorBalance},
    };
    // getDurationTime and getTotalTime are two script names for one method, so a change to
    // getTotalTime shows under both.
    static const SScriptMethod<T> timesAndFiltering[] = {
        {"getDurationTime", &C::getTotalTime},
        {"getRemainTime", &C::getRemainTime},
        {"getTotalTime", &C::getTotalTime},
        {"setTextureFiltering", &C::setTextureFiltering},
    };
    static const SScriptMethod<T> movieStatesAndBlurs[] = {
        {"isPlaying", &C::isPlaying},
        {"isPaused", &C::isPaused},
        {"isCaptureEnabled", &C::isCaptureEnabled},
        {"getTransitionFilename", &C::getTransitionFilename},
        {"setRadialBlur", &C::setRadialBlur},
        {"getRadialBlurPower", &C::getRadialBlurPower},
        {"getRadialBlurCenter", &C::getRadialBlurCenter},
        {"setDirectionalBlur", &C::setDirectionalBlur},
        {"getDirectionalBlurPower", &C::getDirectionalBlurPower},
        {"getDirectionalBlurDirection", &C::getDirectionalBlurDirection},
    };
    static const SScriptMethod<T> imageAndSound[] = {
        {"saveImage", &C::saveImage},
        {"addSoundGroup", &C::addSoundGroup},
        {"setVolumeControlFadeTime", &C::setVolumeControlFadeTime},
        {"isDeletedTexture", &C::isDeletedTexture},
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
                                                               movie,
                                                               Shared::pathsAndAfterimages(),
                                                               coverage,
                                                               Shared::colourSetters(),
                                                               Shared::motionModes(),
                                                               colourAndBalance,
                                                               Shared::colourAdjustmentGetters(),
                                                               Shared::colourEffectSetters(),
                                                               Shared::colourEffectGetters(),
                                                               Shared::colourLevel(),
                                                               timesAndFiltering,
                                                               Shared::motionStates(),
                                                               movieStatesAndBlurs,
                                                               Shared::warpEffects(),
                                                               imageAndSound,
                                                               Shared::motionTimerGetters(),
                                                               Shared::effectTimerGetters(),
                                                               Shared::motionTimerSetters(),
                                                               Shared::effectTimerSetters(),
                                                               state};
    return tables;
}

}  // namespace Vaskel::Squirrel
