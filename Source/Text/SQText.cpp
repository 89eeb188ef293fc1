/*
 * Gives scripts a text object by turning each script call into work on the one CText held in
 * m_text. Calls enter through the method table; arguments are converted on the way, with negative
 * times becoming 0 and alphas in some calls going from the 0 to 1 scale to 0 to 255, and results
 * of more than one number leave through the script math registers. The text exists from
 * construction on, and initialize swaps it for a new one, so settings made earlier belong to the
 * old text. Methods that change the main tweens directly also raise instancesDirty, since they
 * bypass the CText methods.
 */
#include "Text/SQText.h"

#include <algorithm>

#include "App/CApp.h"
#include "App/CFile.h"
#include "App/CTask.h"
#include "App/TextConversion.h"
#include "Script/CSquirrel.h"
#include "Script/ScriptCall.h"
#include "Script/ScriptMathResults.h"
#include "Sprite/CSpriteDisplacementMap.h"
#include "Sprite/CSpriteMask.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Sprite/SQDisplacementMap.h"
#include "Sprite/SQSpriteMask.h"
#include "Sprite/SQSpriteRenderTarget.h"
#include "Text/CText.h"
#include "Text/TextFactory.h"
#include "Text/TextNumbers.h"
#include "Tween/CEffectShake.h"

