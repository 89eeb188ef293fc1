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

private:
    float m_timeScale = 1.0f;
    CText* m_text;  // never null; one reference
};

}  // namespace Vaskel::Squirrel
