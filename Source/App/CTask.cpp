/*
 * Runs one task: its objects, drawn objects, render targets, input repeat and textures. The add
 * functions for objects and targets count nothing themselves: each list entry stands for a
 * reference that releaseAll gives back, while the remove functions only unlink. Key and button
 * queries mark what was pressed, and updateInput later turns the marks into time stamps for the
 * repeat delay. buildDrawLists sorts the drawn objects into one list for each target. Targets and
 * objects may unlink themselves while they are being released, so the order of steps in the
 * release code matters.
 */
#include "App/CTask.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "App/CApp.h"
#include "App/CAppSubsystems.h"
#include "App/CRenderingTaskObject.h"
#include "App/CTaskObject.h"
#include "App/INullGamepad.h"
#include "App/INullKeyboard.h"
#include "App/INullMouse.h"
#include "App/INullTouch.h"
#include "App/IRenderScene.h"
#include "App/IRenderTarget.h"
#include "App/ITaskCallback.h"
#include "Vurne/ICore.h"
#include "Vurne/IGamepad.h"
#include "Vurne/IKeyboard.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

// Each value becomes the mask of one m_buttons entry, and isButtonDown finds the entry by exact
// match. A combined mask such as 3 matches none and reads as not pressed.
constexpr uint32_t kButtonMasks[CTask::kButtonCount] = {1,   2,   4,    8,    16,     32,
                                                        256, 512, 4096, 8192, 0x4000, 0x8000};
// Makes the repeat delay count as over at once. The subtraction is unsigned and wraps: at clock
// 1000, 1000 - 0x7fffffff gives 2147484649, more than any ordinary delay.
constexpr uint32_t kReleasedStamp = 0x7fffffff;
constexpr int kPadCount = 4;
constexpr int kButtonReleased = 3;

template <class T>
bool eraseFirst(std::vector<T>& list, const T& value)
{
    const auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

}  // namespace

CTask::CTask(const std::string& name) : CFrame(name, nullptr)
{
    for (int i = 0; i < kButtonCount; ++i) m_buttons[static_cast<size_t>(i)].mask = kButtonMasks[i];
}

CTask::~CTask()
{
    // The callback goes first, then the lists and textures. The default pointer's own reference
    // goes last, so that reference still counts while the objects are released.
    setCloseCallback(nullptr);
    releaseAll();
    releaseResources();
    if (m_defaultRenderTarget) {
        IRenderTarget* target = m_defaultRenderTarget;
        // Cleared before the release, so a removeRenderTarget call made by the dying target finds
        // nothing left to clear.
        m_defaultRenderTarget = nullptr;
        target->release();
    }
}

// Three passes, each over a copy taken when it starts: an object that
// leaves the lists when it is destroyed is not released again later.
int CTask::releaseAll()
{
    // The target list is emptied first: a maker that lets go of its target
    // while the objects are released below (CSpriteRenderTarget::leaveTask)
    // must not find it listed and give back the list's reference twice.
    const auto targets = std::move(m_renderTargets);
    m_renderTargets.clear();
    for (IRenderTarget* target : targets) target->release();
    const auto objects = m_objects;
    for (CTaskObject* object : objects) object->release();
    const auto entries = m_drawList;
    for (const SDrawEntry& entry : entries) entry.object->release();
    m_renderTargets.clear();
    m_objects.clear();
    m_drawList.clear();
    return 0;
}

int CTask::addRenderTarget(IRenderTarget* target)
{
    // A target already listed is not listed twice, since releaseAll gives back one reference for
    // each entry.
    if (std::find(m_renderTargets.begin(), m_renderTargets.end(), target) == m_renderTargets.end())
        m_renderTargets.push_back(target);
    return 0;
}

int CTask::addDrawObject(CRenderingTaskObject* object, int32_t priority)
{
    // Replaces a target the object had before; one meant to draw elsewhere must get its target
    // after this call.
    object->setRenderTarget(m_defaultRenderTarget);
    const SDrawEntry entry{object->getStamp(), priority, object};
    // The list stays sorted by drawsBefore, which this binary search depends on. upper_bound
    // places the entry behind those that compare equal, so among equals the one added first stays
    // in front.
    const auto place =
        std::upper_bound(m_drawList.begin(), m_drawList.end(), entry,
                         [](const SDrawEntry& a, const SDrawEntry& b) { return a.drawsBefore(b); });
    m_drawList.insert(place, entry);
    object->setParent(this);
    return 0;
}

int CTask::addObject(CTaskObject* object)
{
    m_objects.push_back(object);
    return 0;
}

int CTask::removeRenderTarget(IRenderTarget* target)
{
    // The default pointer is dropped without a release; its reference remains the caller's
    // concern, as end() shows by releasing the target itself.
    if (target == m_defaultRenderTarget) m_defaultRenderTarget = nullptr;
    return eraseFirst(m_renderTargets, target) ? 0 : -1;
}

