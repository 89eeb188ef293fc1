// SQSpriteCommon's tweened parameters and effects: the script methods that
// start, read and seek the engine sprite's tweens. Every method does nothing
// (a getter answers 0) without an engine sprite.
#include <algorithm>

#include "App/CApp.h"
#include "Script/CSquirrel.h"
#include "Script/ScriptCall.h"
#include "Script/ScriptMathResults.h"
#include "Sprite/CSprite.h"
#include "Sprite/SQSpriteCommon.h"
#include "Sprite/SplitActionTable.h"
#include "Tween/CEffectShake.h"
#include "Vurne/ISpriteObject.h"

namespace Vaskel::Squirrel {

namespace {

// Script durations are ints read as unsigned milliseconds.
unsigned milliseconds(int durationMs)
{
    // A negative duration wraps instead of being clamped: -1 becomes 4294967295 ms, which is about
    // 49.7 days. Durations and periods meant for CSprite go through here, so the script side can
    // stay with plain ints.
    return static_cast<unsigned>(durationMs);
}

bool isCorner(int corner)
{
    // Guards the places below that index vertexOffsets directly; 0 to 3 pass, while -1 and 4 do
    // not. The colour methods do not use it, because there a negative corner has a meaning of its
    // own.
    return corner >= 0 && corner < 4;
}

// The seek that the vector parameters' timer setters do on the record itself.
template <class Tween>
void seekTween(Tween& tween, float ms, int& flag)
{
    // The time goes to the tween as it came, with no clamping at this level. Only setShakeTimer
    // limits its time in this class before handing it on.
    tween.setTimer(ms);
    // Moving the timer on the record bypasses CSprite's own setters, so the change has to be
    // flagged by hand. The caller picks the flag that belongs to the parameter: dirty for
    // placement, or a separate one such as monochromeDirty or pageDirty.
    flag = 1;
}

// A null amplitude is no amplitude.
Vurne::Vector3D orZero(const Vurne::Vector3D* value)
{
    // Returns a copy, so the pointer the script passed is not kept after the call.
    return value ? *value : Vurne::Vector3D(0.0f, 0.0f, 0.0f);
}

// The four corners' r, g, b and fade into SQMATH_RET_1..16.
void writeScriptCorners(const Vurne::Vector4D corners[4])
{
    CApp* app = CApp::instance;
    // Without an application or a script host there is nowhere to put the result, and the call
    // ends with no register written.
    if (!app || !app->scriptHost) return;
    SMathRegisters& r = app->scriptHost->mathRegisters;
    for (int i = 0; i < 4; ++i) {
        // Each corner takes a block of four registers: corner 0 starts at RET_1, corner 1 at
        // RET_5, corner 2 at RET_9 and corner 3 at RET_13. This relies on the sixteen RET indices
        // being consecutive in SMathRegisters.
        const int base = SMathRegisters::RET_1 + 4 * i;
        r[static_cast<SMathRegisters::Index>(base)] = corners[i].x;
        r[static_cast<SMathRegisters::Index>(base + 1)] = corners[i].y;
        r[static_cast<SMathRegisters::Index>(base + 2)] = corners[i].z;
        r[static_cast<SMathRegisters::Index>(base + 3)] = corners[i].w;
    }
}

}  // namespace

// ---- position, corners, scale, rotation, scroll, fade, volume ----

void SQSpriteCommon::fade(float alpha, int durationMs, int easing)
{
    // sprite() is read once into a local that is both the null test and the target of the call.
    // Most setters here follow this pattern and leave the actual work to CSprite.
    if (CSprite* s = sprite()) s->setFade(alpha, milliseconds(durationMs), easing);
}

float SQSpriteCommon::getFade()
{
    // Reads the value held in the tween record; asking for it does not advance the tween.
    return sprite() ? sprite()->fade.m_scaledValue : 0.0f;
}

float SQSpriteCommon::getFadeTimer()
{
    return sprite() ? sprite()->fade.m_timer : 0.0f;
}

void SQSpriteCommon::setFadeTimer(float ms)
{
    // The fade timer is set through CSprite's own method, not with seekTween, so any follow-up
    // work for a fade seek stays inside CSprite.
    if (CSprite* s = sprite()) s->setFadeTimer(ms);
}

int SQSpriteCommon::isFading()
{
    // The tween's active field is passed on unchanged. Scripts should test it for nonzero, as only
    // isMoving turns its answer into exactly 1 or 0.
    return sprite() ? sprite()->fade.m_active : 0;
}

void SQSpriteCommon::move(float x, float y, int durationMs, int easing)
{
    if (CSprite* s = sprite()) s->move(x, y, milliseconds(durationMs), easing);
}

void SQSpriteCommon::move3D(float x, float y, float z, int durationMs, int easing)
{
    if (CSprite* s = sprite()) s->move3D(x, y, z, milliseconds(durationMs), easing);
}

void SQSpriteCommon::getMove()
{
    // The result travels through the script's math registers, not a return value. Without a sprite
    // zeros are written, so the registers do not keep the answer of an earlier query.
    writeScriptVector(sprite() ? sprite()->position.m_scaledValue : Vurne::Vector3D(0.0f, 0.0f, 0.0f));
}

float SQSpriteCommon::getMoveTimer()
{
    return sprite() ? sprite()->position.m_timer : 0.0f;
}

void SQSpriteCommon::setMoveTimer(float ms)
{
    // Position, corner offsets, scale, rotation and scroll all raise the same dirty flag when they
    // are seeked, unlike the colour parameters, which have flags of their own.
    if (CSprite* s = sprite()) seekTween(s->position, ms, s->dirty);
}

int SQSpriteCommon::isMoving()
{
    CSprite* s = sprite();
    if (!s) return 0;
    // Three things can move a sprite: the position tween, a Bezier path and a spline path. A
    // sprite on a path therefore counts as moving even when its position tween is idle. The ||
    // operators bind before the ?:, so the whole test is reduced to 1 or 0.
    return s->position.m_active || s->bezier.m_progress.m_active || s->spline.m_progress.m_active ? 1 : 0;
}

void SQSpriteCommon::moveVertex(int corner, float x, float y, int durationMs, int easing)
{
    // The corner is handed on unchecked, so its range is CSprite::moveVertex's concern; the getter
    // and the timer methods below index the array themselves and check it first.
    if (CSprite* s = sprite()) s->moveVertex(corner, x, y, milliseconds(durationMs), easing);
}

void SQSpriteCommon::getVertexMove(int corner)
{
    // Both conditions are settled before the array is touched. For corner 4, for -1 or without a
    // sprite, known is false and a default vector is written in place of an offset.
    const bool known = sprite() && isCorner(corner);
    const Vurne::Vector2D offset = known ? sprite()->vertexOffsets[corner].m_scaledValue : Vurne::Vector2D();
    writeScriptPair(offset.x, offset.y);
}

float SQSpriteCommon::getMoveVertexTimer(int corner)
{
    // && binds before ?:, so the index is used only when there is a sprite and the corner is 0 to
    // 3.
    return sprite() && isCorner(corner) ? sprite()->vertexOffsets[corner].m_timer : 0.0f;
}

void SQSpriteCommon::setMoveVertexTimer(int corner, float ms)
{
    // The four corners have separate tweens, so seeking one leaves the timers of the other three
    // where they are. They still share one dirty flag.
    if (CSprite* s = sprite(); s && isCorner(corner)) seekTween(s->vertexOffsets[corner], ms, s->dirty);
}

void SQSpriteCommon::scale(float x, float y, int durationMs, int easing)
{
    if (CSprite* s = sprite()) s->setScale(x, y, milliseconds(durationMs), easing);
}

void SQSpriteCommon::getScaleOfSprite()
{
    const Vurne::Vector2D value = sprite() ? sprite()->scale.m_scaledValue : Vurne::Vector2D();
    writeScriptPair(value.x, value.y);
}

float SQSpriteCommon::getScaleTimer()
{
    return sprite() ? sprite()->scale.m_timer : 0.0f;
}

void SQSpriteCommon::setScaleTimer(float ms)
{
    if (CSprite* s = sprite()) seekTween(s->scale, ms, s->dirty);
}

int SQSpriteCommon::isScaling()
{
    return sprite() ? sprite()->scale.m_active : 0;
}

void SQSpriteCommon::rotate(float x, float y, float z, int durationMs, int easing)
{
    if (CSprite* s = sprite()) s->rotate(x, y, z, milliseconds(durationMs), easing);
}

void SQSpriteCommon::getRotate()
{
    writeScriptVector(sprite() ? sprite()->rotation.m_scaledValue : Vurne::Vector3D(0.0f, 0.0f, 0.0f));
}

float SQSpriteCommon::getRotateTimer()
{
    return sprite() ? sprite()->rotation.m_timer : 0.0f;
}

void SQSpriteCommon::setRotateTimer(float ms)
{
    if (CSprite* s = sprite()) seekTween(s->rotation, ms, s->dirty);
}

int SQSpriteCommon::isRotating()
{
    return sprite() ? sprite()->rotation.m_active : 0;
}

void SQSpriteCommon::scroll(float x, float y, int durationMs, int easing)
{
    if (CSprite* s = sprite()) s->scroll(x, y, milliseconds(durationMs), easing);
}

void SQSpriteCommon::getScroll()
{
    // The record is called scrollTween because scroll is already the name of CSprite's method;
    // transitionTween is named the same way.
    const Vurne::Vector2D value = sprite() ? sprite()->scrollTween.m_scaledValue : Vurne::Vector2D();
    writeScriptPair(value.x, value.y);
}

float SQSpriteCommon::getScrollTimer()
{
    return sprite() ? sprite()->scrollTween.m_timer : 0.0f;
}

void SQSpriteCommon::setScrollTimer(float ms)
{
    if (CSprite* s = sprite()) seekTween(s->scrollTween, ms, s->dirty);
}

// Without a duration the movie hears the new volume in the same call.
void SQSpriteCommon::setVolume(float volume, int durationMs, int easing)
{
    CSprite* s = sprite();
    if (!s) return;
    // The new volume has to be in the sprite before updateMovieVolume runs, otherwise the movie
    // would be given the previous one.
    s->setVolume(volume, milliseconds(durationMs), easing);
    // The test is on the script's own int. With 0 the movie is updated at once; with 500, say,
    // this call only starts the tween and the movie is not told here.
    if (durationMs == 0) s->updateMovieVolume();
}

float SQSpriteCommon::getVolume()
{
    return sprite() ? sprite()->volume.m_scaledValue : 0.0f;
}

float SQSpriteCommon::getVolumeTimer()
{
    return sprite() ? sprite()->volume.m_timer : 0.0f;
}

void SQSpriteCommon::setVolumeTimer(float ms)
{
    // Seeking the volume does not call updateMovieVolume from here, unlike setVolume with a zero
    // duration.
    if (CSprite* s = sprite()) s->setVolumeTimer(ms);
}

// ---- colours and colour effects ----

void SQSpriteCommon::setColor(int corner, float r, float g, float b, int durationMs, int easing)
{
    if (CSprite* s = sprite()) s->setColor(corner, r, g, b, milliseconds(durationMs), easing);
}

// A negative corner reports all four corners; 4 and more report zeros.
void SQSpriteCommon::getColor(int corner)
{
    CSprite* s = sprite();
    // getColor(-1) fills sixteen registers, while getColor(2) fills only the four that
    // writeScriptValues sets. A script must therefore know which form it asked for before it reads
    // the results.
    if (corner < 0) {
        Vurne::Vector4D corners[4];
        // Without a sprite the four entries are still assigned, so the registers are overwritten
        // in either case.
        for (int i = 0; i < 4; ++i) corners[i] = s ? s->getColor(i) : Vurne::Vector4D();
        writeScriptCorners(corners);
        return;
    }
    const Vurne::Vector4D colour = s ? s->getColor(corner) : Vurne::Vector4D();
    writeScriptValues(colour.x, colour.y, colour.z, colour.w);
}

float SQSpriteCommon::getColorTimer(int corner)
{
    CSprite* s = sprite();
    // Only the upper bound is refused here; negative corners go on to the clamp on the next line.
    if (!s || corner >= 4) return 0.0f;
    // A negative corner means all four corners to getColor, but a timer is a single number, so
    // corner 0 answers for them: max(-1, 0) gives index 0, while corner 3 stays 3.
    return s->cornerColorTweens[std::max(corner, 0)].m_timer;
}

void SQSpriteCommon::setColorTimer(int corner, float ms)
{
    // The corner goes on unclamped, so CSprite receives a negative one as it was given, unlike in
    // getColorTimer, where it is turned into 0 first.
    if (CSprite* s = sprite()) s->setColorTimer(corner, ms);
}

void SQSpriteCommon::setColorBalance(float r, float g, float b, int durationMs, int easing)
{
    if (CSprite* s = sprite()) s->setColorBalance(r, g, b, milliseconds(durationMs), easing);
}

void SQSpriteCommon::getColorBalance()
{
    // Asks the sprite through its method instead of reading the tween record, as the hue to glow
    // getters do. The two may only be exchanged if CSprite::getColorBalance is known to return the
    // same value.
    const Vurne::Vector3D value = sprite() ? sprite()->getColorBalance() : Vurne::Vector3D(0.0f, 0.0f, 0.0f);
    // The balance has three components; the fourth register always gets 1, with or without a
    // sprite, so that the result fills four values as a colour does.
    writeScriptValues(value.x, value.y, value.z, 1.0f);
}

float SQSpriteCommon::getColorBalanceTimer()
{
    return sprite() ? sprite()->colorBalance.m_timer : 0.0f;
}

void SQSpriteCommon::setColorBalanceTimer(float ms)
{
    // Colour balance has a flag of its own. Raising dirty here instead would mark the placement as
    // changed and leave the colour balance unmarked.
    if (CSprite* s = sprite()) seekTween(s->colorBalance, ms, s->colorBalanceDirty);
}

void SQSpriteCommon::setColorHue(float value, int durationMs, int easing)
{
    if (CSprite* s = sprite()) s->setColorHue(value, milliseconds(durationMs), easing);
}

float SQSpriteCommon::getColorHue()
{
    // Hue, saturation, brightness and glow are four separate tweens, each with its own value and
    // timer, so they can run at the same time with different durations.
    return sprite() ? sprite()->hue.m_scaledValue : 0.0f;
}

float SQSpriteCommon::getColorHueTimer()
{
    return sprite() ? sprite()->hue.m_timer : 0.0f;
}

void SQSpriteCommon::setColorHueTimer(float ms)
{
    if (CSprite* s = sprite()) s->setColorHueTimer(ms);
}

void SQSpriteCommon::setColorSaturation(float value, int durationMs, int easing)
{
    if (CSprite* s = sprite()) s->setColorSaturation(value, milliseconds(durationMs), easing);
}

float SQSpriteCommon::getColorSaturation()
{
    return sprite() ? sprite()->saturation.m_scaledValue : 0.0f;
}

float SQSpriteCommon::getColorSaturationTimer()
{
    return sprite() ? sprite()->saturation.m_timer : 0.0f;
}

void SQSpriteCommon::setColorSaturationTimer(float ms)
{
    if (CSprite* s = sprite()) s->setColorSaturationTimer(ms);
}

void SQSpriteCommon::setColorBrightness(float value, int durationMs, int easing)
{
    if (CSprite* s = sprite()) s->setColorBrightness(value, milliseconds(durationMs), easing);
}

float SQSpriteCommon::getColorBrightness()
{
    return sprite() ? sprite()->brightness.m_scaledValue : 0.0f;
}

float SQSpriteCommon::getColorBrightnessTimer()
{
    return sprite() ? sprite()->brightness.m_timer : 0.0f;
}

void SQSpriteCommon::setColorBrightnessTimer(float ms)
{
    if (CSprite* s = sprite()) s->setColorBrightnessTimer(ms);
}

void SQSpriteCommon::setColorGlow(float value, int durationMs, int easing)
{
    if (CSprite* s = sprite()) s->setColorGlow(value, milliseconds(durationMs), easing);
}

float SQSpriteCommon::getColorGlow()
{
    return sprite() ? sprite()->glow.m_scaledValue : 0.0f;
}

float SQSpriteCommon::getColorGlowTimer()
{
    return sprite() ? sprite()->glow.m_timer : 0.0f;
}

void SQSpriteCommon::setColorGlowTimer(float ms)
{
    if (CSprite* s = sprite()) s->setColorGlowTimer(ms);
}

void SQSpriteCommon::setNegaposiPower(float value, int durationMs, int easing)
{
    if (CSprite* s = sprite()) s->setNegaposiPower(value, milliseconds(durationMs), easing);
}

float SQSpriteCommon::getNegaposiPower()
{
    return sprite() ? sprite()->negaposiPower.m_scaledValue : 0.0f;
}

float SQSpriteCommon::getNegaposiPowerTimer()
{
    return sprite() ? sprite()->negaposiPower.m_timer : 0.0f;
}

void SQSpriteCommon::setNegaposiPowerTimer(float ms)
{
    if (CSprite* s = sprite()) s->setNegaposiPowerTimer(ms);
}

void SQSpriteCommon::setMonochromePower(float power, float cb, float cr, int durationMs, int easing)
{
    // Power, Cb and Cr travel in one three-component tween. They start together and share one
    // duration and easing; a script cannot run one of them alone.
    if (CSprite* s = sprite()) s->setMonochromePower(power, cb, cr, milliseconds(durationMs), easing);
}

float SQSpriteCommon::getMonochromePower()
{
    // In the monochrome record x holds the power, y the Cb and z the Cr, and the three getters
    // depend on that order.
    return sprite() ? sprite()->monochrome.m_scaledValue.x : 0.0f;
}

float SQSpriteCommon::getMonochromeCb()
{
    return sprite() ? sprite()->monochrome.m_scaledValue.y : 0.0f;
}

float SQSpriteCommon::getMonochromeCr()
{
    return sprite() ? sprite()->monochrome.m_scaledValue.z : 0.0f;
}

float SQSpriteCommon::getMonochromePowerTimer()
{
    // There is one timer for the three monochrome values, so this also tells how far Cb and Cr
    // have come.
    return sprite() ? sprite()->monochrome.m_timer : 0.0f;
}

void SQSpriteCommon::setMonochromePowerTimer(float ms)
{
    if (CSprite* s = sprite()) seekTween(s->monochrome, ms, s->monochromeDirty);
}

void SQSpriteCommon::setSepiaPower(float value, int durationMs, int easing)
{
    if (CSprite* s = sprite()) s->setSepiaPower(value, milliseconds(durationMs), easing);
}

float SQSpriteCommon::getSepiaPower()
{
    return sprite() ? sprite()->sepiaPower.m_scaledValue : 0.0f;
}

float SQSpriteCommon::getSepiaPowerTimer()
{
    return sprite() ? sprite()->sepiaPower.m_timer : 0.0f;
}

void SQSpriteCommon::setSepiaPowerTimer(float ms)
{
    if (CSprite* s = sprite()) s->setSepiaPowerTimer(ms);
}

void SQSpriteCommon::setShadingParameter(int level, float density)
{
    // Level and density come without a duration or an easing; only the shading power, set
    // separately by setShadingPower, is tweened.
    if (CSprite* s = sprite()) s->setShadingParameter(level, density);
}

int SQSpriteCommon::getShadingLevel()
{
    return sprite() ? sprite()->getShadingLevel() : 0;
}

float SQSpriteCommon::getShadingDensity()
{
    return sprite() ? sprite()->getShadingDensity() : 0.0f;
}

void SQSpriteCommon::setShadingPower(float power, int durationMs, int easing)
{
    if (CSprite* s = sprite()) s->setShadingPower(power, milliseconds(durationMs), easing);
}

float SQSpriteCommon::getShadingPower()
{
    return sprite() ? sprite()->getShadingPower() : 0.0f;
}

float SQSpriteCommon::getShadingPowerTimer()
{
    return sprite() ? sprite()->shadingPower.m_timer : 0.0f;
}

void SQSpriteCommon::setShadingPowerTimer(float ms)
{
    if (CSprite* s = sprite()) s->setShadingPowerTimer(ms);
}

void SQSpriteCommon::setColorLevel(float min, float max, float power, int durationMs, int easing)
{
    // Min, max and power are started by one call and share the single colorLevel tween, which is
    // why there is only one timer to read or seek.
    if (CSprite* s = sprite()) s->setColorLevel(min, max, power, milliseconds(durationMs), easing);
}

// The levels the sprite object last took; a sprite without one shows the
// identity levels 0, 1, 1.
float SQSpriteCommon::getColorLevelMin()
{
    // A missing sprite and a sprite without a sprite object both end as a null pointer here, so
    // the two cases get the same default answer.
    Vurne::ISpriteObject* object = sprite() ? sprite()->spriteObject : nullptr;
    return object ? object->GetColorLevelMin() : 0.0f;
}

float SQSpriteCommon::getColorLevelMax()
{
    Vurne::ISpriteObject* object = sprite() ? sprite()->spriteObject : nullptr;
    // The fallback is 1, not 0, even when there is no engine sprite at all: 0 for the minimum, 1
    // for the maximum and 1 for the power leave colours unchanged.
    return object ? object->GetColorLevelMax() : 1.0f;
}

float SQSpriteCommon::getColorLevelPower()
{
    Vurne::ISpriteObject* object = sprite() ? sprite()->spriteObject : nullptr;
    return object ? object->GetColorLevelPower() : 1.0f;
}

float SQSpriteCommon::getColorLevelTimer()
{
    return sprite() ? sprite()->colorLevel.m_timer : 0.0f;
}

void SQSpriteCommon::setColorLevelTimer(float ms)
{
    // This moves the tween and raises the flag but does not itself touch the sprite object, which
    // is where the three level getters read. A script should not expect them to show the new
    // position straight after the seek.
    if (CSprite* s = sprite()) seekTween(s->colorLevel, ms, s->colorLevelDirty);
}

// ---- effects with a centre and powers ----

void SQSpriteCommon::setRadialBlur(float centreX, float centreY, float fromPower, float toPower,
                                   int durationMs, int easing)
{
    // Both ends of the power are given by the script, unlike setRipple, setRaster and setLens,
    // which take a single target power.
    if (CSprite* s = sprite())
        s->setRadialBlur(centreX, centreY, fromPower, toPower, milliseconds(durationMs), easing);
}

float SQSpriteCommon::getRadialBlurPower()
{
    // The power is answered with or without a sprite object; only the timer below also asks for
    // one.
    return sprite() ? sprite()->radialBlurPower.m_scaledValue : 0.0f;
}

void SQSpriteCommon::getRadialBlurCenter()
{
    const Vurne::Vector2D centre = sprite() ? sprite()->getRadialBlurCenter() : Vurne::Vector2D();
    writeScriptPair(centre.x, centre.y);
}

// The power tween only runs on a sprite that has a sprite object.
float SQSpriteCommon::getRadialBlurTimer()
{
    // sprite() is tested first, so spriteObject is not read through a null pointer. Without a
    // sprite object the answer is 0, whatever the tween's record holds.
    return sprite() && sprite()->spriteObject ? sprite()->radialBlurPower.m_timer : 0.0f;
}

void SQSpriteCommon::setRadialBlurTimer(float ms)
{
    if (CSprite* s = sprite()) s->setRadialBlurTimer(ms);
}

void SQSpriteCommon::setDirectionalBlur(float directionX, float directionY, float fromPower, float toPower,
                                        int durationMs, int easing)
{
    if (CSprite* s = sprite())
        s->setDirectionalBlur(directionX, directionY, fromPower, toPower, milliseconds(durationMs), easing);
}

float SQSpriteCommon::getDirectionalBlurPower()
{
    return sprite() ? sprite()->directionalBlurPower.m_scaledValue : 0.0f;
}

void SQSpriteCommon::getDirectionalBlurDirection()
{
    const Vurne::Vector2D direction = sprite() ? sprite()->getDirectionalBlurDirection() : Vurne::Vector2D();
    writeScriptPair(direction.x, direction.y);
}

float SQSpriteCommon::getDirectionalBlurTimer()
{
    // The same condition as for the radial blur: no sprite object, no running time to report.
    return sprite() && sprite()->spriteObject ? sprite()->directionalBlurPower.m_timer : 0.0f;
}

void SQSpriteCommon::setDirectionalBlurTimer(float ms)
{
    if (CSprite* s = sprite()) s->setDirectionalBlurTimer(ms);
}

void SQSpriteCommon::setRipple(float centreX, float centreY, float power, float frequency, float speed,
                               int durationMs, int easing)
{
    // One call starts power, frequency and speed, which are kept as three tweens with the same
    // duration and easing. The phase is not among the arguments and has its own setter.
    if (CSprite* s = sprite())
        s->setRipple(centreX, centreY, power, frequency, speed, milliseconds(durationMs), easing);
}

void SQSpriteCommon::getRippleCenter()
{
    const Vurne::Vector2D centre = sprite() ? sprite()->getRippleCenter() : Vurne::Vector2D();
    writeScriptPair(centre.x, centre.y);
}

float SQSpriteCommon::getRipplePower()
{
    return sprite() ? sprite()->ripplePower.m_scaledValue : 0.0f;
}

float SQSpriteCommon::getRippleFrequency()
{
    return sprite() ? sprite()->rippleFrequency.m_scaledValue : 0.0f;
}

float SQSpriteCommon::getRippleSpeed()
{
    return sprite() ? sprite()->rippleSpeed.m_scaledValue : 0.0f;
}

float SQSpriteCommon::getRipplePhase()
{
    // The phase is a plain number on the sprite and not a tween, so it has no timer and no scaled
    // value.
    return sprite() ? sprite()->ripplePhase : 0.0f;
}

void SQSpriteCommon::setRipplePhase(float phase)
{
    CSprite* s = sprite();
    if (!s) return;
    s->ripplePhase = phase;
    // The field is written directly, so the flag must be raised here; without it nothing in this
    // method would tell the sprite that its ripple changed.
    s->rippleDirty = 1;
}

float SQSpriteCommon::getRippleTimer()
{
    // The power tween's timer stands for the whole ripple, since setRipple gives power, frequency
    // and speed the same duration.
    return sprite() ? sprite()->ripplePower.m_timer : 0.0f;
}

void SQSpriteCommon::setRippleTimer(float ms)
{
    if (CSprite* s = sprite()) s->setRippleTimer(ms);
}

void SQSpriteCommon::setRaster(float rotate, float power, float frequency, float speed, int durationMs,
                               int easing)
{
    // Follows the ripple's scheme with a rotation in place of the centre. The rotation is read
    // back from a tween as well, so it can change over the duration.
    if (CSprite* s = sprite())
        s->setRaster(rotate, power, frequency, speed, milliseconds(durationMs), easing);
}

float SQSpriteCommon::getRasterRotate()
{
    return sprite() ? sprite()->rasterRotate.m_scaledValue : 0.0f;
}

float SQSpriteCommon::getRasterPower()
{
    return sprite() ? sprite()->rasterPower.m_scaledValue : 0.0f;
}

float SQSpriteCommon::getRasterFrequency()
{
    return sprite() ? sprite()->rasterFrequency.m_scaledValue : 0.0f;
}

float SQSpriteCommon::getRasterSpeed()
{
    return sprite() ? sprite()->rasterSpeed.m_scaledValue : 0.0f;
}

float SQSpriteCommon::getRasterPhase()
{
    return sprite() ? sprite()->rasterPhase : 0.0f;
}

void SQSpriteCommon::setRasterPhase(float phase)
{
    CSprite* s = sprite();
    if (!s) return;
    s->rasterPhase = phase;
    // As with the ripple, the phase is a plain field, and the flag has to accompany each direct
    // write to it.
    s->rasterDirty = 1;
}

float SQSpriteCommon::getRasterTimer()
{
    // The power's timer answers for rotation, frequency and speed too, as setRaster passes one
    // duration for them all.
    return sprite() ? sprite()->rasterPower.m_timer : 0.0f;
}

void SQSpriteCommon::setRasterTimer(float ms)
{
    if (CSprite* s = sprite()) s->setRasterTimer(ms);
}

void SQSpriteCommon::setLens(float centreX, float centreY, float power, float radius, int durationMs,
                             int easing)
{
    // The order of arguments changes here: scripts give the centre first, CSprite takes power and
    // radius first and the centre last, as one vector. All four are floats on the script side, so
    // the compiler would not notice a mix-up.
    if (CSprite* s = sprite())
        s->setLens(power, radius, milliseconds(durationMs), easing, Vurne::Vector2D(centreX, centreY));
}

void SQSpriteCommon::getLensCenter()
{
    const Vurne::Vector2D centre = sprite() ? sprite()->getLensCenter() : Vurne::Vector2D();
    writeScriptPair(centre.x, centre.y);
}

float SQSpriteCommon::getLensPower()
{
    return sprite() ? sprite()->lensPower.m_scaledValue : 0.0f;
}

float SQSpriteCommon::getLensRadius()
{
    return sprite() ? sprite()->lensRadius.m_scaledValue : 0.0f;
}

float SQSpriteCommon::getLensTimer()
{
    // Power and radius are started together by setLens, so the power's timer serves for both.
    return sprite() ? sprite()->lensPower.m_timer : 0.0f;
}

void SQSpriteCommon::setLensTimer(float ms)
{
    if (CSprite* s = sprite()) s->setLensTimer(ms);
}

// ---- transition and shake ----

void SQSpriteCommon::transition(float from, float to, float vague, const char* maskName, int durationMs,
                                int easing)
{
    CSprite* s = sprite();
    if (!s) return;
    // The mask is loaded before the tween starts, so the transition begins with the mask named in
    // this call and not with the one from an earlier transition.
    s->loadTransitionMask(maskName, 0);
    s->transition(from, to, vague, milliseconds(durationMs), easing);
}

int SQSpriteCommon::isTransitioning()
{
    return sprite() ? sprite()->transitionTween.m_active : 0;
}

float SQSpriteCommon::getTransitionTimer()
{
    return sprite() ? sprite()->transitionTween.m_timer : 0.0f;
}

void SQSpriteCommon::setTransitionTimer(float ms)
{
    if (CSprite* s = sprite()) s->setTransitionTimer(ms);
}

void SQSpriteCommon::shake(const Vurne::Vector3D* from, const Vurne::Vector3D* to, int periodMs, int mode,
                           int durationMs, int easing, int swingEasing)
{
    // Two times are passed: the period of the swing and the duration of the whole shake. Both are
    // read as unsigned. The two easings are separate as well, and swapping them would compile
    // without a warning.
    if (CSprite* s = sprite())
        s->shake(orZero(from), orZero(to), milliseconds(periodMs), mode, milliseconds(durationMs), easing,
                 swingEasing);
}

void SQSpriteCommon::randomShake(const Vurne::Vector3D* from, const Vurne::Vector3D* to, int periodMs,
                                 int mode, int durationMs, int easing, int swingEasing)
{
    if (CSprite* s = sprite())
        s->randomShake(orZero(from), orZero(to), milliseconds(periodMs), mode, milliseconds(durationMs),
                       easing, swingEasing);
}

int SQSpriteCommon::isShaking()
{
    // A sprite may exist without a shake effect, so there are two pointers to check; both cases
    // fold into one null.
    CEffectShake* effect = sprite() ? sprite()->shakeEffect : nullptr;
    return effect ? effect->isActive() : 0;
}

float SQSpriteCommon::getShakeTimer()
{
    CEffectShake* effect = sprite() ? sprite()->shakeEffect : nullptr;
    return effect ? effect->getTimer() : 0.0f;
}

// NaN seeks to the start, as a negative time does.
void SQSpriteCommon::setShakeTimer(float ms)
{
    CEffectShake* effect = sprite() ? sprite()->shakeEffect : nullptr;
    if (!effect) return;
    // With a duration of 500, a time of 800 becomes 500 and -20 becomes 0. The comparison is
    // written as ms > 0 because it is false for NaN; turned round to test ms <= 0, NaN would reach
    // std::min as its first argument and come back out as NaN.
    const float t = ms > 0.0f ? std::min(ms, effect->getDuration()) : 0.0f;
    effect->setTimer(t);
}

// ---- paths and afterimages ----

void SQSpriteCommon::resetBezier()
{
    // Points and keys are added call by call, so a script that wants a new path resets first, then
    // adds its points, and begins last.
    if (CSprite* s = sprite()) s->bezier.reset();
}

void SQSpriteCommon::setBezier(float x, float y, float z)
{
    // Despite its name this adds one point to the path and does not replace those already there.
    if (CSprite* s = sprite()) s->bezier.addPoint(Vurne::Vector3D(x, y, z));
}

// A path that cannot begin keeps the progress's rate as it was.
void SQSpriteCommon::beginBezier(int durationMs, int easing)
{
    CSprite* s = sprite();
    if (!s) return;
    // A negative result from begin means that the path did not start. On success the progress
    // takes the time scale of the engine sprite, s->timeScale, and not this object's own member of
    // the same name.
    if (s->bezier.begin(milliseconds(durationMs), easing) >= 0) s->bezier.m_progress.m_rate = s->timeScale;
}

float SQSpriteCommon::getBezierTimer()
{
    return sprite() ? sprite()->bezier.m_progress.m_timer : 0.0f;
}

void SQSpriteCommon::setBezierTimer(float ms)
{
    if (CSprite* s = sprite()) s->setBezierTimer(ms);
}

void SQSpriteCommon::resetSpline()
{
    if (CSprite* s = sprite()) s->resetSpline();
}

void SQSpriteCommon::setSpline(float x, float y, float z, int timeMs, float keyValue)
{
    // The key time goes from int through unsigned to float. A negative time therefore becomes a
    // huge one, -1 about 4.29 billion ms, and whole milliseconds are exact only up to 16777216,
    // about 4.6 hours.
    if (CSprite* s = sprite())
        s->spline.addKey(static_cast<float>(static_cast<unsigned>(timeMs)), keyValue,
                         Vurne::Vector3D(x, y, z));
}

void SQSpriteCommon::beginSpline(int durationMs, int easing)
{
    // The spline starts through a CSprite method and the Bezier path through its own record, so
    // the time scale is set by hand only in beginBezier.
    if (CSprite* s = sprite()) s->beginSpline(milliseconds(durationMs), easing);
}

float SQSpriteCommon::getSplineTimer()
{
    return sprite() ? sprite()->spline.m_progress.m_timer : 0.0f;
}

void SQSpriteCommon::setSplineTimer(float ms)
{
    if (CSprite* s = sprite()) s->setSplineTimer(ms);
}

void SQSpriteCommon::setBlur(int enable, int count, float alpha, int intervalMs, int order, int fadeFlag)
{
    // Interval and alpha change places on the way: scripts give alpha before the interval, CSprite
    // takes the interval first. Int and float convert silently, so a wrong order would still
    // compile.
    if (CSprite* s = sprite()) s->setBlur(enable, count, milliseconds(intervalMs), alpha, order, fadeFlag);
}

void SQSpriteCommon::setBlurMode(int mode)
{
    CSprite* s = sprite();
    if (!s) return;
    // The mode is stored twice, on the sprite and in its afterimage history. Both are written
    // together so that they cannot disagree after this call.
    s->blurMode = mode;
    s->blurHistory.mode = mode;
}

// ---- split actions ----

void SQSpriteCommon::splitFace(int rows, int columns, float ratio, int seed, int mode)
{
    if (CSprite* s = sprite()) s->splitFace(rows, columns, ratio, seed, mode);
}

void SQSpriteCommon::clearSplitAction()
{
    CSprite* s = sprite();
    if (!s) return;
    s->splitActions.clear();
    // getSplitActionTimer adds this extra time to its answer, so what an earlier sequence left
    // here must go together with the stages.
    s->splitExtraTime = 0.0f;
}

void SQSpriteCommon::pushSplitAction(SquirrelObject stage)
{
    SSplitActionDesc desc;
    // The table is read before the sprite is looked up. A nonzero result means that it was not a
    // usable stage, and desc is then dropped without reaching the sprite.
    if (readSplitActionTable(stage, desc) != 0) return;
    if (CSprite* s = sprite()) s->pushSplitAction(desc);
}

void SQSpriteCommon::beginSplitAction(float startFraction, float endFraction, int durationMs, int easing,
                                      int continueFlag)
{
    // The fractions mark the part of the action to play and are passed on unchecked, as is the
    // continue flag.
    if (CSprite* s = sprite())
        s->beginSplitAction(startFraction, endFraction, milliseconds(durationMs), easing, continueFlag);
}

float SQSpriteCommon::getSplitActionTimer()
{
    // The timer shown to scripts is a sum: with the tween at 120 ms and 300 ms of extra time the
    // answer is 420. The addition binds before ?:, so without a sprite the answer is just 0.
    return sprite() ? sprite()->splitTime.m_timer + sprite()->splitExtraTime : 0.0f;
}

void SQSpriteCommon::setSplitActionTimer(float ms)
{
    if (CSprite* s = sprite()) s->setSplitActionTimer(ms);
}

// ---- page turn ----

void SQSpriteCommon::setPageAction(SquirrelObject backTextureName, int mode)
{
    // The type is checked before the sprite, so a number or a table throws even on an object that
    // has no engine sprite. Null is accepted.
    if (!backTextureName.IsNull() && backTextureName.GetType() != OT_STRING)
        throw SquirrelError(kIncorrectArgument);
    CSprite* s = sprite();
    if (!s) return;
    std::string name;
    if (!backTextureName.IsNull()) {
        // sq_objtostring needs the address of a handle, hence the local. Its characters belong to
        // the Squirrel string, which backTextureName keeps alive while they are copied into name.
        HSQOBJECT handle = backTextureName.GetObjectHandle();
        name = sq_objtostring(&handle);
    }
    s->setPageAction(name, mode);
}

void SQSpriteCommon::beginPageAction(float from, float to, int durationMs, int easing)
{
    if (CSprite* s = sprite()) s->beginPageAction(from, to, milliseconds(durationMs), easing);
}

float SQSpriteCommon::getPageMove()
{
    return sprite() ? sprite()->pageMove.m_scaledValue : 0.0f;
}

float SQSpriteCommon::getPageActionTimer()
{
    // The page action is driven by the pageMove tween; its value is what getPageMove reports, and
    // its timer is the action's timer.
    return sprite() ? sprite()->pageMove.m_timer : 0.0f;
}

void SQSpriteCommon::setPageActionTimer(float ms)
{
    if (CSprite* s = sprite()) s->setPageActionTimer(ms);
}

void SQSpriteCommon::setPageDirection(float degrees, int durationMs, int easing)
{
    // The angle is passed in degrees just as the script gave it; no conversion takes place at this
    // level.
    if (CSprite* s = sprite()) s->setPageDirection(degrees, milliseconds(durationMs), easing);
}

float SQSpriteCommon::getPageDirection()
{
    return sprite() ? sprite()->pageDirection.m_scaledValue : 0.0f;
}

float SQSpriteCommon::getPageDirectionTimer()
{
    return sprite() ? sprite()->pageDirection.m_timer : 0.0f;
}

void SQSpriteCommon::setPageDirectionTimer(float ms)
{
    if (CSprite* s = sprite()) s->setPageDirectionTimer(ms);
}

void SQSpriteCommon::setPageRadius(float radius, int durationMs, int easing)
{
    if (CSprite* s = sprite()) s->setPageRadius(radius, milliseconds(durationMs), easing);
}

float SQSpriteCommon::getPageRadius()
{
    return sprite() ? sprite()->pageRadius.m_scaledValue : 0.0f;
}

float SQSpriteCommon::getPageRadiusTimer()
{
    return sprite() ? sprite()->pageRadius.m_timer : 0.0f;
}

void SQSpriteCommon::setPageRadiusTimer(float ms)
{
    if (CSprite* s = sprite()) s->setPageRadiusTimer(ms);
}

void SQSpriteCommon::setPageBackColor(float r, float g, float b, int durationMs, int easing)
{
    if (CSprite* s = sprite()) s->setPageBackColor(r, g, b, milliseconds(durationMs), easing);
}

void SQSpriteCommon::getPageBackColor()
{
    const Vurne::Vector3D colour =
        sprite() ? sprite()->pageBackColor.m_scaledValue : Vurne::Vector3D(0.0f, 0.0f, 0.0f);
    // The fourth value is a fixed 1, not the opacity of the page's back. That has its own tween
    // and is read with getPageBackAlpha.
    writeScriptValues(colour.x, colour.y, colour.z, 1.0f);
}

float SQSpriteCommon::getPageBackColorTimer()
{
    return sprite() ? sprite()->pageBackColor.m_timer : 0.0f;
}

void SQSpriteCommon::setPageBackColorTimer(float ms)
{
    // The back colour is a vector tween, so it is seeked on the record and marks the page state;
    // the other page timers go through CSprite's methods.
    if (CSprite* s = sprite()) seekTween(s->pageBackColor, ms, s->pageDirty);
}

void SQSpriteCommon::setPageBackAlpha(float alpha, int durationMs, int easing)
{
    if (CSprite* s = sprite()) s->setPageBackAlpha(alpha, milliseconds(durationMs), easing);
}

float SQSpriteCommon::getPageBackAlpha()
{
    return sprite() ? sprite()->pageBackAlpha.m_scaledValue : 0.0f;
}

float SQSpriteCommon::getPageBackAlphaTimer()
{
    return sprite() ? sprite()->pageBackAlpha.m_timer : 0.0f;
}

void SQSpriteCommon::setPageBackAlphaTimer(float ms)
{
    if (CSprite* s = sprite()) s->setPageBackAlphaTimer(ms);
}

}  // namespace Vaskel::Squirrel
