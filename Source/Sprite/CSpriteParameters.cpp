// CSprite's animated parameters: the set, seek and read operations, the time
// scale and the per-frame update. Nothing here talks to the device except
// the few effect setters that show their first value at once; prepareRender
// pushes the rest.
#include <algorithm>
#include <cmath>

#include "App/CApp.h"
#include "Sound/SVolumeControl.h"
#include "Sprite/CSprite.h"
#include "Tween/CEffectRandomShake.h"
#include "Tween/CEffectShake.h"
#include "Tween/TweenFrameTime.h"
#include "Vurne/IMovie.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ISpriteObject.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

// Split-action time runs 16 ms per frame step.
constexpr float kSplitMsPerFrame = 16.0f;
// Floor for the trail interval in setBlur: a shorter request, 0 included, becomes 16 ms.
constexpr unsigned kMinBlurIntervalMs = 16;

// Starts a tween from where it stands.
template <class Tween, class Value>
void retarget(Tween& tween, const Value& to, unsigned durationMs, int easing)
{
    // The start is the unscaled m_value, so a call in the middle of a run continues without a
    // jump: a fade standing at 0.4 and sent to 1 runs from 0.4 to 1.
    tween.start(tween.m_value, to, durationMs, easing);
}

// Corner index rule: negative means all four, 0..3 one, anything else none.
template <class Visit>
void forCorners(int corner, Visit&& visit)
{
    if (corner < 0) {
        for (int i = 0; i < 4; ++i) visit(i);
    } else if (corner < 4) {
        visit(corner);
    }
}

// Puts a tween at rest on a value it did not tween to (a path's point).
void holdAt(CTweenValue3D& tween, const Vurne::Vector3D& value)
{
    // The tween is brought to rest first, so that finish() cannot replace the held value. Writing
    // m_value does not refresh m_scaledValue, which is why the scaled copy is worked out by hand
    // below.
    tween.finish();
    tween.m_value = value;
    tween.m_scaledValue = value * tween.m_scale;
}

}  // namespace

uint8_t CSprite::alphaByte() const
{
    const float value = fade.m_scaledValue;
    const float clamped = value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;  // NaN gives 0
    // The cast drops the fraction: 0.5 gives 127.5 and so 127, and only a full 1 reaches 255.
    return static_cast<uint8_t>(clamped * 255.0f);
}

void CSprite::setFade(float to, unsigned durationMs, int easing)
{
    retarget(fade, to, durationMs, easing);
    dirty = 1;
}

void CSprite::move(float x, float y, unsigned durationMs, int easing)
{
    // Depth is pinned to where it stands now. If a move3D is taking z from 0 to 10 and has reached
    // 5, this call ends that part and z stays at 5.
    move3D(x, y, position.m_value.z, durationMs, easing);
}

void CSprite::move3D(float x, float y, float z, unsigned durationMs, int easing)
{
    retarget(position, Vurne::Vector3D(x, y, z), durationMs, easing);
    // Both paths have to go: update() restarts position on a path's point whenever the path
    // reports a change, which would override this move.
    spline.reset();
    bezier.reset();
    dirty = 1;
}

void CSprite::moveVertex(int corner, float x, float y, unsigned durationMs, int easing)
{
    forCorners(corner, [&](int i) { retarget(vertexOffsets[i], Vurne::Vector2D(x, y), durationMs, easing); });
    // A running tween raises dirty in the update as it moves.
    if (durationMs == 0) dirty = 1;
}

void CSprite::setScale(float x, float y, unsigned durationMs, int easing)
{
    retarget(scale, Vurne::Vector2D(x, y), durationMs, easing);
    dirty = 1;
}

void CSprite::rotate(float x, float y, float z, unsigned durationMs, int easing)
{
    retarget(rotation, Vurne::Vector3D(x, y, z), durationMs, easing);
    dirty = 1;
}

void CSprite::scroll(float x, float y, unsigned durationMs, int easing)
{
    // The tweened value is a speed, not a destination. update() adds it to uvOffset on every call,
    // also after the tween has ended, so 0.01 at rate 1 shifts the picture by 0.5 in 50 updates
    // and goes on until the speed is set to 0. No flag is needed here, as update() raises dirty
    // while the speed is not zero.
    retarget(scrollTween, Vurne::Vector2D(x, y), durationMs, easing);
}

