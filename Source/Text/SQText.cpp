#include "Text/SQText.h"

#include "App/CApp.h"
#include "App/CTask.h"
#include "App/TextConversion.h"
#include "Scene/SceneScriptResults.h"
#include "Script/ScriptCall.h"
#include "Text/CText.h"
#include "Text/TextNumbers.h"

namespace Vaskel::Squirrel {

namespace {

// The registration order scripts have always seen; the methods every drawn
// class shares come first.
const SScriptMethod<SQText> kMethods[] = {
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
    {"beginType", &SQText::beginType},
    {"resetType", &SQText::resetType},
    {"fade", &SQText::fade},
    {"move", &SQText::move},
    {"scale", &SQText::scale},
    {"rotate", &SQText::rotate},
    {"setTimeScale", &SQText::setTimeScale},
    {"setTextureFiltering", &SQText::setTextureFiltering},
    {"setCenter", &SQText::setCenter},
    {"setPivot", &SQText::setPivot},
    {"getString", &SQText::getString},
    {"getCharacterBaseAlpha", &SQText::getCharacterBaseAlpha},
    {"setCharacterBaseAlpha", &SQText::setCharacterBaseAlpha},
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
    {"isTyping", &SQText::isTyping},
    {"getBeginType", &SQText::getBeginType},
    {"getFieldType", &SQText::getFieldType},
    {"getTotalTime", &SQText::getDurationTime},
    {"getDurationTime", &SQText::getDurationTime},
    {"getRemainTime", &SQText::getRemainTime},
    {"getFadeTimer", &SQText::getFadeTimer},
    {"getMoveTimer", &SQText::getMoveTimer},
    {"getScaleTimer", &SQText::getScaleTimer},
    {"getRotateTimer", &SQText::getRotateTimer},
    {"getTypingTimer", &SQText::getTypingTimer},
    {"setFadeTimer", &SQText::setFadeTimer},
    {"setMoveTimer", &SQText::setMoveTimer},
    {"setScaleTimer", &SQText::setScaleTimer},
    {"setRotateTimer", &SQText::setRotateTimer},
};

constexpr float kOneOver255 = 0.003921569f;

// Script times are ints taken as unsigned milliseconds; a negative time is 0.
unsigned scriptDuration(int durationMs)
{
    return durationMs > 0 ? static_cast<unsigned>(durationMs) : 0u;
}

// A seek position from a script: NaN seeks to the start.
float scriptTimer(float ms)
{
    return ms == ms ? ms : 0.0f;
}

uint16_t firstUnit(const char* text)
{
    std::u16string units;
    decodeUtf8(text, units);
    return units.empty() ? 0 : units[0];
}

}  // namespace

void SQText::registerClass(HSQUIRRELVM v)
{
    RegisterScriptClass<SQText>(v, "SQText", {renderingObjectMethods<SQText>(), kMethods});
}

SQText::SQText(const std::string& name) : SQRenderingObject(name)
{
    CApp* app = CApp::instance;
    m_text = new CText("", app ? app->screenWidth : 0, app ? app->screenHeight : 0);
}

SQText::~SQText()
{
    m_text->release();
}

CTaskObject* SQText::getEngineObject()
{
    return m_text;
}

int SQText::update()
{
    return m_text->update();
}

int SQText::render()
{
    return getErase() != 0 ? 0 : m_text->render();
}

int SQText::prepareRender()
{
    return getErase() != 0 ? 0 : m_text->prepareRender();
}

int SQText::beginBatch(BatchBuffer& batch)
{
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
    const std::string markup = m_text->text;
    m_text->setText(markup);
}

const char* SQText::getString()
{
    return m_text->text.c_str();
}

void SQText::addPositionFixRule(const char* first, const char* second, float dx)
{
    const uint16_t a = firstUnit(first);
    const uint16_t b = firstUnit(second);
    if (a != 0 && b != 0) m_text->addPositionFixRule(a, b, dx);
}

void SQText::link(const char* objectName)
{
    CTask* task = getTask();
    CFrame* parent = task;
    if (task && objectName[0] != '\0') {
        if (CTaskObject* found = task->findObject(objectName)) parent = found->getEngineObject();
    }
    // A text cannot hang below itself; it then stays where it was linked.
    m_text->setParent(parent);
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
    m_text->typingRunning = run;
}

int SQText::getBeginType()
{
    return m_text->typingRunning;
}

int SQText::isTyping()
{
    return m_text->typingRunning != 0 && m_text->typingTween.m_active != 0 ? 1 : 0;
}

float SQText::getTypingAlphaRange()
{
    return m_text->typingTween.m_end * kOneOver255;
}

float SQText::getDurationTime()
{
    return m_text->typingTween.m_duration;
}

float SQText::getRemainTime()
{
    return m_text->typingTween.m_duration - m_text->typingTween.m_timer;
}

float SQText::getTypingTimer()
{
    return m_text->typingTween.m_timer;
}

float SQText::getCharacterBaseAlpha(int index)
{
    const STextGlyph* glyph = m_text->bodyGlyph(index);
    return glyph ? glyph->typingOffset * kOneOver255 : 0.0f;
}

void SQText::setCharacterBaseAlpha(int index, float alpha)
{
    if (STextGlyph* glyph = m_text->bodyGlyph(index)) glyph->typingOffset = alpha * 255.0f;
}

float SQText::getRubyBaseAlpha(int index)
{
    const STextGlyph* glyph = m_text->rubyGlyph(index);
    return glyph ? glyph->typingOffset * kOneOver255 : 0.0f;
}

void SQText::setRubyBaseAlpha(int index, float alpha)
{
    if (STextGlyph* glyph = m_text->rubyGlyph(index)) glyph->typingOffset = alpha * 255.0f;
}

void SQText::fade(float alpha, int durationMs, int easing)
{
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
    m_timeScale = scale;
    m_text->setTimeScale(scale);
}

float SQText::getFade()
{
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
    if (m_text->linearFilter == filter) return;
    m_text->linearFilter = filter;
    m_text->instancesDirty = 1;
}

}  // namespace Vaskel::Squirrel
