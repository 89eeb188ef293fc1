#pragma once
// SQSpriteCommon: the behaviour of the script methods that every script class
// over an engine sprite shares (SQSprite, SQSpriteMask and SQSpriteRenderTarget):
// placement, links and attachments, movie and capture, queries, and
// the frame operations. Each method works on "the engine sprite", sprite(),
// which the derived class makes (its create methods) and which this class
// owns: one reference, released when it is replaced and when the object goes.
// Without an engine sprite every method does nothing and answers 0.
//
// A derived script class registers the shared runs of SSharedRows (below)
// together with tables of its own rows, which take the member pointers from
// this class where the behaviour is shared:
//
//     using Shared = SQSpriteCommon::SSharedRows<SQSprite>;
//     static const SScriptMethod<SQSprite> maskAndSurface[] = {
//         {"setMask", &SQSpriteCommon::setMask},
//         {"setSurface", &SQSpriteCommon::setSurface},
//     };
//     RegisterScriptClass<SQSprite>(v, "SQSprite", {..., Shared::linkAndMotions(), maskAndSurface, ...});
//
// and puts its engine sprite in place with replaceSprite (then, after a
// successful create, finishCreate). A class whose engine object is not a
// CSprite overrides the frame operations it needs.
//
// Names of other objects are looked up in the owning task only; an unknown
// name, or an object of the wrong kind (a mask for setMask, a render target
// for setSurface, a displacement map for setDisplacementMap, a camera for
// setCamera), only clears the attachment. link never makes a loop: a name
// whose object lies below this sprite links to the task instead.
//
// Surface sprites (createScreen, createScene of SQSprite) show a screen-sized
// render texture published as "suf://" + the object's name. Their capture
// switch: switching it on calls BeginCapture at once; switching it off only
// marks clearPending, and the next update calls EndCapture, after which the
// texture keeps (freezes) its content.
#include <span>
#include <string>

#include "Script/SQRenderingObject.h"
#include "Vurne/Vector3D.h"

namespace Vaskel {
class CSprite;
}

namespace Vaskel::Squirrel {

template <class T>
struct SScriptMethod;

class SQSpriteCommon : public SQRenderingObject {
public:
    // The method rows that SQSprite, SQSpriteMask and SQSpriteRenderTarget
    // register alike, as runs that each class's table splices in at its own
    // places; the rows that differ stay in each class's own table, and so
    // do shared rows that stand alone between differing ones (a run of one
    // or two would only cut the tables up). Rows of class T for members of
    // this class (and of SQRenderingObject). The places keep each class's
    // order of registration, which scripts see: it lays out the class's
    // member table, whose order foreach over the class or an instance walks
    // and a saved instance lists its members in.
    template <class T>
    struct SSharedRows {
        // Priority and erase flag; link and the motions (fade to scroll);
        // the attachments other than mask and surface; blend mode, centre
        // and pivot; the motions' values; paths and afterimages.
        static std::span<const SScriptMethod<T>> priorityAndErase();
        static std::span<const SScriptMethod<T>> linkAndMotions();
        static std::span<const SScriptMethod<T>> attachments();
        static std::span<const SScriptMethod<T>> blendAndPivot();
        static std::span<const SScriptMethod<T>> motionGetters();
        static std::span<const SScriptMethod<T>> pathsAndAfterimages();
        // The colour setters (corner colour to glow) and the getters of hue
        // to glow; time scale and action-compatible mode; the colour
        // effects' setters and getters (negative to shading); colour level.
        static std::span<const SScriptMethod<T>> colourSetters();
        static std::span<const SScriptMethod<T>> colourAdjustmentGetters();
        static std::span<const SScriptMethod<T>> motionModes();
        static std::span<const SScriptMethod<T>> colourEffectSetters();
        static std::span<const SScriptMethod<T>> colourEffectGetters();
        static std::span<const SScriptMethod<T>> colourLevel();
        // Whether a motion runs (fading to shaking); the warp effects
        // (ripple, raster, lens, split face, page turn, UV offset); and the
        // timers of the motion values and of the effects, read and set.
        static std::span<const SScriptMethod<T>> motionStates();
        static std::span<const SScriptMethod<T>> warpEffects();
        static std::span<const SScriptMethod<T>> motionTimerGetters();
        static std::span<const SScriptMethod<T>> effectTimerGetters();
        static std::span<const SScriptMethod<T>> motionTimerSetters();
        static std::span<const SScriptMethod<T>> effectTimerSetters();
    };