void CSprite::setColor(int corner, float r, float g, float b, unsigned durationMs, int easing)
{
    // Each corner has its own tween and starts from its own present colour, so corners that differ
    // now stay different until the run ends.
    forCorners(corner,
               [&](int i) { retarget(cornerColorTweens[i], Vurne::Vector3D(r, g, b), durationMs, easing); });
    cornerColorDirty = 1;
}

void CSprite::setColorBalance(float r, float g, float b, unsigned durationMs, int easing)
{
    retarget(colorBalance, Vurne::Vector3D(r, g, b), durationMs, easing);
    colorBalanceDirty = 1;
}

void CSprite::setColorHue(float value, unsigned durationMs, int easing)
{
    // Without a sprite object the request is dropped, not kept for later: neither the tween nor
    // the flag changes. Saturation, brightness, glow and shading follow the same rule.
    if (!spriteObject) return;
    retarget(hue, value, durationMs, easing);
    hueDirty = 1;
}

void CSprite::setColorSaturation(float value, unsigned durationMs, int easing)
{
    if (!spriteObject) return;
    retarget(saturation, value, durationMs, easing);
    saturationDirty = 1;
}

void CSprite::setColorBrightness(float value, unsigned durationMs, int easing)
{
    if (!spriteObject) return;
    retarget(brightness, value, durationMs, easing);
    brightnessDirty = 1;
}

void CSprite::setColorGlow(float value, unsigned durationMs, int easing)
{
    if (!spriteObject) return;
    retarget(glow, value, durationMs, easing);
    glowDirty = 1;
}

void CSprite::setNegaposiPower(float value, unsigned durationMs, int easing)
{
    // Unlike the hue group, this is kept without a sprite object too: the tween starts and the
    // flag is raised in any case.
    retarget(negaposiPower, value, durationMs, easing);
    negaposiDirty = 1;
}

void CSprite::setMonochromePower(float power, float cb, float cr, unsigned durationMs, int easing)
{
    // Power, cb and cr travel as x, y and z of one tween, so they share a duration and an easing
    // and arrive together.
    retarget(monochrome, Vurne::Vector3D(power, cb, cr), durationMs, easing);
    monochromeDirty = 1;
}

void CSprite::setSepiaPower(float value, unsigned durationMs, int easing)
{
    retarget(sepiaPower, value, durationMs, easing);
    sepiaDirty = 1;
}

void CSprite::setShadingPower(float power, unsigned durationMs, int easing)
{
    if (!spriteObject) return;
    retarget(shadingPower, power, durationMs, easing);
    shadingDirty = 1;
}

void CSprite::setColorLevel(float min, float max, float power, unsigned durationMs, int easing)
{
    retarget(colorLevel, Vurne::Vector3D(min, max, power), durationMs, easing);
    // A running tween raises its flag in the update as it moves.
    if (spriteObject && durationMs == 0) {
        // An immediate change raises no flag here, so the levels are handed to the object directly
        // and committed. Without a sprite object they are held in the tween alone.
        spriteObject->SetColorLevel(min, max, power);
        spriteObject->Commit();
    }
}

void CSprite::transition(float from, float to, float vague, unsigned durationMs, int easing)
{
    // The run begins at the given value, wherever the previous transition stood. The vague amount
    // is not tweened and applies at once.
    transitionTween.start(from, to, durationMs, easing);
    transitionVague = vague;
    transitionDirty = 1;
}

void CSprite::setVolume(float value, unsigned durationMs, int easing)
{
    // update() advances this tween only while a movie is set, so a ramp started without one does
    // not progress.
    retarget(volume, value, durationMs, easing);
}

