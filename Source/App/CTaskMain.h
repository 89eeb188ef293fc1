#pragma once
// CTaskMain: the task "MAIN". It runs the start script one step per frame
// through the script host, shows one error box and quits when the script
// fails or returns, and renders every render target of the task: 2D
// objects in priority order with runs of batchable objects of equal batch
// key, 3D objects through their target's scene, screen captures at their
// places. A delayed target is drawn by the object that shows it
// (drawRenderTarget).
#include <string>
#include <vector>

#include "App/CRenderingTaskObject.h"
#include "App/CTask.h"

namespace Vaskel {

class CTaskMain : public CTask {
public:
    static constexpr const char* kName = "MAIN";
    static constexpr const char* kScriptFolder = "media/script/";

    CTaskMain();

    intptr_t windowProc(Platform::WindowHandle window, uint32_t message, uintptr_t wParam,
                        intptr_t lParam) override;
    int begin() override;
    int end() override;  // keeps the default render target across a soft reset
    int run() override;
    int render() override;

    // Renders one of this task's targets on its own; -1 and nothing done
    // when it is not one of them or is being rendered already.
    int drawRenderTarget(IRenderTarget* target);
    int renderScene(IRenderTarget* target);

private:
    // The objects of one run of batchable objects with the same key, drawn
    // when the run closes: flushBatch on the last, then render of each.
    struct SBatchRun {
        std::vector<std::pair<std::string, CRenderingTaskObject*>> entries;
        BatchBuffer buffer;

        bool isOpen() const { return !entries.empty(); }
        void close();
        void add(CRenderingTaskObject* object);
    };

    int indexOfTarget(const IRenderTarget* target) const;
    // beginRender, the target's list, endRender.
    void drawTargetOnce(size_t index, bool isMainPass);
    void drawTargetList(size_t index, bool isMainPass);
    void reportScriptStop() const;
    void showScriptErrorAndQuit();

    int m_scriptError = 0;
    std::string m_startScriptFileName = "main.nut";
};

}  // namespace Vaskel