    explicit SQSpriteCommon(const std::string& name);
    ~SQSpriteCommon() override;

    CSprite* sprite() const { return m_sprite; }

    // Placement, links and attachments.
    void link(const char* objectName);
    void setCenter(float x, float y);
    void setPivot(int x, int y);
    void setSurface(const char* renderTargetObjectName);
    void setMask(const char* maskObjectName);
    void setDisplacementMap(const char* displacementObjectName);
    // The texture name may be null (no dither texture).
    void setDither(int enable, int x, int y, SquirrelObject textureName);
    void setCamera(const char* cameraObjectName, float distance, float fov);
    void setBlendMode(int mode);
    void setTextureFiltering(int mode);
    void setClickable(int clickable, int pixelPrecise);
    void setChangeCursor(int change);
    void setActionCompatibleMode(int mode);
    void setTimeScale(float scale);
    void setUVOffset(float u, float v);
    void getUVOffset();

    // Movie and capture: with a movie the movie's operations; else, on a
    // surface sprite, the capture switch.
    void play(int loops);
    void stop();
    void pause();
    void onResume();
    void setCapture(int on);
    int isCaptureEnabled() { return captureEnabled; }
    int isPlaying();
    int isPaused();
    void setLoop(int count);
    void seek(int position);
    int getTotalTime();
    int getRemainTime();
    void addSoundGroup(const char* groupName, int priority, float duckFactor);
    void setVolumeControlFadeTime(int upMs, int upEasing, int downMs, int downEasing);

    // Queries.
    void getSizeOfSprite();  // the script method "getSize"
    int isOver();
    int isDeletedTexture();
    const char* getTransitionFilename();
    int saveImage(const char* path, int width, int height, int format);

    // Tweened parameters and effects. A setter starts the parameter's tween
    // from its current value (durationMs taken as unsigned, easing an
    // EasingType index); a timer setter seeks. Vector getters write into
    // SQMATH_RET_*. Corner indices of 4 or more are ignored (answers 0).
    void fade(float alpha, int durationMs, int easing);
    float getFade();
    float getFadeTimer();
    void setFadeTimer(float ms);
    int isFading();
    void move(float x, float y, int durationMs, int easing);
    void move3D(float x, float y, float z, int durationMs, int easing);
    void getMove();
    float getMoveTimer();
    void setMoveTimer(float ms);
    int isMoving();
    void moveVertex(int corner, float x, float y, int durationMs, int easing);
    void getVertexMove(int corner);
    float getMoveVertexTimer(int corner);
    void setMoveVertexTimer(int corner, float ms);
    void scale(float x, float y, int durationMs, int easing);
    void getScaleOfSprite();  // the script method "getScale"
    float getScaleTimer();
    void setScaleTimer(float ms);
    int isScaling();
    void rotate(float x, float y, float z, int durationMs, int easing);
    void getRotate();
    float getRotateTimer();
    void setRotateTimer(float ms);
    int isRotating();
    void scroll(float x, float y, int durationMs, int easing);
    void getScroll();
    float getScrollTimer();
    void setScrollTimer(float ms);
    void setVolume(float volume, int durationMs, int easing);
    float getVolume();
    float getVolumeTimer();
    void setVolumeTimer(float ms);