void CSprite::setRadialBlur(float cx, float cy, float fromPower, float toPower, unsigned durationMs,
                            int easing)
{
    if (!spriteObject) return;
    radialBlurCenter = Vurne::Vector2D(cx, cy);
    // The centre is not tweened: it jumps to the new place while the power runs from fromPower to
    // toPower.
    spriteObject->SetRadialBlurCenter(radialBlurCenter);
    radialBlurPower.start(fromPower, toPower, durationMs, easing);
    radialBlurDirty = 1;
    // Read after start(), so that the object receives a value of the new run and not the last one
    // of the previous run.
    spriteObject->SetRadialBlurPower(radialBlurPower.m_scaledValue);
}

void CSprite::setDirectionalBlur(float dx, float dy, float fromPower, float toPower, unsigned durationMs,
                                 int easing)
{
    if (!spriteObject) return;
    directionalBlurDirection = Vurne::Vector2D(dx, dy);
    // As with the radial centre, the direction changes at once and only the power is animated.
    spriteObject->SetDirectionalBlurDirection(directionalBlurDirection);
    directionalBlurPower.start(fromPower, toPower, durationMs, easing);
    directionalBlurDirty = 1;
    spriteObject->SetDirectionalBlurPower(directionalBlurPower.m_scaledValue);
}

void CSprite::setRipple(float cx, float cy, float power, float frequency, float speed, unsigned durationMs,
                        int easing)
{
    if (!spriteObject) return;
    rippleCenter = Vurne::Vector2D(cx, cy);
    retarget(ripplePower, power, durationMs, easing);
    retarget(rippleFrequency, frequency, durationMs, easing);
    // The speed is not sent to the object. update() adds it up into ripplePhase, so a change of
    // speed bends the motion from the current phase instead of restarting it.
    retarget(rippleSpeed, speed, durationMs, easing);
    spriteObject->SetRippleFrequency(rippleFrequency.m_scaledValue);
    spriteObject->SetRipplePower(ripplePower.m_scaledValue);
    spriteObject->SetRippleCenter(rippleCenter);
    rippleDirty = 1;
}

void CSprite::setRaster(float rotate, float power, float frequency, float speed, unsigned durationMs,
                        int easing)
{
    if (!spriteObject) return;
    retarget(rasterRotate, rotate, durationMs, easing);
    retarget(rasterPower, power, durationMs, easing);
    retarget(rasterFrequency, frequency, durationMs, easing);
    // Handled like the ripple speed: it reaches the picture through rasterPhase, which update()
    // advances.
    retarget(rasterSpeed, speed, durationMs, easing);
    spriteObject->SetRasterFrequency(rasterFrequency.m_scaledValue);
    spriteObject->SetRasterPower(rasterPower.m_scaledValue);
    spriteObject->SetRasterRotate(rasterRotate.m_scaledValue);
    rasterDirty = 1;
}

void CSprite::setLens(float power, float radius, unsigned durationMs, int easing,
                      const Vurne::Vector2D& centre)
{
    if (!spriteObject) return;
    // The lens centre glides with power and radius over the same duration, where the ripple and
    // radial blur centres jump.
    retarget(lensCenter, centre, durationMs, easing);
    retarget(lensPower, power, durationMs, easing);
    retarget(lensRadius, radius, durationMs, easing);
    spriteObject->SetLensCenter(lensCenter.m_scaledValue);
    spriteObject->SetLensPower(lensPower.m_scaledValue);
    spriteObject->SetLensRadius(lensRadius.m_scaledValue);
    lensDirty = 1;
}

void CSprite::setPageDirection(float degrees, unsigned durationMs, int easing)
{
    retarget(pageDirection, degrees, durationMs, easing);
    pageDirty = 1;
}

void CSprite::setPageRadius(float radius, unsigned durationMs, int easing)
{
    retarget(pageRadius, radius, durationMs, easing);
    pageDirty = 1;
}

void CSprite::setPageBackColor(float r, float g, float b, unsigned durationMs, int easing)
{
    retarget(pageBackColor, Vurne::Vector3D(r, g, b), durationMs, easing);
    pageDirty = 1;
}

void CSprite::setPageBackAlpha(float alpha, unsigned durationMs, int easing)
{
    retarget(pageBackAlpha, alpha, durationMs, easing);
    pageDirty = 1;
}

