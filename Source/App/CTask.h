#pragma once
// CTask: one scene layer of the game. It owns the objects made while it is
// on top of the application's task stack: an update list and a draw list
// sorted by priority (SDrawEntry), grouped by render target every frame.
// It holds named textures, hands out the input devices (the null devices
// while another task covers it) and gates key and button repeats.
//
// References: the object list, the draw list and the render-target list
// each count one reference per entry; the default render target pointer
// counts its own. Only the top task is updated and drawn.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "App/CFrame.h"
#include "App/SDrawEntry.h"
#include "Platform/Messages.h"

namespace Vurne {
class IGamepad;
class IKeyboard;
class IMouse;
class ITexture;
class ITouch;
}  // namespace Vurne

namespace Vaskel {

class CRenderingTaskObject;
class CTaskObject;
class IRenderTarget;
class ITaskCallback;

class CTask : public CFrame {
public:
    static constexpr int kKeyCount = 220;
    static constexpr int kButtonCount = 12;
    static constexpr int32_t kNoPriority = 0x7fffffff;

    // {priority, object} of one render target, rebuilt every frame.
    struct STargetEntry {
        int32_t priority;
        CRenderingTaskObject* object;
    };

    explicit CTask(const std::string& name = {});
    ~CTask() override;

    virtual int releaseAll();
    virtual int addRenderTarget(IRenderTarget* target);
    virtual int addDrawObject(CRenderingTaskObject* object, int32_t priority);
    virtual int addObject(CTaskObject* object);
    virtual int removeRenderTarget(IRenderTarget* target);
    virtual int removeDrawObject(CRenderingTaskObject* object);
    virtual int removeObject(CTaskObject* object);
    virtual int setPriority(CRenderingTaskObject* object, int32_t priority);
    virtual int32_t getPriority(CRenderingTaskObject* object) const;
    virtual CTaskObject* findObject(const std::string& name) const;
    virtual const std::vector<CTaskObject*>& getObjectList() const { return m_objects; }
    virtual const std::vector<SDrawEntry>& getDrawList() const { return m_drawList; }

    // The application's real device when ignoreFocus is set or this task
    // is on top of the stack, else the null device.
    virtual Vurne::IMouse* getMouse(bool ignoreFocus);
    virtual Vurne::ITouch* getTouch(bool ignoreFocus);
    virtual Vurne::IKeyboard* getKeyboard(bool ignoreFocus);
    virtual Vurne::IGamepad* getGamepad(bool ignoreFocus);

    // Key and button tests with a repeat gate: with flag 0 a held key is
    // reported again only repeatMs after the frame that stamped it.
    virtual int isKeyDown(int key, int flag, uint32_t repeatMs);
    virtual int isKeyUp(int key);
    virtual int isButtonDown(int pad, uint32_t mask, int flag, uint32_t repeatMs);
    virtual int isButtonUp(int pad, uint32_t mask);

    // Formats and drops the text: tasks keep no log.
    virtual int printLog(const char* format, ...);
    virtual intptr_t windowProc(Platform::WindowHandle window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam);

    virtual int updateInput();
    virtual int buildDrawLists();
    virtual void updateObjects();
    virtual IRenderTarget* getDefaultRenderTarget() const { return m_defaultRenderTarget; }
    virtual int terminate();
    virtual int clear();
    virtual void setCloseCallback(ITaskCallback* callback);
    virtual int begin();
    virtual int end();
    virtual int run() = 0;
    virtual int render() = 0;

    int addResource(const std::string& name, Vurne::ITexture* texture);
    int loadResource(const std::string& name);
    // Releases the task's own resource of that name; false when it holds none.
    bool removeResource(const std::string& name);
    void releaseResources();
    Vurne::ITexture* findResource(const std::string& name) const;

    const std::vector<IRenderTarget*>& getRenderTargets() const { return m_renderTargets; }
    const std::vector<STargetEntry>& getTargetDrawList(size_t index) const
    {
        return m_targetDrawLists[index];
    }

protected:
    ITaskCallback* getCloseCallback() const { return m_closeCallback; }
    // Builds the screen-sized default render target when there is none.
    void makeDefaultRenderTarget();

private:
    struct SKeyState {
        int pressed = 0;
        uint32_t stamp = 0;
    };
    struct SButtonState {
        uint32_t mask;
        int pressed = 0;
        uint32_t stamp = 0;
    };

    template <class Visit>
    void forEachObject(Visit&& visit);
    bool isTopTask() const;
    static uint32_t clock();
    void sortCamerasIntoTargetList(std::vector<STargetEntry>& list, const std::vector<CTaskObject*>& cameras);

    std::vector<CTaskObject*> m_objects;
    std::vector<SDrawEntry> m_drawList;
    std::vector<IRenderTarget*> m_renderTargets;
    std::vector<std::vector<STargetEntry>> m_targetDrawLists;
    std::map<std::string, Vurne::ITexture*> m_resources;
    std::array<SKeyState, kKeyCount> m_keys{};
    std::array<SButtonState, kButtonCount> m_buttons;
    ITaskCallback* m_closeCallback = nullptr;
    IRenderTarget* m_defaultRenderTarget = nullptr;
};

}  // namespace Vaskel