    // Colours and colour effects.
    void setColor(int corner, float r, float g, float b, int durationMs, int easing);
    void getColor(int corner);
    float getColorTimer(int corner);
    void setColorTimer(int corner, float ms);
    void setColorBalance(float r, float g, float b, int durationMs, int easing);
    void getColorBalance();
    float getColorBalanceTimer();
    void setColorBalanceTimer(float ms);
    void setColorHue(float value, int durationMs, int easing);
    float getColorHue();
    float getColorHueTimer();
    void setColorHueTimer(float ms);
    void setColorSaturation(float value, int durationMs, int easing);
    float getColorSaturation();
    float getColorSaturationTimer();
    void setColorSaturationTimer(float ms);
    void setColorBrightness(float value, int durationMs, int easing);
    float getColorBrightness();
    float getColorBrightnessTimer();
    void setColorBrightnessTimer(float ms);
    void setColorGlow(float value, int durationMs, int easing);
    float getColorGlow();
    float getColorGlowTimer();
    void setColorGlowTimer(float ms);
    void setNegaposiPower(float value, int durationMs, int easing);
    float getNegaposiPower();
    float getNegaposiPowerTimer();
    void setNegaposiPowerTimer(float ms);
    void setMonochromePower(float power, float cb, float cr, int durationMs, int easing);
    float getMonochromePower();
    float getMonochromeCb();
    float getMonochromeCr();
    float getMonochromePowerTimer();
    void setMonochromePowerTimer(float ms);
    void setSepiaPower(float value, int durationMs, int easing);
    float getSepiaPower();
    float getSepiaPowerTimer();
    void setSepiaPowerTimer(float ms);
    void setShadingParameter(int level, float density);
    int getShadingLevel();
    float getShadingDensity();
    void setShadingPower(float power, int durationMs, int easing);
    float getShadingPower();
    float getShadingPowerTimer();
    void setShadingPowerTimer(float ms);
    void setColorLevel(float min, float max, float power, int durationMs, int easing);
    float getColorLevelMin();
    float getColorLevelMax();
    float getColorLevelPower();
    float getColorLevelTimer();
    void setColorLevelTimer(float ms);

    // Effects with a centre and powers.
    void setRadialBlur(float centreX, float centreY, float fromPower, float toPower, int durationMs,
                       int easing);
    float getRadialBlurPower();
    void getRadialBlurCenter();
    float getRadialBlurTimer();
    void setRadialBlurTimer(float ms);
    void setDirectionalBlur(float directionX, float directionY, float fromPower, float toPower,
                            int durationMs, int easing);
    float getDirectionalBlurPower();
    void getDirectionalBlurDirection();
    float getDirectionalBlurTimer();
    void setDirectionalBlurTimer(float ms);
    void setRipple(float centreX, float centreY, float power, float frequency, float speed, int durationMs,
                   int easing);
    void getRippleCenter();
    float getRipplePower();
    float getRippleFrequency();
    float getRippleSpeed();
    float getRipplePhase();
    void setRipplePhase(float phase);
    float getRippleTimer();
    void setRippleTimer(float ms);
    void setRaster(float rotate, float power, float frequency, float speed, int durationMs, int easing);
    float getRasterRotate();
    float getRasterPower();
    float getRasterFrequency();
    float getRasterSpeed();
    float getRasterPhase();
    void setRasterPhase(float phase);
    float getRasterTimer();
    void setRasterTimer(float ms);
    void setLens(float centreX, float centreY, float power, float radius, int durationMs, int easing);
    void getLensCenter();
    float getLensPower();
    float getLensRadius();
    float getLensTimer();
    void setLensTimer(float ms);

    // Transition and shake. A null amplitude counts as (0, 0, 0).
    void transition(float from, float to, float vague, const char* maskName, int durationMs, int easing);
    int isTransitioning();
    float getTransitionTimer();
    void setTransitionTimer(float ms);
    void shake(const Vurne::Vector3D* from, const Vurne::Vector3D* to, int periodMs, int mode, int durationMs,
               int easing, int swingEasing);
    void randomShake(const Vurne::Vector3D* from, const Vurne::Vector3D* to, int periodMs, int mode,
                     int durationMs, int easing, int swingEasing);
    int isShaking();
    float getShakeTimer();
    void setShakeTimer(float ms);