int CTask::removeDrawObject(CRenderingTaskObject* object)
{
    const auto it = std::find_if(m_drawList.begin(), m_drawList.end(),
                                 [object](const SDrawEntry& entry) { return entry.object == object; });
    if (it == m_drawList.end()) return -1;
    m_drawList.erase(it);
    return 0;
}

int CTask::removeObject(CTaskObject* object)
{
    if (!eraseFirst(m_objects, object)) return -1;
    // The object may have been moved below another frame since it was added; that parent is left
    // alone.
    if (object->getParent() == this) object->setParent(nullptr);
    return 0;
}

int CTask::setPriority(CRenderingTaskObject* object, int32_t priority)
{
    const auto it = std::find_if(m_drawList.begin(), m_drawList.end(),
                                 [object](const SDrawEntry& entry) { return entry.object == object; });
    if (it == m_drawList.end()) return -1;
    if (it->priority == priority) return 0;
    // The entry is copied and taken out before the search, so the list being searched is sorted.
    // Only the priority changes; the stamp stays the one recorded by addDrawObject.
    SDrawEntry entry = *it;
    m_drawList.erase(it);
    entry.priority = priority;
    const auto place =
        std::upper_bound(m_drawList.begin(), m_drawList.end(), entry,
                         [](const SDrawEntry& a, const SDrawEntry& b) { return a.drawsBefore(b); });
    m_drawList.insert(place, entry);
    return 0;
}

int32_t CTask::getPriority(CRenderingTaskObject* object) const
{
    for (const SDrawEntry& entry : m_drawList)
        if (entry.object == object) return entry.priority;
    return kNoPriority;
}

CTaskObject* CTask::findObject(const std::string& name) const
{
    for (CTaskObject* object : m_objects)
        if (object->getName() == name) return object;
    return nullptr;
}

bool CTask::isTopTask() const
{
    const CApp* app = CApp::instance;
    return app && app->topTask() == this;
}

uint32_t CTask::clock()
{
    const CApp* app = CApp::instance;
    return app && app->core ? app->core->GetTime() : 0;
}

Vurne::IMouse* CTask::getMouse(bool ignoreFocus)
{
    CApp* app = CApp::instance;
    if (!app) return nullptr;
    // Only the top task gets the real device; the others get the null one unless they ask to
    // ignore focus. The three getters below follow the same rule.
    return ignoreFocus || isTopTask() ? app->mouse : app->nullMouse;
}

Vurne::ITouch* CTask::getTouch(bool ignoreFocus)
{
    CApp* app = CApp::instance;
    if (!app) return nullptr;
    return ignoreFocus || isTopTask() ? app->touch : app->nullTouch;
}

Vurne::IKeyboard* CTask::getKeyboard(bool ignoreFocus)
{
    CApp* app = CApp::instance;
    if (!app) return nullptr;
    return ignoreFocus || isTopTask() ? app->keyboard : app->nullKeyboard;
}

Vurne::IGamepad* CTask::getGamepad(bool ignoreFocus)
{
    CApp* app = CApp::instance;
    if (!app) return nullptr;
    return ignoreFocus || isTopTask() ? app->gamepad : app->nullGamepad;
}

int CTask::isKeyDown(int key, int flag, uint32_t repeatMs)
{
    if (key < 0 || key >= kKeyCount) return 0;
    SKeyState& state = m_keys[static_cast<size_t>(key)];
    // With flag 0 a held key counts again only after the delay: stamped at 1000 with repeatMs 200,
    // it is refused until the clock reads 1200. Any other flag skips the wait.
    if (flag == 0 && clock() - state.stamp < repeatMs) return 0;
    Vurne::IKeyboard* keyboard = getKeyboard(false);
    if (!keyboard || keyboard->IsKeyDown(key, flag) == 0) return 0;
    // Only marked here. The stamp changes in updateInput, so asking twice before then does not
    // make the second query fail on the delay.
    state.pressed = 1;
    return 1;
}

int CTask::isKeyUp(int key)
{
    Vurne::IKeyboard* keyboard = getKeyboard(false);
    return keyboard ? keyboard->IsKeyUp(key) : 0;
}

int CTask::isButtonDown(int pad, uint32_t mask, int flag, uint32_t repeatMs)
{
    Vurne::IGamepad* gamepad = getGamepad(false);
    if (!gamepad) return 0;
    const auto entry = std::find_if(m_buttons.begin(), m_buttons.end(),
                                    [mask](const SButtonState& button) { return button.mask == mask; });
    if (entry == m_buttons.end()) return 0;
    if (flag == 0 && clock() - entry->stamp < repeatMs) return 0;
    const int state = gamepad->GetButtonState(pad, static_cast<int>(mask));
    if (state != 1 && state != 2) return 0;
    // A nonzero flag accepts state 1 alone, while flag 0 accepts state 2 as well once the delay
    // has passed.
    if (flag != 0 && state != 1) return 0;
    entry->pressed = 1;
    return 1;
}