namespace Vaskel::Squirrel {

namespace {

// Every method in the order scripts have always seen them.
const SScriptMethod<SQText> kMethods[] = {
    {"setPriority", &SQText::setPriority},
    {"getPriority", &SQText::getPriority},
    {"setErase", &SQText::setErase},
    {"getErase", &SQText::getErase},
    {"initialize", &SQText::initialize},
    {"create", &SQText::create},
    {"addPositionFixRule", &SQText::addPositionFixRule},
    {"link", &SQText::link},
    {"print", &SQText::print},
    {"clear", &SQText::clear},
    {"setField", &SQText::setField},
    {"getFieldSize", &SQText::getFieldSize},
    {"setPitchSpace", &SQText::setPitchSpace},
    {"setRowSpace", &SQText::setRowSpace},
    {"setRubyOffset", &SQText::setRubyOffset},
    {"setRubyMarginRate", &SQText::setRubyMarginRate},
    {"setFont", &SQText::setFont},
    {"setRubyFont", &SQText::setRubyFont},
    {"setShadow", &SQText::setShadow},
    {"setShadowShadingParameter", &SQText::setShadowShadingParameter},
    {"beginType", &SQText::beginType},
    {"resetType", &SQText::resetType},
    {"resetSpline", &SQText::resetSpline},
    {"setSpline", &SQText::setSpline},
    {"beginSpline", &SQText::beginSpline},
    {"pushAll", &SQText::pushAll},
    {"fade", &SQText::fade},
    {"move", &SQText::move},
    {"scale", &SQText::scale},
    {"rotate", &SQText::rotate},
    {"transition", &SQText::transition},
    {"setTimeScale", &SQText::setTimeScale},
    {"fadeCharacter", &SQText::fadeCharacter},
    {"moveCharacter", &SQText::moveCharacter},
    {"scaleCharacter", &SQText::scaleCharacter},
    {"rotateCharacter", &SQText::rotateCharacter},
    {"shakeCharacter", &SQText::shakeCharacter},
    {"randomShakeCharacter", &SQText::randomShakeCharacter},
    {"fadeRuby", &SQText::fadeRuby},
    {"moveRuby", &SQText::moveRuby},
    {"scaleRuby", &SQText::scaleRuby},
    {"rotateRuby", &SQText::rotateRuby},
    {"shakeRuby", &SQText::shakeRuby},
    {"randomShakeRuby", &SQText::randomShakeRuby},
    {"shake", &SQText::shake},
    {"randomShake", &SQText::randomShake},
    {"resetBezier", &SQText::resetBezier},
    {"setBezier", &SQText::setBezier},
    {"beginBezier", &SQText::beginBezier},
    {"setMask", &SQText::setMask},
    {"setSurface", &SQText::setSurface},
    {"setDisplacementMap", &SQText::setDisplacementMap},
    {"setDither", &SQText::setDither},
    {"setTextureFiltering", &SQText::setTextureFiltering},
    {"setCenter", &SQText::setCenter},
    {"setPivot", &SQText::setPivot},
    {"setBlendMode", &SQText::setBlendMode},
    {"setFontColor", &SQText::setFontColor},
    {"setCharacterColor", &SQText::setCharacterColor},
    {"setRubyColor", &SQText::setRubyColor},
    {"setShadowColor", &SQText::setShadowColor},
    {"getFontColor", &SQText::getFontColor},
    {"getShadowColor", &SQText::getShadowColor},
    {"setBlur", &SQText::setBlur},
    {"setBlurMode", &SQText::setBlurMode},
    {"setTypingSpeed", &SQText::setTypingSpeed},
    {"setMinTypingTime", &SQText::setMinTypingTime},
    {"setMaxTypingTime", &SQText::setMaxTypingTime},
    {"getString", &SQText::getString},
    {"getCharacterRect", &SQText::getCharacterRect},
    {"getCharacterBaseAlpha", &SQText::getCharacterBaseAlpha},
    {"setCharacterBaseAlpha", &SQText::setCharacterBaseAlpha},
    {"getRubyRect", &SQText::getRubyRect},
    {"getRubyBaseAlpha", &SQText::getRubyBaseAlpha},
    {"setRubyBaseAlpha", &SQText::setRubyBaseAlpha},
    {"getFade", &SQText::getFade},
    {"getMove", &SQText::getMove},
    {"getScale", &SQText::getTextScale},
    {"getRotate", &SQText::getRotate},
    {"getSize", &SQText::getTextSize},
    {"getTypingAlphaRange", &SQText::getTypingAlphaRange},
    {"isFading", &SQText::isFading},
    {"isMoving", &SQText::isMoving},
    {"isScaling", &SQText::isScaling},
    {"isRotating", &SQText::isRotating},
    {"isShaking", &SQText::isShaking},
    {"isTyping", &SQText::isTyping},
    {"getBeginType", &SQText::getBeginType},
    {"getFieldType", &SQText::getFieldType},
    {"getTransitionFilename", &SQText::getTransitionFilename},
    {"getTotalTime", &SQText::getDurationTime},
    {"getDurationTime", &SQText::getDurationTime},
    {"getRemainTime", &SQText::getRemainTime},
    {"getTypingSpeed", &SQText::getTypingSpeed},
    {"getMinTypingTime", &SQText::getMinTypingTime},
    {"getMaxTypingTime", &SQText::getMaxTypingTime},
    {"setTypingThreshold", &SQText::setTypingThreshold},
    {"getFadeTimer", &SQText::getFadeTimer},
    {"getMoveTimer", &SQText::getMoveTimer},
    {"getScaleTimer", &SQText::getScaleTimer},
    {"getRotateTimer", &SQText::getRotateTimer},
    {"getTransitionTimer", &SQText::getTransitionTimer},
    {"getShakeTimer", &SQText::getShakeTimer},
    {"getColorTimer", &SQText::getColorTimer},
    {"getTypingTimer", &SQText::getTypingTimer},
    {"getSplineTimer", &SQText::getSplineTimer},
    {"getBezierTimer", &SQText::getBezierTimer},
    {"setFadeTimer", &SQText::setFadeTimer},
    {"setMoveTimer", &SQText::setMoveTimer},
    {"setScaleTimer", &SQText::setScaleTimer},
    {"setRotateTimer", &SQText::setRotateTimer},
    {"setTransitionTimer", &SQText::setTransitionTimer},
    {"setShakeTimer", &SQText::setShakeTimer},
    {"setColorTimer", &SQText::setColorTimer},
    {"setTypingTimer", &SQText::setTypingTimer},
    {"setSplineTimer", &SQText::setSplineTimer},
    {"setBezierTimer", &SQText::setBezierTimer},
    {"serialize", &SQText::serialize},
    {"deserialize", &SQText::deserialize},
};

// Glyph offsets and the typing tween use an alpha scale of 0 to 255 while scripts use 0 to 1.
// Setters multiply by 255 and getters by this factor, so a stored 127.5 reads as 0.5.
constexpr float kOneOver255 = 0.003921569f;

// Script times are ints taken as unsigned milliseconds; a negative time is 0.
unsigned scriptDuration(int durationMs)
{
    // Without the test a script's -1 would convert to 4294967295 ms, a tween of more than 49 days.
    return durationMs > 0 ? static_cast<unsigned>(durationMs) : 0u;
}

// A seek position from a script: NaN seeks to the start.
float scriptTimer(float ms)
{
    // NaN is the one value that differs from itself, so the comparison filters it alone; negative
    // and very large positions pass through for the tween to deal with.
    return ms == ms ? ms : 0.0f;
}

// Four results into SQMATH_RET_1..4 (nothing without a script host).
void writeScriptFour(const Vurne::Vector4D& value)
{
    // A script method has a single return value, so a result of four numbers goes into registers
    // that the script reads after the call. Without a host the registers keep what they held.
    CApp* app = CApp::instance;
    if (!app || !app->scriptHost) return;
    SMathRegisters& r = app->scriptHost->mathRegisters;
    r[SMathRegisters::RET_1] = value.x;
    r[SMathRegisters::RET_2] = value.y;
    r[SMathRegisters::RET_3] = value.z;
    r[SMathRegisters::RET_4] = value.w;
}

// Alpha per 1/60 s from a reveal time in seconds, as scripts have always
// computed it (a time of 0 reveals at once).
float rateFromTime(float seconds)
{
    // The factor is 1/60 of a second. For 0.5 s the rate is 0.016667 / 0.5 * 255 = 8.5 per frame,
    // and 30 such frames cover the full 255. The formula is its own inverse, which
    // getMinTypingTime and getMaxTypingTime use to turn a rate back into seconds.
    return 0.016666668f / seconds * 255.0f;
}

// Null and the empty string both count as no name.
bool isEmpty(const char* name)
{
    return !name || name[0] == '\0';
}

// The engine object of the named object when that object is of script
// class Script and its engine object of class Engine; else null.
template <class Script, class Engine>
Engine* engineObjectOfKind(CTaskObject* object)
{
    // Both the script class and the engine class must match, so an object of another script class
    // is refused even if its engine object has the right type. A null object fails the first cast,
    // which lets callers pass a failed lookup straight in.
    if (!dynamic_cast<Script*>(object)) return nullptr;
    return dynamic_cast<Engine*>(object->getEngineObject());
}

// Gives the first UTF-16 unit of the text and ignores the rest; 0 means that there was no
// character, and addPositionFixRule tests for it.
uint16_t firstUnit(const char* text)
{
    std::u16string units;
    decodeUtf8(text, units);
    return units.empty() ? 0 : units[0];
}

}  // namespace

void SQText::registerClass(HSQUIRRELVM v)
{
    // A script name need not equal the C++ name: getScale maps to getTextScale and getSize to
    // getTextSize, while getTotalTime and getDurationTime share one method. Renaming a method here
    // therefore leaves scripts unaffected as long as the table string stays.
    RegisterScriptClass<SQText>(v, "SQText", {kMethods});
}

// A text of type 0 is made at once because the methods below use m_text without a null test, and a
// script may call them before initialize.
SQText::SQText(const std::string& name) : SQRenderingObject(name), m_text(createText(0)) {}

SQText::~SQText()
{
    // This object holds one reference to its text and gives it back here, just as initialize does
    // when it swaps texts.
    m_text->release();
}

CTaskObject* SQText::getEngineObject()
{
    // Another text's link uses this pointer as its parent. After initialize it names a different
    // text, so a pointer fetched earlier refers to the released one.
    return m_text;
}

int SQText::update()
{
    // The erase flag is not tested here, unlike in render, so a hidden text goes on being updated
    // and has moved on when it is shown again.
    return m_text->update();
}

int SQText::render()
{
    // An erased text reports 0 and draws nothing; prepareRender and addToBatch follow the same
    // rule.
    return getErase() != 0 ? 0 : m_text->render();
}

int SQText::prepareRender()
{
    return getErase() != 0 ? 0 : m_text->prepareRender();
}

int SQText::beginBatch(BatchBuffer& batch)
{
    // Opening and flushing a batch ignore the erase flag, so the two calls stay paired whatever
    // the flag does between them. An erased text is left out in addToBatch instead.
    return m_text->beginBatch(batch);
}

int SQText::addToBatch(BatchBuffer& batch)
{
    return getErase() != 0 ? 0 : m_text->addToBatch(batch);
}

int SQText::flushBatch(BatchBuffer& batch)
{
    return m_text->flushBatch(batch);
}

bool SQText::isBatchable()
{
    return m_text->isBatchable();
}

std::string SQText::getBatchKey()
{
    return m_text->getBatchKey();
}

int SQText::create(const char* markup)
{
    // The result is 0 whatever setText does, so a script cannot read success or failure from it.
    m_text->setText(markup);
    return 0;
}

void SQText::print(const char* markup)
{
    m_text->print(markup);
}

void SQText::clear()
{
    m_text->clear();
}

void SQText::resetType()
{
    // The markup is copied first: handing setText the text's own string would let it read from the
    // very string it may be overwriting. Setting the same markup again restarts the text from its
    // beginning.
    const std::string markup = m_text->text;
    m_text->setText(markup);
}

const char* SQText::getString()
{
    // The pointer leads into the text's own string, so it holds until that string changes or
    // initialize replaces the text.
    return m_text->text.c_str();
}

void SQText::addPositionFixRule(const char* first, const char* second, float dx)
{
    // One character from each string counts: "AV" and "To" give a rule for A followed by T. If
    // either string is empty, no rule is added.
    const uint16_t a = firstUnit(first);
    const uint16_t b = firstUnit(second);
    if (a != 0 && b != 0) m_text->addPositionFixRule(a, b, dx);
}

void SQText::link(const char* objectName)
{
    CTask* task = getTask();
    // The task is the default parent. An empty name selects it on purpose, and a name that finds
    // nothing falls back to it, so linking to an unknown object hangs the text directly below the
    // task.
    CFrame* parent = task;
    if (task && objectName[0] != '\0') {
        if (CTaskObject* found = task->findObject(objectName)) parent = found->getEngineObject();
    }
    // A text cannot hang below itself; it then stays where it was linked.
    m_text->setParent(parent);
    // The matrix is recomputed at once so that it agrees with the new parent before anything reads
    // it.
    m_text->updateWorldMatrix();
}

void SQText::setField(int width, int height, int type)
{
    m_text->setField(width, height, type);
}

void SQText::getFieldSize()
{
    writeScriptPair(static_cast<float>(m_text->fieldWidth), static_cast<float>(m_text->fieldHeight));
}

int SQText::getFieldType()
{
    return m_text->fieldType;
}

void SQText::setPitchSpace(int full, int half)
{
    m_text->setPitchSpace(full, half);
}

void SQText::setRowSpace(int space)
{
    m_text->setRowSpace(space);
}

void SQText::setRubyOffset(int offset)
{
    m_text->setRubyOffset(offset);
}

void SQText::setRubyMarginRate(float rate)
{
    m_text->setRubyMarginRate(rate);
}

void SQText::setFont(const char* poolName)
{
    // This stores the pool name and nothing more; the call itself neither loads a font nor touches
    // glyphs already laid out. The ruby font is set the same way.
    m_text->fontName = poolName;
}

void SQText::setRubyFont(const char* poolName)
{
    m_text->rubyFontName = poolName;
}

void SQText::getTextSize()
{
    const Vurne::Vector2D size = m_text->getTextSize();
    writeScriptPair(size.x, size.y);
}

void SQText::beginType(int run)
{
    // The value is kept as given and getBeginType returns it unchanged; isTyping takes any value
    // other than 0 as running.
    m_text->typingRunning = run;
}

int SQText::getBeginType()
{
    return m_text->typingRunning;
}

int SQText::isTyping()
{
    // Both conditions are needed: the flag tells that the script let typing run, the tween that
    // the reveal has not ended. A prepared text that was not started therefore gives 0, and so
    // does a finished one with the flag still set.
    return m_text->typingRunning != 0 && m_text->typingTween.m_active != 0 ? 1 : 0;
}

float SQText::getTypingAlphaRange()
{
    // The tween's end lies on the 0 to 255 scale and may exceed it; an end of 510 reads as 2.
    return m_text->typingTween.m_end * kOneOver255;
}

float SQText::getDurationTime()
{
    return m_text->typingTween.m_duration;
}

float SQText::getRemainTime()
{
    // The difference of two tween times: a duration of 1200 with the timer at 450 leaves 750.
    return m_text->typingTween.m_duration - m_text->typingTween.m_timer;
}

float SQText::getTypingTimer()
{
    return m_text->typingTween.m_timer;
}

float SQText::getCharacterBaseAlpha(int index)
{
    // An index without a glyph reads as 0, which a script cannot tell from a glyph whose offset
    // really is 0.
    const STextGlyph* glyph = m_text->bodyGlyph(index);
    return glyph ? glyph->typingOffset * kOneOver255 : 0.0f;
}

void SQText::setCharacterBaseAlpha(int index, float alpha)
{
    // The value is not clamped, so 1.5 is stored as 382.5. An index without a glyph changes
    // nothing.
    if (STextGlyph* glyph = m_text->bodyGlyph(index)) glyph->typingOffset = alpha * 255.0f;
}

float SQText::getRubyBaseAlpha(int index)
{
    // Ruby glyphs are looked up apart from the body glyphs, so the same index names a different
    // glyph here than in getCharacterBaseAlpha.
    const STextGlyph* glyph = m_text->rubyGlyph(index);
    return glyph ? glyph->typingOffset * kOneOver255 : 0.0f;
}

void SQText::setRubyBaseAlpha(int index, float alpha)
{
    if (STextGlyph* glyph = m_text->rubyGlyph(index)) glyph->typingOffset = alpha * 255.0f;
}

void SQText::fade(float alpha, int durationMs, int easing)
{
    // The new fade starts from the current value, not from the old target, so there is no jump
    // when it interrupts another: a fade stopped at 0.4 on its way to 0 goes on from 0.4. The
    // calls move, scale and rotate work the same way.
    m_text->fadeTween.start(m_text->fadeTween.m_value, alpha, scriptDuration(durationMs), easing);
    m_text->instancesDirty = 1;
}

void SQText::move(float x, float y, int durationMs, int easing)
{
    m_text->moveTween.start(m_text->moveTween.m_value, Vurne::Vector2D(x, y), scriptDuration(durationMs),
                            easing);
    m_text->instancesDirty = 1;
}

void SQText::scale(float x, float y, int durationMs, int easing)
{
    m_text->scaleTween.start(m_text->scaleTween.m_value, Vurne::Vector2D(x, y), scriptDuration(durationMs),
                             easing);
    m_text->instancesDirty = 1;
}

void SQText::rotate(float x, float y, float z, int durationMs, int easing)
{
    m_text->rotateTween.start(m_text->rotateTween.m_value, Vurne::Vector3D(x, y, z),
                              scriptDuration(durationMs), easing);
    m_text->instancesDirty = 1;
}

void SQText::setTimeScale(float scale)
{
    // A copy is kept here because the text's own setting is lost with the text: initialize hands
    // it to the new text, and beginBezier gives it to the path's progress.
    m_timeScale = scale;
    m_text->setTimeScale(scale);
}

float SQText::getFade()
{
    // Scripts read the scaled value, whereas the next fade starts from m_value; the getters for
    // move, scale and rotation keep the same split.
    return m_text->fadeTween.m_scaledValue;
}

void SQText::getMove()
{
    writeScriptPair(m_text->moveTween.m_scaledValue.x, m_text->moveTween.m_scaledValue.y);
}

void SQText::getTextScale()
{
    writeScriptPair(m_text->scaleTween.m_scaledValue.x, m_text->scaleTween.m_scaledValue.y);
}

void SQText::getRotate()
{
    writeScriptVector(m_text->rotateTween.m_scaledValue);
}

int SQText::isFading()
{
    return m_text->fadeTween.m_active;
}

int SQText::isMoving()
{
    // A text can be moved by its move tween or by a Bezier path, and either one running is enough.
    // The spline is not part of this answer.
    return m_text->moveTween.m_active != 0 || m_text->bezier.m_progress.m_active != 0 ? 1 : 0;
}

int SQText::isScaling()
{
    return m_text->scaleTween.m_active;
}

int SQText::isRotating()
{
    return m_text->rotateTween.m_active;
}

float SQText::getFadeTimer()
{
    return m_text->fadeTween.m_timer;
}

float SQText::getMoveTimer()
{
    return m_text->moveTween.m_timer;
}

float SQText::getScaleTimer()
{
    return m_text->scaleTween.m_timer;
}

float SQText::getRotateTimer()
{
    return m_text->rotateTween.m_timer;
}

void SQText::setFadeTimer(float ms)
{
    // Seeking changes the value without a running update, so the instances are marked dirty here;
    // otherwise a seek on a resting text could leave the old picture. The other three setters of
    // this group do the same.
    m_text->fadeTween.setTimer(scriptTimer(ms));
    m_text->instancesDirty = 1;
}

void SQText::setMoveTimer(float ms)
{
    m_text->moveTween.setTimer(scriptTimer(ms));
    m_text->instancesDirty = 1;
}

void SQText::setScaleTimer(float ms)
{
    m_text->scaleTween.setTimer(scriptTimer(ms));
    m_text->instancesDirty = 1;
}

void SQText::setRotateTimer(float ms)
{
    m_text->rotateTween.setTimer(scriptTimer(ms));
    m_text->instancesDirty = 1;
}

void SQText::setCenter(float x, float y)
{
    m_text->center[0] = x;
    m_text->center[1] = y;
}

void SQText::setPivot(float x, float y)
{
    m_text->pivot = Vurne::Vector2D(x, y);
}

void SQText::setTextureFiltering(int filter)
{
    // Scripts may set the same filter again and again; returning early spares a rebuild of the
    // instances when nothing has changed.
    if (m_text->linearFilter == filter) return;
    m_text->linearFilter = filter;
    m_text->instancesDirty = 1;
}

void SQText::setShadow(int type, int size, float alpha, float scale)
{
    m_text->setShadow(type, size, alpha, scale);
}

void SQText::setShadowShadingParameter(int level, float density, float power)
{
    m_text->shadingLevel = level;
    m_text->shadingDensity = density;
    m_text->shadingPower = power;
    // Shading has its own dirty flag, so changing these values asks for neither a new layout nor
    // new instances.
    m_text->shadowParamsDirty = 1;
}

void SQText::setBlendMode(int mode)
{
    m_text->setBlendMode(mode);
}

void SQText::setFontColor(int corner, float r, float g, float b, int durationMs, int easing)
{
    m_text->setFontColor(corner, Vurne::Vector3D(r, g, b), scriptDuration(durationMs), easing);
}

void SQText::setCharacterColor(int index, int corner, float r, float g, float b, int durationMs, int easing)
{
    m_text->setCharacterColor(index, corner, Vurne::Vector3D(r, g, b), scriptDuration(durationMs), easing);
}

void SQText::setRubyColor(int index, int corner, float r, float g, float b, int durationMs, int easing)
{
    m_text->setRubyColor(index, corner, Vurne::Vector3D(r, g, b), scriptDuration(durationMs), easing);
}

void SQText::setShadowColor(int corner, float r, float g, float b, int durationMs, int easing)
{
    m_text->setShadowColor(corner, Vurne::Vector3D(r, g, b), scriptDuration(durationMs), easing);
}

void SQText::getFontColor(int corner)
{
    // The four components go to the script in RET_1 to RET_4, in the order x, y, z, w.
    writeScriptFour(m_text->getFontColor(corner));
}

void SQText::getShadowColor(int corner)
{
    writeScriptFour(m_text->getShadowColor(corner));
}

float SQText::getColorTimer(int corner)
{
    // Corners run from 0 to 3. A higher one reads as 0, while a negative one is taken as corner 0,
    // so the array index stays in range: 4 gives 0 and -1 gives the timer of corner 0.
    if (corner > 3) return 0.0f;
    return m_text->fontColorTweens[corner < 0 ? 0 : corner].m_timer;
}

void SQText::setColorTimer(int corner, float ms)
{
    m_text->setColorTimer(corner, ms);
}

void SQText::setBlur(int enable, int count, float alpha, int intervalMs, int order, int fade)
{
    // CText takes the interval before the alpha, the reverse of the script's order, so the two
    // must stay crossed here. A negative count becomes 0.
    m_text->setBlur(enable, count < 0 ? 0 : count, scriptDuration(intervalMs), alpha, order, fade);
}

void SQText::setBlurMode(int mode)
{
    // The text remembers the mode, and both blur effects get it directly, so effects that already
    // exist change with this call.
    m_text->blurMode = mode;
    m_text->blur[0].mode = mode;
    m_text->blur[1].mode = mode;
}

void SQText::fadeCharacter(int index, float alpha, int durationMs, int easing)
{
    m_text->fadeCharacter(index, alpha, scriptDuration(durationMs), easing);
}

void SQText::moveCharacter(int index, int x, int y, int durationMs, int easing)
{
    // Scripts give whole pixels for characters, as for ruby, whereas the move of the entire text
    // takes floats.
    m_text->moveCharacter(index, static_cast<float>(x), static_cast<float>(y), scriptDuration(durationMs),
                          easing);
}

void SQText::scaleCharacter(int index, float x, float y, int durationMs, int easing)
{
    m_text->scaleCharacter(index, x, y, scriptDuration(durationMs), easing);
}

void SQText::rotateCharacter(int index, float x, float y, float z, int durationMs, int easing)
{
    m_text->rotateCharacter(index, Vurne::Vector3D(x, y, z), scriptDuration(durationMs), easing);
}

void SQText::shakeCharacter(int index, Vurne::Vector3D& from, Vurne::Vector3D& to, int periodMs, int mode,
                            int durationMs, int packed)
{
    // Two numbers share one script argument: the last two decimal digits are the first, the rest
    // is the second, so 1205 gives 5 and 12. Working unsigned keeps both the remainder and the
    // quotient from going negative.
    const unsigned digits = static_cast<unsigned>(packed);
    m_text->shakeCharacter(index, from, to, scriptDuration(periodMs), mode, scriptDuration(durationMs),
                           static_cast<int>(digits % 100), static_cast<int>(digits / 100));
}

void SQText::randomShakeCharacter(int index, Vurne::Vector3D& from, Vurne::Vector3D& to, int periodMs,
                                  int mode, int durationMs, int packed)
{
    // Three numbers are packed here: two digits, two digits and the rest. 31205 gives 5, 12 and 3;
    // the middle one needs the extra % 100 to cut off the third, which stays unsigned.
    const unsigned digits = static_cast<unsigned>(packed);
    m_text->randomShakeCharacter(index, from, to, scriptDuration(periodMs), mode, scriptDuration(durationMs),
                                 static_cast<int>(digits % 100), static_cast<int>(digits / 100 % 100),
                                 digits / 10000);
}

void SQText::fadeRuby(int index, float alpha, int durationMs, int easing)
{
    m_text->fadeRuby(index, alpha, scriptDuration(durationMs), easing);
}

void SQText::moveRuby(int index, int x, int y, int durationMs, int easing)
{
    m_text->moveRuby(index, static_cast<float>(x), static_cast<float>(y), scriptDuration(durationMs), easing);
}

void SQText::scaleRuby(int index, float x, float y, int durationMs, int easing)
{
    m_text->scaleRuby(index, x, y, scriptDuration(durationMs), easing);
}

void SQText::rotateRuby(int index, float x, float y, float z, int durationMs, int easing)
{
    m_text->rotateRuby(index, Vurne::Vector3D(x, y, z), scriptDuration(durationMs), easing);
}

void SQText::shakeRuby(int index, Vurne::Vector3D& from, Vurne::Vector3D& to, int periodMs, int mode,
                       int durationMs, int packed)
{
    // Uses the packing of shakeCharacter: 300 gives 0 and 3.
    const unsigned digits = static_cast<unsigned>(packed);
    m_text->shakeRuby(index, from, to, scriptDuration(periodMs), mode, scriptDuration(durationMs),
                      static_cast<int>(digits % 100), static_cast<int>(digits / 100));
}

void SQText::randomShakeRuby(int index, Vurne::Vector3D& from, Vurne::Vector3D& to, int periodMs, int mode,
                             int durationMs, int packed)
{
    // Uses the packing of randomShakeCharacter: 20700 gives 0, 7 and 2.
    const unsigned digits = static_cast<unsigned>(packed);
    m_text->randomShakeRuby(index, from, to, scriptDuration(periodMs), mode, scriptDuration(durationMs),
                            static_cast<int>(digits % 100), static_cast<int>(digits / 100 % 100),
                            digits / 10000);
}

void SQText::getCharacterRect(int index)
{
    writeScriptFour(m_text->getCharacterRect(index));
}

void SQText::getRubyRect(int index)
{
    // The rectangle goes out through the same four registers as getCharacterRect, so a script must
    // read one result before asking for the next.
    writeScriptFour(m_text->getRubyRect(index));
}

void SQText::shake(Vurne::Vector3D* from, Vurne::Vector3D* to, int periodMs, int mode, int durationMs,
                   int easing, int swingEasing)
{
    // Either vector may be null here, unlike in the per-character calls, and a default vector then
    // takes its place. The two easings arrive as separate arguments, so nothing has to be
    // unpacked.
    const Vurne::Vector3D zero;
    m_text->shakeText(from ? *from : zero, to ? *to : zero, scriptDuration(periodMs), mode,
                      scriptDuration(durationMs), easing, swingEasing);
}

void SQText::randomShake(Vurne::Vector3D* from, Vurne::Vector3D* to, int periodMs, int mode, int durationMs,
                         int easing, int swingEasing)
{
    const Vurne::Vector3D zero;
    m_text->randomShakeText(from ? *from : zero, to ? *to : zero, scriptDuration(periodMs), mode,
                            scriptDuration(durationMs), easing, swingEasing);
}

int SQText::isShaking()
{
    // The effect pointer may be null, and a text without an effect counts as not shaking, with its
    // timer at 0.
    return m_text->shake ? m_text->shake->isActive() : 0;
}

float SQText::getShakeTimer()
{
    return m_text->shake ? m_text->shake->getTimer() : 0.0f;
}

void SQText::setShakeTimer(float ms)
{
    CEffectShake* effect = m_text->shake;
    if (!effect) return;
    // The upper bound is raised to at least 0 because std::clamp requires the low bound not to
    // exceed the high one. With a duration of 1000, a seek to 1500 lands on 1000 and one to -5 on
    // 0. NaN is tested first, since clamp would pass it through.
    const float duration = std::max(effect->getDuration(), 0.0f);
    effect->setTimer(ms == ms ? std::clamp(ms, 0.0f, duration) : 0.0f);
}

void SQText::pushAll()
{
    m_text->pushAll();
}

void SQText::setTypingSpeed(float speed)
{
    m_text->setTypingSpeed(speed);
}

float SQText::getTypingSpeed()
{
    return m_text->typingSpeed;
}

void SQText::setMinTypingTime(float seconds)
{
    // The shortest reveal time gives the highest rate, hence the fast one: 0.25 s becomes 17 alpha
    // steps per frame.
    m_text->typingRateFast = rateFromTime(seconds);
}

void SQText::setMaxTypingTime(float seconds)
{
    // The longest time gives the slow rate: 2 s becomes 2.125 per frame.
    m_text->typingRateSlow = rateFromTime(seconds);
}

float SQText::getMinTypingTime()
{
    // Inverts rateFromTime: a rate of 17 gives back 0.25 s, apart from rounding.
    return 0.016666668f / m_text->typingRateFast * 255.0f;
}

float SQText::getMaxTypingTime()
{
    return 0.016666668f / m_text->typingRateSlow * 255.0f;
}

void SQText::setTypingThreshold(float threshold)
{
    // The product is formed in double because a float cannot hold 2147483647 exactly, and the
    // limits are tested before the cast because converting a value outside the int range is
    // undefined. A threshold of 0.5 gives 127.5 and is stored as 127; NaN gives 0.
    const double alpha = static_cast<double>(threshold) * 255.0;
    // Toward zero; values past the int range saturate.
    m_text->typingThreshold = !(alpha == alpha)        ? 0
                              : alpha >= 2147483647.0  ? 2147483647
                              : alpha <= -2147483648.0 ? -2147483647 - 1
                                                       : static_cast<int>(alpha);
}

void SQText::setTypingTimer(float ms)
{
    m_text->setTypingTimer(ms);
}

void SQText::resetSpline()
{
    m_text->resetSpline();
}

void SQText::setSpline(float x, float y, float z, int timeMs, float keyValue)
{
    // Adds one key and starts no motion; beginSpline does that. Time and key value come last in
    // the script call but first in addKey.
    m_text->spline.addKey(static_cast<float>(static_cast<unsigned>(timeMs)), keyValue,
                          Vurne::Vector3D(x, y, z));
}

void SQText::beginSpline(int durationMs, int easing)
{
    m_text->beginSpline(scriptDuration(durationMs), easing);
}

void SQText::resetBezier()
{
    m_text->bezier.reset();
}

void SQText::setBezier(float x, float y, float z)
{
    m_text->bezier.addPoint(Vurne::Vector3D(x, y, z));
}

void SQText::beginBezier(int durationMs, int easing)
{
    // The path is started directly and not through CText, so its progress has to be given the time
    // scale here. A negative result means that the path did not start, and the rate is then left
    // alone.
    if (m_text->bezier.begin(scriptDuration(durationMs), easing) >= 0)
        m_text->bezier.m_progress.m_rate = m_timeScale;
}

float SQText::getSplineTimer()
{
    // The position in time belongs to the spline's own progress tween, separate from the move
    // tween that getMoveTimer reads.
    return m_text->spline.m_progress.m_timer;
}

float SQText::getBezierTimer()
{
    return m_text->bezier.m_progress.m_timer;
}

void SQText::setSplineTimer(float ms)
{
    m_text->setSplineTimer(ms);
}

void SQText::setBezierTimer(float ms)
{
    m_text->setBezierTimer(ms);
}

const char* SQText::getTransitionFilename()
{
    // As with getString, the pointer is good until the name changes or the text is replaced.
    return m_text->transitionName.c_str();
}

float SQText::getTransitionTimer()
{
    return m_text->transitionTween.m_timer;
}

void SQText::setTransitionTimer(float ms)
{
    m_text->transitionTween.setTimer(scriptTimer(ms));
    // The transition has a dirty flag of its own, so a seek here leaves the instances as they are.
    m_text->transitionDirty = 1;
}

int SQText::initialize(int type)
{
    // The new text starts with its own defaults: the time scale is carried over and the task
    // becomes its parent, so an earlier link to another object no longer holds. Markup, field,
    // fonts and tweens must be set again after this call.
    m_text->release();
    m_text = createText(type);
    m_text->setTimeScale(m_timeScale);
    m_text->setParent(getTask());
    return 0;
}

void SQText::transition(float from, float to, float vague, const char* maskName, int durationMs, int easing)
{
    // The mask is loaded before the transition starts so that the start already finds the new one.
    // The vague value comes third in the script call but last in startTransition.
    m_text->loadTransitionMask(maskName);
    m_text->startTransition(from, to, scriptDuration(durationMs), easing, vague);
}

CTaskObject* SQText::findTaskObject(const char* name) const
{
    // Gives null without a task or a name as well as for an unknown name; the callers feed the
    // result into dynamic_cast, which accepts null.
    CTask* task = getTask();
    return task && !isEmpty(name) ? task->findObject(name) : nullptr;
}

void SQText::setMask(const char* maskObjectName)
{
    // The old mask is removed first, so an empty name, an unknown one or an object of another kind
    // leaves the text without a mask instead of with the previous one.
    m_text->setMask(nullptr);
    if (CSpriteMask* mask = engineObjectOfKind<SQSpriteMask, CSpriteMask>(findTaskObject(maskObjectName)))
        m_text->setMask(mask);
}

void SQText::setSurface(const char* renderTargetObjectName)
{
    // Layout and instances are both marked before the lookup, so they are rebuilt even when the
    // name finds no target.
    m_text->layoutDirty = m_text->instancesDirty = 1;
    // A displacement map or shade mask takes drawing into its effect target,
    // not into the target its script object wraps.
    auto* object = dynamic_cast<SQSpriteRenderTarget*>(findTaskObject(renderTargetObjectName));
    CSpriteRenderTarget* target = object ? object->getRenderTargetSprite() : nullptr;
    // The script object and the text each keep the target, and both must be given the same one; if
    // no target was found, both get null.
    setRenderTarget(target);
    m_text->setRenderTarget(target);
}

void SQText::setDisplacementMap(const char* displacementObjectName)
{
    // Clears first for the same reason as setMask. The map comes from getMap and may be null, in
    // which case the text stays without one.
    m_text->setDisplacementMap(nullptr);
    if (auto* object = dynamic_cast<SQDisplacementMap*>(findTaskObject(displacementObjectName)))
        if (CSpriteDisplacementMap* map = object->getMap()) m_text->setDisplacementMap(map);
}

void SQText::setDither(int enable, int width, int height, SquirrelObject textureName)
{
    // The name may be a string or null; another type raises a script error before anything has
    // been changed. Null passes an empty name on.
    if (!textureName.IsNull() && textureName.GetType() != OT_STRING) throw SquirrelError(kIncorrectArgument);
    std::string name;
    if (!textureName.IsNull()) {
        // sq_objtostring takes the address of a handle, so the handle needs a variable of its own.
        // The characters belong to the script engine and are copied into name before use.
        HSQOBJECT handle = textureName.GetObjectHandle();
        name = sq_objtostring(&handle);
    }
    m_text->setDither(enable, width, height, name);
}

int SQText::serialize(const char* fileObjectName)
{
    // Without the stream nothing is written and the result is 0.
    CFile* file = findStream(fileObjectName);
    if (!file) return 0;
    // The base part is written before the text, and deserialize must read in the same order. If
    // the base part fails, the text is not written at all.
    const int base = SQRenderingObject::serialize(fileObjectName);
    return base == 1 && m_text->serialize(*file) == 1 ? 1 : 0;
}

int SQText::deserialize(const char* fileObjectName)
{
    CFile* file = findStream(fileObjectName);
    if (!file) return 0;
    if (SQRenderingObject::deserialize(fileObjectName) != 1) return 0;
    // The text is read into the existing object, after the base part has succeeded. Its own result
    // is returned as it is, whereas serialize reduces the outcome to 1 or 0.
    return m_text->deserialize(*file);
}

}  // namespace Vaskel::Squirrel