    // Paths and afterimages.
    void resetBezier();
    void setBezier(float x, float y, float z);
    void beginBezier(int durationMs, int easing);
    float getBezierTimer();
    void setBezierTimer(float ms);
    void resetSpline();
    void setSpline(float x, float y, float z, int timeMs, float keyValue);
    void beginSpline(int durationMs, int easing);
    float getSplineTimer();
    void setSplineTimer(float ms);
    void setBlur(int enable, int count, float alpha, int intervalMs, int order, int fadeFlag);
    void setBlurMode(int mode);

    // Split actions: pushSplitAction reads a stage table (anything else is
    // ignored).
    void splitFace(int rows, int columns, float ratio, int seed, int mode);
    void clearSplitAction();
    void pushSplitAction(SquirrelObject stage);
    void beginSplitAction(float startFraction, float endFraction, int durationMs, int easing,
                          int continueFlag);
    float getSplitActionTimer();
    void setSplitActionTimer(float ms);

    // Page turn.
    void setPageAction(SquirrelObject backTextureName, int mode);
    void beginPageAction(float from, float to, int durationMs, int easing);
    float getPageMove();
    float getPageActionTimer();
    void setPageActionTimer(float ms);
    void setPageDirection(float degrees, int durationMs, int easing);
    float getPageDirection();
    float getPageDirectionTimer();
    void setPageDirectionTimer(float ms);
    void setPageRadius(float radius, int durationMs, int easing);
    float getPageRadius();
    float getPageRadiusTimer();
    void setPageRadiusTimer(float ms);
    void setPageBackColor(float r, float g, float b, int durationMs, int easing);
    void getPageBackColor();
    float getPageBackColorTimer();
    void setPageBackColorTimer(float ms);
    void setPageBackAlpha(float alpha, int durationMs, int easing);
    float getPageBackAlpha();
    float getPageBackAlphaTimer();
    void setPageBackAlphaTimer(float ms);

    // Frame operations.
    int update() override;
    int prepareRender() override;
    int render() override;
    bool isAttachedTo(Vurne::ICamera* camera) override;
    float getDepth(Vurne::ICamera* camera) override;
    bool needsCapture() override { return screenSurface && captureEnabled; }
    int capture() override;
    CTaskObject* getEngineObject() override;

    bool isSurfaceSprite() const { return screenSurface || sceneSurface; }
    // "suf://" + the object's name.
    std::string surfaceName() const;

    float timeScale = 1.0f;
    int clearPending = 0;
    int captureEnabled = 0;  // the capture switch of a surface sprite
    int screenSurface = 0;
    int sceneSurface = 0;

    // The saved block of a sprite whose picture may be part of its state:
    // the engine sprite's record, the capture switch and, while
    // keepsPicture() and capture is off, the pixels. 1 or 0; a failed read
    // leaves the stream at the block's end.
    int serializePictureBlock(CFile& file);
    int deserializePictureBlock(CFile& file);

protected:
    // Releases the current engine sprite and stores the new one (its
    // reference is taken over; null leaves none).
    void replaceSprite(CSprite* newSprite);
    // After a successful create: the time scale, the task as the engine
    // sprite's parent (this object leaves its own parent), and this
    // object's own render target.
    void finishCreate();
    // The named object of the owning task, or null.
    CTaskObject* findTaskObject(const char* name) const;
    virtual bool keepsPicture() const { return false; }

private:
    void switchCaptureOn();
    void switchCaptureOff();
    // The pixel part of the picture block; false when a field was not written or read.
    bool writePixels(CFile& file);
    bool readPixels(CFile& file, uint32_t byteCount, uint32_t endPosition);

    CSprite* m_sprite = nullptr;
};

}  // namespace Vaskel::Squirrel