int CTask::isButtonUp(int pad, uint32_t mask)
{
    Vurne::IGamepad* gamepad = getGamepad(false);
    return gamepad && gamepad->GetButtonState(pad, static_cast<int>(mask)) == kButtonReleased ? 1 : 0;
}

int CTask::printLog(const char* format, ...)
{
    char buffer[65536];
    va_list arguments;
    va_start(arguments, format);
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    return length;
}

intptr_t CTask::windowProc(Platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The default Win32 handling of WM_CLOSE destroys the window. Here the message is kept from
    // it, so the callback can decide what closing means; without a callback the message loop is
    // told to quit.
    if (message != Platform::WM_CLOSE) return Platform::DefWindowProc(window, message, wParam, lParam);
    if (m_closeCallback)
        m_closeCallback->execute();
    else
        Platform::PostQuitMessage(0);
    return 0;
}

int CTask::updateInput()
{
    if (m_defaultRenderTarget) m_defaultRenderTarget->update();
    const uint32_t now = clock();
    for (int key = 0; key < kKeyCount; ++key) {
        SKeyState& state = m_keys[static_cast<size_t>(key)];
        // The press is stamped before the release is looked at, so a key both pressed and released
        // since the last call ends up ready to count at once.
        if (state.pressed) state.stamp = now;
        state.pressed = 0;
        if (isKeyUp(key)) state.stamp = kReleasedStamp;
    }
    for (SButtonState& button : m_buttons) {
        if (button.pressed) button.stamp = now;
        button.pressed = 0;
        for (int pad = 0; pad < kPadCount; ++pad) {
            // The stamp is shared by the pads, so a release on one of them resets it and the rest
            // need not be asked.
            if (isButtonUp(pad, button.mask)) {
                button.stamp = kReleasedStamp;
                break;
            }
        }
    }
    return 0;
}

int CTask::buildDrawLists()
{
    if (m_defaultRenderTarget) m_defaultRenderTarget->prepareRender();
    // Runs before the lists are built, so a target or capture need that changes here already
    // counts below.
    for (const SDrawEntry& entry : m_drawList) entry.object->prepareRender();

    // List i belongs to m_renderTargets[i]; assign also drops the previous lists.
    m_targetDrawLists.assign(m_renderTargets.size(), {});

    std::vector<CTaskObject*> cameras;
    for (CTaskObject* object : m_objects)
        if (object->isCamera() && object->getCamera()) cameras.push_back(object);

    for (size_t i = m_renderTargets.size(); i-- > 0;) {
        IRenderTarget* target = m_renderTargets[i];
        std::vector<STargetEntry>& list = m_targetDrawLists[i];
        const bool isDefault = target == m_defaultRenderTarget;
        for (const SDrawEntry& entry : m_drawList) {
            // An object that needs capturing also goes into the default target's list, even when
            // its own target is another one.
            if (entry.object->getRenderTarget() == target || (isDefault && entry.object->needsCapture()))
                list.push_back({entry.priority, entry.object});
        }
        sortCamerasIntoTargetList(list, cameras);
    }
    return 0;
}

// The objects attached to each camera are ordered far to near within the
// places they already take; other objects keep their places.
void CTask::sortCamerasIntoTargetList(std::vector<STargetEntry>& list,
                                      const std::vector<CTaskObject*>& cameras)
{
    for (CTaskObject* cameraObject : cameras) {
        Vurne::ICamera* camera = cameraObject->getCamera();
        // For a list A B C D with A and C attached at depths 5 and 9, places is 0, 2 and order
        // becomes 1, 0, so the result is C B A D.
        std::vector<size_t> places;
        std::vector<STargetEntry> attached;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i].object->isAttachedTo(camera)) {
                places.push_back(i);
                attached.push_back(list[i]);
            }
        }
        std::vector<float> depths;
        for (const STargetEntry& entry : attached) depths.push_back(entry.object->getDepth(camera));
        std::vector<size_t> order(attached.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Stable, so objects at equal depth keep the order they had in the list.
        std::stable_sort(order.begin(), order.end(),
                         [&depths](size_t a, size_t b) { return depths[a] > depths[b]; });
        for (size_t i = 0; i < places.size(); ++i) list[places[i]] = attached[order[i]];
    }
}