void CSprite::setPageAction(const std::string& backTextureName, int mode)
{
    // Texture and mode are stored nowhere in the sprite. Called without a sprite object, this only
    // raises pageDirty and the two settings are lost.
    if (spriteObject) {
        Vurne::ITexture* back = nullptr;
        CApp* app = CApp::instance;
        if (!backTextureName.empty() && app && app->renderDevice)
            back = app->renderDevice->LoadTexture(backTextureName.c_str(), 0, nullptr);
        // With an empty name, or no app or render device, back is still null here and is handed
        // over as such; the mode is set all the same.
        spriteObject->SetPageBackTexture(back);
        spriteObject->SetPageMode(mode);
        // Gives up the reference this method got from LoadTexture, so back must not be used below
        // this line.
        Vurne::SafeRelease(back);
    }
    pageDirty = 1;
}

void CSprite::beginPageAction(float from, float to, unsigned durationMs, int easing)
{
    // The page starts at the given position, even if an earlier page action is still under way.
    pageMove.start(from, to, durationMs, easing);
    pageDirty = 1;
}

void CSprite::replaceShake(CEffectShake* effect, const Vurne::Vector3D& from, const Vurne::Vector3D& to,
                           unsigned periodMs, int mode, unsigned durationMs, int easing, int swingEasing)
{
    // The sprite holds one shake at a time and owns it: the old effect is released here, and the
    // new one passes into the sprite's keeping, so the caller must not release it.
    if (shakeEffect) shakeEffect->release();
    shakeEffect = effect;
    shakeEffect->start(from, to, periodMs, mode, durationMs, easing, swingEasing);
    // setTimeScale() reaches only the effect that exists when it is called, so a new one has to be
    // given the current factor here.
    shakeEffect->setRate(timeScale);
}

void CSprite::shake(const Vurne::Vector3D& from, const Vurne::Vector3D& to, unsigned periodMs, int mode,
                    unsigned durationMs, int easing, int swingEasing)
{
    replaceShake(new CEffectShake(), from, to, periodMs, mode, durationMs, easing, swingEasing);
}

void CSprite::randomShake(const Vurne::Vector3D& from, const Vurne::Vector3D& to, unsigned periodMs, int mode,
                          unsigned durationMs, int easing, int swingEasing)
{
    replaceShake(new CEffectRandomShake(), from, to, periodMs, mode, durationMs, easing, swingEasing);
}

void CSprite::setBlur(int enable, int count, unsigned intervalMs, float alpha, int order, int fadeFlag)
{
    // Old trail pictures are thrown away on every call, also when only the alpha or the order
    // changes, so the trail builds up anew.
    blurHistory.frames.clear();
    blurHistory.drawList.clear();
    // A negative count is no trail; a huge one is cut to what a trail holds.
    blurHistory.count = enable && count > 0 ? SBlurHistory::limitCount(static_cast<uint32_t>(count)) : 0u;
    // Example: setBlur(1, -3, 10, ...) ends with count 0, an interval of 16 and room for one entry
    // in the draw list.
    blurHistory.intervalMs = intervalMs >= kMinBlurIntervalMs ? intervalMs : kMinBlurIntervalMs;
    blurHistory.alpha = alpha;
    blurHistory.order = order;
    blurHistory.fade = fadeFlag;
    // Takes blurMode as it stands at this call.
    blurHistory.mode = blurMode;
    // One entry more than the trail's count.
    blurHistory.drawList.reserve(blurHistory.count + 1);
    instanceCountDirty = 1;
    dirty = 1;
}

void CSprite::resetSpline()
{
    // The sprite stays where the spline last put it, because the position tween is left alone.
    spline.reset();
}

void CSprite::beginSpline(unsigned durationMs, int easing)
{
    spline.begin(durationMs, easing);
    // One path at a time may drive the position, so starting the spline ends a Bezier run.
    bezier.reset();
    // Puts the sprite on the spline's value now, without waiting for the next update(), and stops
    // any move still running.
    holdAt(position, spline.m_value);
    dirty = 1;
}

// Seeks.

void CSprite::setFadeTimer(float t)
{
    fade.setTimer(t);
    dirty = 1;
}

