/*
 * Passes script calls on to a CLine that create makes and this object owns. Calls about one end go
 * through lineForEnd, which folds the two checks, line present and index valid, into one null
 * test. The frame steps (update, prepareRender, render) and the camera queries are handed to the
 * line in the same way, with fixed answers while there is none. Only the time scale is also stored
 * here, so it can be set before create and outlives a replaced line.
 */
#include "Scene/SQLine.h"

#include "App/CTask.h"
#include "Scene/CLine.h"
#include "Scene/CLinePoint.h"
#include "Scene/FrameLinks.h"
#include "Script/ScriptMathResults.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Sprite/SQSpriteRenderTarget.h"

namespace Vaskel::Squirrel {

namespace {

bool isEnd(int index)
{
    return index == 0 || index == 1;
}

}  // namespace

SQLine::~SQLine()
{
    if (line) line->release();
}

// Callers test just the result: null stands for both a missing line and an index such as 2 or -1.
CLine* SQLine::lineForEnd(int index) const
{
    return isEnd(index) ? line : nullptr;
}

// Calling it again replaces the line, so colours, links, surface and camera set on the old one
// have to be set again.
int SQLine::create(int thickness)
{
    if (line) line->release();
    line = new CLine();
    line->create(thickness);  // a line without a buffer still answers 0 here
    // Carries over a scale set earlier: setTimeScale(0.5) before create still makes the new line
    // run at 0.5.
    line->setTimeScale(timeScale);
    line->setParent(getTask());
    // The script object itself stays out of the frame tree.
    setParent(nullptr);
    return 0;
}

// A null name is treated as an empty one.
void SQLine::link(int index, const char* name)
{
    CLine* owner = lineForEnd(index);
    if (!owner) return;
    CLinePoint* end = owner->points[static_cast<size_t>(index)];
    if (!end) return;
    linkFrameByName(*end, getTask(), name ? name : "", owner);
    // Rebuilds the end's matrix at once, so it reflects the new link without waiting for a later
    // pass.
    end->updateWorldMatrix();
}

// durationMs must not be negative here or in the other timed calls: the cast to unsigned turns -1
// into 4294967295 ms, about 49.7 days.
void SQLine::fade(int index, float value, int durationMs, int easing)
{
    if (CLine* l = lineForEnd(index)) l->fade(index, value, static_cast<unsigned>(durationMs), easing);
}

void SQLine::move(int index, float x, float y, int durationMs, int easing)
{
    if (CLine* l = lineForEnd(index)) l->moveXY(index, x, y, static_cast<unsigned>(durationMs), easing);
}

void SQLine::move3D(int index, float x, float y, float z, int durationMs, int easing)
{
    if (CLine* l = lineForEnd(index)) l->move3D(index, x, y, z, static_cast<unsigned>(durationMs), easing);
}

void SQLine::setBlendMode(int mode)
{
    if (line) line->setBlendMode(static_cast<unsigned>(mode));
}

float SQLine::getFade(int index)
{
    CLine* l = lineForEnd(index);
    return l ? l->getFade(index) : 0.0f;
}

void SQLine::getMove(int index)
{
    CLine* l = lineForEnd(index);
    writeScriptVector(l ? l->getMove(index) : Vurne::Vector3D{});
}

// Checks only for a line and not through lineForEnd, because a negative index has a meaning of its
// own for the line and must reach it.
void SQLine::setColor(int index, float r, float g, float b, int durationMs, int easing)
{
    if (line) line->setColor(index, r, g, b, static_cast<unsigned>(durationMs), easing);
}

// Hands four values to the script through writeScriptValues instead of returning them; all are
// zero when there is no such end.
void SQLine::getColor(int index)
{
    CLine* l = lineForEnd(index);
    const Vurne::Vector4D colour = l ? l->getColor(index) : Vurne::Vector4D{};
    writeScriptValues(colour.x, colour.y, colour.z, colour.w);
}

void SQLine::setTimeScale(float scale)
{
    timeScale = scale;
    if (line) line->setTimeScale(scale);
}

// Detaches first and attaches only after a successful lookup, so an empty or unknown name leaves
// the line without a target. This object and its line are both given the target and have to be
// kept in step.
void SQLine::setSurface(const char* name)
{
    setRenderTarget(nullptr);
    if (!line) return;
    line->setRenderTarget(nullptr);
    // Marked before the early returns below, so a plain detach counts as a change too.
    line->markDirty();
    if (!name || !name[0] || !getTask()) return;
    // Only a render-target object (or one of its kinds) can take the line; a
    // displacement map or shade mask takes it into its effect target.
    auto* object = dynamic_cast<SQSpriteRenderTarget*>(getTask()->findObject(name));
    CSpriteRenderTarget* target = object ? object->getRenderTargetSprite() : nullptr;
    if (!target) return;
    setRenderTarget(target);
    line->setRenderTarget(target);
}

// Works like setSurface: the old camera is cleared first, with -1 for distance and field of view,
// and an empty name, an unknown one or an object that is no camera leaves it cleared.
void SQLine::setCamera(const char* name, float distance, float fovDegrees)
{
    if (!line) return;
    line->setCamera(nullptr, -1.0f, -1.0f);
    if (!name || !name[0] || !getTask()) return;
    CTaskObject* found = getTask()->findObject(name);
    if (found && found->isCamera() && found->getCamera())
        line->setCamera(found->getCamera(), distance, fovDegrees);
}

int SQLine::isFading(int index)
{
    CLine* l = lineForEnd(index);
    return l ? l->isFading(index) : 0;
}

int SQLine::isMoving(int index)
{
    CLine* l = lineForEnd(index);
    return l ? l->isMoving(index) : 0;
}

float SQLine::getFadeTimer(int index)
{
    CLine* l = lineForEnd(index);
    return l ? l->getFadeTimer(index) : 0.0f;
}

float SQLine::getMoveTimer(int index)
{
    CLine* l = lineForEnd(index);
    return l ? l->getMoveTimer(index) : 0.0f;
}

// Skips the index check so that a negative index reaches the line, as in setColor. setColorTimer
// does check, so there a negative index changes nothing.
float SQLine::getColorTimer(int index)
{
    return line ? line->getColorTimer(index) : 0.0f;
}

void SQLine::setFadeTimer(int index, float ms)
{
    if (CLine* l = lineForEnd(index)) l->setFadeTimer(index, ms);
}

void SQLine::setMoveTimer(int index, float ms)
{
    if (CLine* l = lineForEnd(index)) l->setMoveTimer(index, ms);
}

void SQLine::setColorTimer(int index, float ms)
{
    if (CLine* l = lineForEnd(index)) l->setColorTimer(index, ms);
}

int SQLine::update()
{
    return line ? line->update() : 0;
}

int SQLine::prepareRender()
{
    return line ? line->prepareRender() : 0;
}

// The erase flag stops the drawing alone; update and prepareRender don't look at it, so tweens
// keep running while the line is hidden.
int SQLine::render()
{
    if (getErase() || !line) return 0;
    return line->render();
}

bool SQLine::isAttachedTo(Vurne::ICamera* camera)
{
    return line ? line->isAttachedTo(camera) : false;
}

// Answers -1 while there is no line.
float SQLine::getDepth(Vurne::ICamera* camera)
{
    return line ? line->getDepth(camera) : -1.0f;
}

void SQLine::registerClass(HSQUIRRELVM v)
{
    using S = SQLine;
    static const SScriptMethod<S> methods[] = {
        {"create", &S::create},
        {"link", &S::link},
        {"fade", &S::fade},
        {"move", &S::move},
        {"move3D", &S::move3D},
        {"setBlendMode", &S::setBlendMode},
        {"getFade", &S::getFade},
        {"getMove", &S::getMove},
        {"setColor", &S::setColor},
        {"getColor", &S::getColor},
        {"setTimeScale", &S::setTimeScale},
        {"setSurface", &S::setSurface},
        {"setCamera", &S::setCamera},
        {"isFading", &S::isFading},
        {"isMoving", &S::isMoving},
        {"getFadeTimer", &S::getFadeTimer},
        {"getMoveTimer", &S::getMoveTimer},
        {"getColorTimer", &S::getColorTimer},
        {"setFadeTimer", &S::setFadeTimer},
        {"setMoveTimer", &S::setMoveTimer},
        {"setColorTimer", &S::setColorTimer},
    };
    RegisterScriptClass<SQLine>(v, "SQLine", {renderingObjectMethods<SQLine>(), methods});
}

}  // namespace Vaskel::Squirrel
