#include "App/CTaskMain.h"

#include <algorithm>

#include "App/CApp.h"
#include "App/CAppSystemState.h"
#include "App/ITaskCallback.h"
#include "Platform/MessageBox.h"
#include "Platform/Messages.h"
#include "Script/CSquirrel.h"
#include "Sprite/CSpriteRenderTarget.h"

namespace Vaskel {

CTaskMain::CTaskMain() : CTask(kName) {}

intptr_t CTaskMain::windowProc(Platform::WindowHandle window, uint32_t message, uintptr_t wParam,
                               intptr_t lParam)
{
    if (message != Platform::WM_CLOSE) return Platform::DefWindowProc(window, message, wParam, lParam);
    if (m_scriptError == 0 && getCloseCallback())
        getCloseCallback()->execute();
    else
        Platform::PostQuitMessage(0);
    return 0;
}

int CTaskMain::begin()
{
    makeDefaultRenderTarget();
    m_scriptError = 0;
    if (CApp* app = CApp::instance; app && app->scriptHost)
        app->scriptHost->startScriptPath = std::string(kScriptFolder) + m_startScriptFileName;
    return 0;
}

int CTaskMain::end()
{
    return 0;
}

int CTaskMain::run()
{
    if (m_scriptError) {
        showScriptErrorAndQuit();
        return 0;
    }
    CApp* app = CApp::instance;
    if (!app || !app->scriptHost) return 0;
    if (app->scriptHost->runFrame() <= 0) m_scriptError = 1;
    return 0;
}

// Leaves full screen first so that the box can be seen.
void CTaskMain::showScriptErrorAndQuit()
{
    CApp* app = CApp::instance;
    if (app && app->systemState && app->systemState->fullScreen && app->core) {
        app->systemState->fullScreen = 0;
        app->systemState->apply(*app->core);
    }
    if (app) app->showMessageBox("アプリケーションエラー", "エラーが発生しました", Platform::MB_ICONERROR);
    Platform::PostQuitMessage(0);
}

void CTaskMain::SBatchRun::add(CRenderingTaskObject* object)
{
    std::string key = object->getBatchKey();
    if (isOpen() && entries.back().first != key) close();
    if (!isOpen()) object->beginBatch(buffer);
    object->addToBatch(buffer);
    entries.emplace_back(std::move(key), object);
}

void CTaskMain::SBatchRun::close()
{
    if (!isOpen()) return;
    entries.back().second->flushBatch(buffer);
    for (const auto& [key, object] : entries) object->render();
    entries.clear();
}

int CTaskMain::indexOfTarget(const CSpriteRenderTarget* target) const
{
    const auto& targets = getRenderTargets();
    const auto it = std::find(targets.begin(), targets.end(), target);
    return it == targets.end() ? -1 : static_cast<int>(it - targets.begin());
}

int CTaskMain::render()
{
    const auto& targets = getRenderTargets();
    std::vector<CSpriteRenderTarget*> delayed;
    for (size_t i = targets.size(); i-- > 0;) {
        CSpriteRenderTarget* target = targets[i];
        if (target->isDelayedRendering()) {
            delayed.push_back(target);
            continue;
        }
        if (target->isFrozen()) continue;
        target->beginRender();
        drawTargetList(i, true, delayed);
        target->endRender();
    }
    return 0;
}

int CTaskMain::drawRenderTarget(CSpriteRenderTarget* target)
{
    const int index = indexOfTarget(target);
    if (index < 0) return -1;
    target->beginRender();
    drawTargetList(static_cast<size_t>(index), false, {});
    target->endRender();
    return 0;
}

// The main pass also takes captures (on the first target only) and draws a
// delayed target just before the sprite that shows it; the single-target
// pass skips entries parked at the lowest priority.
void CTaskMain::drawTargetList(size_t index, bool isMainPass,
                               const std::vector<CSpriteRenderTarget*>& delayed)
{
    CSpriteRenderTarget* target = getRenderTargets()[index];
    const std::vector<STargetEntry> list = getTargetDrawList(index);
    SBatchRun run;
    for (const STargetEntry& entry : list) {
        CRenderingTaskObject* object = entry.object;
        if (!isMainPass && entry.priority == kNoPriority) continue;
        if (isMainPass && index == 0 && object->needsCapture()) {
            run.close();
            object->capture();
        }
        if (entry.priority >= 0 && object->is3DObject()) {
            run.close();
            renderScene(target);
            continue;
        }
        if (isMainPass) {
            const auto shown = std::find(delayed.begin(), delayed.end(), object);
            if (shown != delayed.end()) {
                run.close();
                drawRenderTarget(*shown);
            }
        }
        if (object->isBatchable()) {
            run.add(object);
        } else {
            run.close();
            object->render();
        }
    }
    run.close();
}

// The first 3D object of a target draws all of them; later ones find the
// scene already rendered this frame.
int CTaskMain::renderScene(CSpriteRenderTarget* target)
{
    if (target->isSceneRendered()) return 0;
    const int index = indexOfTarget(target);
    if (index < 0) return 0;
    const std::vector<STargetEntry> list = getTargetDrawList(static_cast<size_t>(index));
    CScene* scene = target->getScene();
    for (const STargetEntry& entry : list)
        if (entry.object->is3DObject()) entry.object->cull(scene);
    // Casters are known now: both shadows fit themselves to the scene camera
    // before the objects submit, since models cull their subsets against them.
    scene->selfShadow.fitToView(scene->selfShadow.kind, scene->camera);
    scene->dropShadow.fitToView(scene->dropShadow.kind, scene->camera);
    for (const STargetEntry& entry : list)
        if (entry.object->is3DObject()) entry.object->submitToScene(scene);
    target->renderScene();
    return 0;
}

}  // namespace Vaskel