void CSprite::setTransitionTimer(float t)
{
    // Seeking needs something to draw, although transition() itself can be called without it.
    if (!drawObject()) return;
    transitionTween.setTimer(t);
    transitionDirty = 1;
}

void CSprite::setRadialBlurTimer(float t)
{
    if (!spriteObject) return;
    radialBlurPower.setTimer(t);
    // The power is sent at once as well as flagged, while the ripple, raster and lens seeks below
    // only raise their flag.
    spriteObject->SetRadialBlurPower(radialBlurPower.m_scaledValue);
    radialBlurDirty = 1;
}

void CSprite::setDirectionalBlurTimer(float t)
{
    if (!spriteObject) return;
    directionalBlurPower.setTimer(t);
    spriteObject->SetDirectionalBlurPower(directionalBlurPower.m_scaledValue);
    directionalBlurDirty = 1;
}

void CSprite::setSplineTimer(float t)
{
    if (spline.m_segments.empty()) return;
    // Times outside the run stick to its ends: with a duration of 1000, a t of 1500 becomes 1000
    // and -20 becomes 0. std::clamp requires that the duration is not negative.
    spline.setTimer(std::clamp(t, 0.0f, spline.m_progress.m_duration));
    holdAt(position, spline.m_value);
    dirty = 1;
}

void CSprite::setBezierTimer(float t)
{
    if (bezier.m_points.empty()) return;
    bezier.setTimer(t);
    // The point is worked out explicitly after the seek, since holdAt() reads m_point directly and
    // would otherwise place the sprite on the old one.
    bezier.evaluate();
    holdAt(position, bezier.m_point);
    dirty = 1;
}

void CSprite::setVolumeTimer(float t)
{
    volume.setTimer(t);
    // Volume has no dirty flag, so the new level is pushed here.
    updateMovieVolume();
}

void CSprite::setRippleTimer(float t)
{
    if (!spriteObject) return;
    ripplePower.setTimer(t);
    rippleFrequency.setTimer(t);
    rippleSpeed.setTimer(t);
    rippleDirty = 1;
}

void CSprite::setRasterTimer(float t)
{
    if (!spriteObject) return;
    rasterPower.setTimer(t);
    rasterFrequency.setTimer(t);
    rasterSpeed.setTimer(t);
    rasterRotate.setTimer(t);
    rasterDirty = 1;
}

void CSprite::setLensTimer(float t)
{
    if (!spriteObject) return;
    lensPower.setTimer(t);
    lensCenter.setTimer(t);
    lensRadius.setTimer(t);
    lensDirty = 1;
}

void CSprite::setNegaposiPowerTimer(float t)
{
    negaposiPower.setTimer(t);
    negaposiDirty = 1;
}

void CSprite::setSepiaPowerTimer(float t)
{
    sepiaPower.setTimer(t);
    sepiaDirty = 1;
}

void CSprite::setShadingPowerTimer(float t)
{
    shadingPower.setTimer(t);
    shadingDirty = 1;
}

void CSprite::setColorHueTimer(float t)
{
    hue.setTimer(t);
    hueDirty = 1;
}

void CSprite::setColorSaturationTimer(float t)
{
    saturation.setTimer(t);
    saturationDirty = 1;
}

void CSprite::setColorBrightnessTimer(float t)
{
    brightness.setTimer(t);
    brightnessDirty = 1;
}

void CSprite::setColorGlowTimer(float t)
{
    glow.setTimer(t);
    glowDirty = 1;
}

void CSprite::setColorTimer(int corner, float t)
{
    // A corner of -1 seeks all four tweens to the same t; a corner above 3 seeks none, though the
    // flag is still raised.
    forCorners(corner, [&](int i) { cornerColorTweens[i].setTimer(t); });
    cornerColorDirty = 1;
}

void CSprite::setSplitActionTimer(float t)
{
    splitTime.setTimer(t);
    // m_timer is read after the seek, so the difference is the part of t the tween did not take:
    // if its timer stops at 1000, a t of 1300 leaves 300. Without splitContinue nothing runs past
    // the end.
    splitExtraTime = splitContinue ? std::max(0.0f, t - splitTime.m_timer) : 0.0f;
    splitPoseDirty = 1;
}

