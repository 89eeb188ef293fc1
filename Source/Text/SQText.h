#pragma once
// SQText: the script class "SQText". A script writes SQText("name"); the
// object joins its task as an updated and drawn object and owns one engine
// text (a CText), to which nearly every method forwards. It adds the time
// scale handed to the text, vector results written into SQMATH_RET_1..4,
// and the erase rules of drawn script objects: an erased text is updated
// but neither prepared nor drawn.
#include <string>

#include "Script/SQRenderingObject.h"
#include "squirrel.h"

namespace Vaskel {
class CText;
}

namespace Vaskel::Squirrel {

class SQText : public SQRenderingObject {
public:
    explicit SQText(const std::string& name);
    ~SQText() override;

    // Defines the script class "SQText" with a constructor that takes the name.
    static void registerClass(HSQUIRRELVM v);

    // What the task calls.
    CTaskObject* getEngineObject() override;
    int update() override;
    int render() override;
    int prepareRender() override;
    int beginBatch(BatchBuffer& batch) override;
    int addToBatch(BatchBuffer& batch) override;
    int flushBatch(BatchBuffer& batch) override;
    bool isBatchable() override;
    std::string getBatchKey() override;

    CText& engineText() { return *m_text; }

    // Replaces the engine text with a new one of that layout kind (1 words,
    // 2 columns, else characters): the time scale and the task as frame
    // parent carry over, nothing else. 0.
    int initialize(int type);

    // Content.
    int create(const char* markup);
    void print(const char* markup);
    void clear();
    void resetType();
    const char* getString();
    void addPositionFixRule(const char* first, const char* second, float dx);
    void link(const char* objectName);

    // Layout and fonts.
    void setField(int width, int height, int type);
    void getFieldSize();
    int getFieldType();
    void setPitchSpace(int full, int half);
    void setRowSpace(int space);
    void setRubyOffset(int offset);
    void setRubyMarginRate(float rate);
    void setFont(const char* poolName);
    void setRubyFont(const char* poolName);
    void getTextSize();  // "getSize": the frame operation of that name is the field size

    // Typing.
    void beginType(int run);
    int getBeginType();
    int isTyping();
    float getTypingAlphaRange();
    float getDurationTime();
    float getRemainTime();
    float getTypingTimer();
    float getCharacterBaseAlpha(int index);
    void setCharacterBaseAlpha(int index, float alpha);
    float getRubyBaseAlpha(int index);
    void setRubyBaseAlpha(int index, float alpha);

    // Whole-text tweens.
    void fade(float alpha, int durationMs, int easing);
    void move(float x, float y, int durationMs, int easing);
    void scale(float x, float y, int durationMs, int easing);
    void rotate(float x, float y, float z, int durationMs, int easing);
    void setTimeScale(float scale);
    float getFade();
    void getMove();
    void getTextScale();  // "getScale"
    void getRotate();
    int isFading();
    int isMoving();
    int isScaling();
    int isRotating();
    float getFadeTimer();
    float getMoveTimer();
    float getScaleTimer();
    float getRotateTimer();
    void setFadeTimer(float ms);
    void setMoveTimer(float ms);
    void setScaleTimer(float ms);
    void setRotateTimer(float ms);

    // Placement.
    void setCenter(float x, float y);
    void setPivot(float x, float y);
    void setTextureFiltering(int filter);

    // Shadow, colours and blending.
    void setShadow(int type, int size, float alpha, float scale);
    void setShadowShadingParameter(int level, float density, float power);
    void setBlendMode(int mode);
    void setFontColor(int corner, float r, float g, float b, int durationMs, int easing);
    void setCharacterColor(int index, int corner, float r, float g, float b, int durationMs, int easing);
    void setRubyColor(int index, int corner, float r, float g, float b, int durationMs, int easing);
    void setShadowColor(int corner, float r, float g, float b, int durationMs, int easing);
    void getFontColor(int corner);
    void getShadowColor(int corner);
    float getColorTimer(int corner);
    void setColorTimer(int corner, float ms);
    void setBlur(int enable, int count, float alpha, int intervalMs, int order, int fade);
    void setBlurMode(int mode);