// By index from the front; when a call changes the list, the loop finds the
// object just visited again and goes on after it, or ends the pass when
// that object has left the list. Objects appended meanwhile are visited too.
template <class Visit>
void CTask::forEachObject(Visit&& visit)
{
    for (size_t i = 0; i < m_objects.size(); ++i) {
        CTaskObject* object = m_objects[i];
        const size_t length = m_objects.size();
        // The visit may destroy the object, so afterwards its pointer is only compared, not
        // followed.
        visit(*object);
        if (m_objects.size() == length) continue;
        const auto it = std::find(m_objects.begin(), m_objects.end(), object);
        if (it == m_objects.end()) return;
        // The loop's ++i then steps to the next object. If the object at index 3 removes an
        // earlier one, it is found again at 2 and the pass goes on at 3.
        i = static_cast<size_t>(it - m_objects.begin());
    }
}

void CTask::updateObjects()
{
    forEachObject([](CTaskObject& object) { object.update(); });
}

int CTask::terminate()
{
    setCloseCallback(nullptr);
    // The objects are told while the task's textures are still held; those are released
    // afterwards.
    forEachObject([](CTaskObject& object) { object.onTaskTerminate(); });
    releaseResources();
    return 0;
}

int CTask::clear()
{
    releaseAll();
    if (m_defaultRenderTarget) {
        // releaseAll gave back the list's reference, and the default pointer's own one kept the
        // target alive. Listing it again needs a new reference.
        m_defaultRenderTarget->addRef();
        m_renderTargets.push_back(m_defaultRenderTarget);
    }
    releaseResources();
    return 0;
}

void CTask::setCloseCallback(ITaskCallback* callback)
{
    // Counting the new callback first keeps it alive when the same one is set again: its count
    // goes from 1 to 2 and back to 1.
    if (callback) callback->addRef();
    ITaskCallback* previous = m_closeCallback;
    m_closeCallback = callback;
    if (previous) previous->release();
}

void CTask::makeDefaultRenderTarget()
{
    if (m_defaultRenderTarget) return;
    // The new target lists itself with its owner (this task, on top of the
    // stack now) and hands the list its first reference; the default
    // pointer holds a second one.
    CAppSubsystems* parts = CAppSubsystems::installed;
    if (!parts) return;
    IRenderTarget* target = parts->makeScreenRenderTarget();
    target->addRef();
    m_defaultRenderTarget = target;
    if (std::find(m_renderTargets.begin(), m_renderTargets.end(), target) == m_renderTargets.end()) {
        // Not on top of the stack: nobody listed it, so the list takes the
        // first reference here.
        m_renderTargets.push_back(target);
    }
    if (IRenderScene* scene = target->getRenderScene()) scene->initialize();
}

int CTask::begin()
{
    makeDefaultRenderTarget();
    return 0;
}

int CTask::end()
{
    if (m_defaultRenderTarget) {
        IRenderTarget* target = m_defaultRenderTarget;
        // Gives back the default pointer's reference only; the one held by m_renderTargets stays
        // until releaseAll.
        target->release();
        // The target may have unlinked itself on destruction already.
        if (m_defaultRenderTarget == target) m_defaultRenderTarget = nullptr;
    }
    return 0;
}

int CTask::addResource(const std::string& name, Vurne::ITexture* texture)
{
    // A taken name is refused before the texture is counted, so the caller's references are
    // unchanged.
    if (m_resources.count(name) != 0) return -1;
    if (texture) texture->AddRef();
    m_resources.emplace(name, texture);
    return 0;
}

int CTask::loadResource(const std::string& name)
{
    if (m_resources.count(name) != 0) return -1;
    CApp* app = CApp::instance;
    Vurne::ITexture* texture =
        app && app->renderDevice ? app->renderDevice->LoadTexture(name.c_str(), 1, nullptr) : nullptr;
    // A failed load is stored as null and still returns 0. The name is then taken: loading it
    // again gives -1 until removeResource frees it.
    addResource(name, texture);
    // addResource counted the texture for the map, so the reference from loading is given back.
    if (texture) texture->Release();
    return 0;
}

bool CTask::removeResource(const std::string& name)
{
    const auto it = m_resources.find(name);
    if (it == m_resources.end()) return false;
    if (it->second) it->second->Release();
    m_resources.erase(it);
    return true;
}

void CTask::releaseResources()
{
    for (auto& [name, texture] : m_resources)
        if (texture) texture->Release();
    m_resources.clear();
}

Vurne::ITexture* CTask::findResource(const std::string& name) const
{
    const auto own = m_resources.find(name);
    // The task's own entry wins even when its texture is null; the application's shared map is
    // asked only for names the task lacks. No reference is added to the result.
    if (own != m_resources.end()) return own->second;
    const CApp* app = CApp::instance;
    if (!app) return nullptr;
    const auto shared = app->resourceMap.find(name);
    return shared == app->resourceMap.end() ? nullptr : shared->second;
}

}  // namespace Vaskel