void CSprite::setPageDirectionTimer(float t)
{
    pageDirection.setTimer(t);
    pageDirty = 1;
}

void CSprite::setPageRadiusTimer(float t)
{
    pageRadius.setTimer(t);
    pageDirty = 1;
}

void CSprite::setPageBackAlphaTimer(float t)
{
    pageBackAlpha.setTimer(t);
    pageDirty = 1;
}

void CSprite::setPageActionTimer(float t)
{
    pageMove.setTimer(t);
    pageDirty = 1;
}

// Reads.

Vurne::Vector4D CSprite::getColor(int corner) const
{
    // A negative corner does not mean all corners here, as it does in the setters; it gives a
    // default vector. The alpha of a valid corner is the sprite's fade, which all four share.
    if (corner < 0 || corner > 3) return {};
    return Vurne::Vector4D(cornerColorTweens[corner].m_scaledValue, fade.m_scaledValue);
}

Vurne::Vector4D CSprite::getPageBackColor() const
{
    // Alpha is fixed at 1; the value animated by setPageBackAlpha() is not part of this result.
    return Vurne::Vector4D(pageBackColor.m_scaledValue, 1.0f);
}

void CSprite::setTimeScale(float factor)
{
    // The factor is stored besides being handed out, because advancePhase(), the split overrun and
    // later shakes read it from here. At 0.5 a phase moves half as far per frame step.
    timeScale = factor;
    forEachTween([factor](auto& tween) { tween.m_rate = factor; });
    if (shakeEffect) shakeEffect->setRate(factor);
    if (movie) movie->SetTimeScale(factor);
}

// The per-frame update.

void CSprite::advancePhase(float& phase, float speed)
{
    // Speed is in cycles per frame step: 0.02 at time scale 1 and a step of 1 comes round after 50
    // steps. The wrap keeps the sign, so 1.25 becomes 0.25 and -1.25 becomes -0.25.
    phase += TweenFrameTime::frameStep() * speed * timeScale;
    // Only the fraction counts; a phase that is no longer a number starts again.
    if (std::fabs(phase) >= 1.0f) phase -= std::trunc(phase);
    // This check must follow the wrap: an infinite phase minus its own truncation is not a number,
    // and is caught here as well.
    if (!std::isfinite(phase)) phase = 0.0f;
}