    // Per-glyph effects; the shakes take their easings packed in decimal digits.
    void fadeCharacter(int index, float alpha, int durationMs, int easing);
    void moveCharacter(int index, int x, int y, int durationMs, int easing);
    void scaleCharacter(int index, float x, float y, int durationMs, int easing);
    void rotateCharacter(int index, float x, float y, float z, int durationMs, int easing);
    void shakeCharacter(int index, Vurne::Vector3D& from, Vurne::Vector3D& to, int periodMs, int mode,
                        int durationMs, int packed);
    void randomShakeCharacter(int index, Vurne::Vector3D& from, Vurne::Vector3D& to, int periodMs, int mode,
                              int durationMs, int packed);
    void fadeRuby(int index, float alpha, int durationMs, int easing);
    void moveRuby(int index, int x, int y, int durationMs, int easing);
    void scaleRuby(int index, float x, float y, int durationMs, int easing);
    void rotateRuby(int index, float x, float y, float z, int durationMs, int easing);
    void shakeRuby(int index, Vurne::Vector3D& from, Vurne::Vector3D& to, int periodMs, int mode,
                   int durationMs, int packed);
    void randomShakeRuby(int index, Vurne::Vector3D& from, Vurne::Vector3D& to, int periodMs, int mode,
                         int durationMs, int packed);
    void getCharacterRect(int index);
    void getRubyRect(int index);

    // Text shakes; a null amplitude counts as (0, 0, 0).
    void shake(Vurne::Vector3D* from, Vurne::Vector3D* to, int periodMs, int mode, int durationMs, int easing,
               int swingEasing);
    void randomShake(Vurne::Vector3D* from, Vurne::Vector3D* to, int periodMs, int mode, int durationMs,
                     int easing, int swingEasing);
    int isShaking();
    float getShakeTimer();
    void setShakeTimer(float ms);

    // Typing rates and seeks.
    void pushAll();
    void setTypingSpeed(float speed);
    float getTypingSpeed();
    void setMinTypingTime(float seconds);
    void setMaxTypingTime(float seconds);
    float getMinTypingTime();
    float getMaxTypingTime();
    void setTypingThreshold(float threshold);
    void setTypingTimer(float ms);

    // Paths and the transition's timer.
    void resetSpline();
    void setSpline(float x, float y, float z, int timeMs, float keyValue);
    void beginSpline(int durationMs, int easing);
    void resetBezier();
    void setBezier(float x, float y, float z);
    void beginBezier(int durationMs, int easing);
    float getSplineTimer();
    float getBezierTimer();
    void setSplineTimer(float ms);
    void setBezierTimer(float ms);
    const char* getTransitionFilename();
    float getTransitionTimer();
    void setTransitionTimer(float ms);
    void transition(float from, float to, float vague, const char* maskName, int durationMs, int easing);

    // Attachments by object name; an unknown name, or an object of another
    // kind, only detaches.
    void setMask(const char* maskObjectName);
    void setSurface(const char* renderTargetObjectName);
    void setDisplacementMap(const char* displacementObjectName);
    // The texture name may be null (the default pattern).
    void setDither(int enable, int width, int height, SquirrelObject textureName);

    // The base block, then the engine text's state record, in the named
    // SQFile's stream: 1, or 0 (no such file, or a record failed).
    int serialize(const char* fileObjectName) override;
    int deserialize(const char* fileObjectName) override;

private:
    // The named object of the owning task, or null.
    CTaskObject* findTaskObject(const char* name) const;

    float m_timeScale = 1.0f;
    CText* m_text;  // never null; one reference
};

}  // namespace Vaskel::Squirrel
