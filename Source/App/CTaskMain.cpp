#include "App/CTaskMain.h"

#include <algorithm>
#include <cstdio>

#include "App/CApp.h"
#include "App/CAppSubsystems.h"
#include "App/CAppSystemState.h"
#include "App/FileReplacement.h"
#include "App/IRenderScene.h"
#include "App/IRenderTarget.h"
#include "App/ITaskCallback.h"
#include "Platform/MessageBox.h"
#include "Platform/Messages.h"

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
    CAppSubsystems* parts = CAppSubsystems::installed;
    if (CApp* app = CApp::instance; app && app->scriptHost && parts)
        parts->setStartScript(*app, (std::string(kScriptFolder) + m_startScriptFileName).c_str());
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
    CAppSubsystems* parts = CAppSubsystems::installed;
    if (!app || !app->scriptHost || !parts) return 0;
    if (parts->runScriptFrame(*app) <= 0) {
        // The script stopped: saves it still holds open (in globals) are
        // parts, discarded before a soft reset or the end could finish them.
        m_scriptError = 1;
        discardOpenSaves();
    }
    return 0;
}

// What stopped the game, for its developer: the script error with its call
// levels, or why the start script ended without one.
void CTaskMain::reportScriptStop() const
{
    CAppSubsystems* parts = CAppSubsystems::installed;
    std::string text = parts ? parts->scriptErrorReport() : std::string();
    if (text.empty()) {
        text = "the start script " + std::string(kScriptFolder) + m_startScriptFileName +
               " returned; it keeps the game running by calling Suspend() once every frame\n";
    }
    std::fprintf(stderr, "vaskel: the game stops: %s", text.c_str());
    std::fflush(stderr);
}

// Leaves full screen first so that the box can be seen.
void CTaskMain::showScriptErrorAndQuit()
{
    CApp* app = CApp::instance;
    reportScriptStop();
    if (app) app->exitStatus = 1;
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

int CTaskMain::indexOfTarget(const IRenderTarget* target) const
{
    const auto& targets = getRenderTargets();
    const auto it = std::find(targets.begin(), targets.end(), target);
    return it == targets.end() ? -1 : static_cast<int>(it - targets.begin());
}

// Last registered target first, so that targets are drawn before the
// screen (the first) shows them. Delayed targets are drawn by the object
// that shows them, paused ones keep their content.
int CTaskMain::render()
{
    const auto& targets = getRenderTargets();
    for (size_t i = targets.size(); i-- > 0;) {
        IRenderTarget* target = targets[i];
        if (target->isDelayed() || target->isPaused()) continue;
        drawTargetOnce(i, true);
    }
    return 0;
}

// A target that is being rendered already (it reached itself through its
// own list) is left alone: rendering it again would end the outer pass.
int CTaskMain::drawRenderTarget(IRenderTarget* target)
{
    const int index = indexOfTarget(target);
    if (index < 0 || target->isBusy()) return -1;
    drawTargetOnce(static_cast<size_t>(index), false);
    return 0;
}

void CTaskMain::drawTargetOnce(size_t index, bool isMainPass)
{
    IRenderTarget* target = getRenderTargets()[index];
    // A paused or busy target draws nothing. The device's refusal of the
    // texture still lets the list draw (into the bound target) and
    // endRender restore the saved one.
    if (target->isPaused() || target->isBusy()) return;
    target->beginRender();
    drawTargetList(index, isMainPass);
    target->endRender();
}

// The main pass also takes captures (on the first target only); the
// single-target pass skips entries parked at the lowest priority.
void CTaskMain::drawTargetList(size_t index, bool isMainPass)
{
    IRenderTarget* target = getRenderTargets()[index];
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
int CTaskMain::renderScene(IRenderTarget* target)
{
    if (target->isSceneRendered()) return 0;
    const int index = indexOfTarget(target);
    if (index < 0) return 0;
    const std::vector<STargetEntry> list = getTargetDrawList(static_cast<size_t>(index));
    IRenderScene* renderScene = target->getRenderScene();
    if (!renderScene) return 0;
    CScene* scene = renderScene->asScene();
    for (const STargetEntry& entry : list)
        if (entry.object->is3DObject()) entry.object->cull(scene);
    // Casters are known now: both shadows fit themselves to the scene camera
    // before the objects submit, since models cull their subsets against them.
    renderScene->fitShadowsToView();
    for (const STargetEntry& entry : list)
        if (entry.object->is3DObject()) entry.object->submitToScene(scene);
    target->renderScene();
    return 0;
}

}  // namespace Vaskel