int CSprite::update()
{
    // The mask is built once, when the texture has finished loading. If that fails, buildHitMask()
    // clears pixelHit, which also keeps this from trying again every frame.
    if (clickable && pixelHit && hitMask.empty() && texture && !texture->IsLoading()) buildHitMask();
    // A camera can change the projection without any of the sprite's own values changing, so an
    // attached sprite counts as changed in every update.
    if (camera) dirty = 1;
    if (movie) {
        const int moved = volume.update();
        // The movie's level also depends on the volume control, so a change there is passed on
        // even when the sprite's own volume rests.
        if (moved || (volumeControl && volumeControl->isChanging())) updateMovieVolume();
    }
    if (fade.update()) dirty = 1;
    if (position.update()) dirty = 1;
    if (scale.update()) dirty = 1;
    if (rotation.update()) dirty = 1;
    if (transitionTween.update()) transitionDirty = 1;
    if (bezier.update()) {
        // A start with equal ends and no duration parks the position on the path's point. This has
        // to come after position.update(), so that the path has the last word; the spline, handled
        // next, wins over the Bezier if both report a change.
        position.start(bezier.m_point, bezier.m_point, 0u, 0);
        dirty = 1;
    }
    if (spline.update()) {
        position.start(spline.m_value, spline.m_value, 0u, 0);
        dirty = 1;
    }
    scrollTween.update();
    const Vurne::Vector2D scrolled = scrollTween.m_scaledValue;
    // Tests the speed, not whether the tween moved, because a steady speed must keep shifting the
    // picture after its tween has ended.
    if (!(scrolled == Vurne::Vector2D(0.0f, 0.0f))) {
        // The rate is applied here because it is not part of the scaled value; without it the
        // scroll would ignore the time scale once the speed is steady.
        uvOffset += scrolled * scrollTween.m_rate;
        dirty = 1;
    }
    if (shakeEffect && shakeEffect->isActive()) {
        shakeEffect->update();
        dirty = 1;
    }
    if (colorLevel.update()) colorLevelDirty = 1;
    if (radialBlurPower.update()) radialBlurDirty = 1;
    if (directionalBlurPower.update()) directionalBlurDirty = 1;

    if (ripplePower.update()) rippleDirty = 1;
    if (rippleFrequency.update()) rippleDirty = 1;
    // A change of speed alone raises no flag, since it shows only through the phase below.
    rippleSpeed.update();
    // The phase stands still when power, frequency or speed is zero, and then raises no flag. It
    // keeps its value meanwhile, so the ripple resumes from the same phase.
    if (ripplePower.m_scaledValue != 0.0f && rippleFrequency.m_scaledValue != 0.0f &&
        rippleSpeed.m_scaledValue != 0.0f) {
        advancePhase(ripplePhase, rippleSpeed.m_scaledValue);
        rippleDirty = 1;
    }
    if (rasterRotate.update()) rasterDirty = 1;
    if (rasterPower.update()) rasterDirty = 1;
    if (rasterFrequency.update()) rasterDirty = 1;
    rasterSpeed.update();
    if (rasterPower.m_scaledValue != 0.0f && rasterFrequency.m_scaledValue != 0.0f &&
        rasterSpeed.m_scaledValue != 0.0f) {
        // The raster has a phase of its own, so the two effects can run at different speeds.
        advancePhase(rasterPhase, rasterSpeed.m_scaledValue);
        rasterDirty = 1;
    }
    if (lensCenter.update()) lensDirty = 1;
    if (lensRadius.update()) lensDirty = 1;
    if (lensPower.update()) lensDirty = 1;

    // Pairs each single-value effect with the flag it raises. A tween of this kind advances only
    // if it is listed here or updated separately in this method.
    const std::pair<CTweenValue1D*, int*> effects[] = {{&hue, &hueDirty},
                                                       {&saturation, &saturationDirty},
                                                       {&brightness, &brightnessDirty},
                                                       {&glow, &glowDirty},
                                                       {&negaposiPower, &negaposiDirty},
                                                       {&sepiaPower, &sepiaDirty},
                                                       {&shadingPower, &shadingDirty}};
    for (const auto& [tween, flag] : effects) {
        if (tween->update()) *flag = 1;
    }
    if (monochrome.update()) monochromeDirty = 1;
    // The four corners share one flag, so a change in one marks the whole set.
    for (CTweenValue3D& colour : cornerColorTweens) {
        if (colour.update()) cornerColorDirty = 1;
    }
    if (colorBalance.update()) colorBalanceDirty = 1;
    if (pageDirection.update()) pageDirty = 1;
    if (pageMove.update()) pageDirty = 1;
    if (pageRadius.update()) pageDirty = 1;
    if (pageBackColor.update()) pageDirty = 1;
    if (pageBackAlpha.update()) pageDirty = 1;

    // While the tween runs, the overrun is held at 0. Afterwards, with splitContinue, the time
    // grows at the tween's average speed: from 0 to 500 over 1000 ms, a frame step of 1 at time
    // scale 1 adds 16 * 500 / 1000 = 8.
    if (splitTime.update()) {
        splitExtraTime = 0.0f;
        splitPoseDirty = 1;
    } else if (splitContinue) {
        // Pieces keep the time tween's last speed; a tween without duration has none.
        if (splitTime.m_duration > 0.0f)
            splitExtraTime += TweenFrameTime::frameStep() * kSplitMsPerFrame * timeScale *
                              (splitTime.m_end - splitTime.m_start) / splitTime.m_duration;
        // Raised even when the tween has no duration and the overrun did not grow.
        splitPoseDirty = 1;
    }
    for (CTweenValue2D& offset : vertexOffsets) {
        // This is the flag that moveVertex() leaves to the update for moves that take time.
        if (offset.update()) dirty = 1;
    }
    return 0;
}

}  // namespace Vaskel
