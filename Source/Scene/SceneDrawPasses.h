#pragma once
// The scene passes that draw queued commands: each walks the whole queue
// in submission order and runs the commands its filter accepts, in one of
// four ways:
//   P (3D sprites, particles): set-up, constants, Begin, Apply, draw, End;
//   G (G-buffer): as P, then the subset's lighting counter counts the draw;
//   S (shadow maps and receivers): as P with the scene's constants bound
//     to the command's state after Begin;
//   F (forward, alpha): as S, and counted like G.
// A command whose Begin fails is skipped by that pass and counts nothing.
// Model commands are routed by the words of their subset's render-state
// block; a model command without one is drawn by no pass.
#include "Scene/CScenePass.h"

namespace Vaskel {

struct SDrawCommand;

namespace SceneFilters {

bool gBuffer(const SDrawCommand& command);
bool selfShadowMap(const SDrawCommand& command);
bool dropShadowMap(const SDrawCommand& command);
bool selfShadow(const SDrawCommand& command);
bool dropShadow(const SDrawCommand& command);
bool forward(const SDrawCommand& command);
bool alphaModel(const SDrawCommand& command);
bool sprite3D(const SDrawCommand& command);
bool particle(const SDrawCommand& command);

}  // namespace SceneFilters

class CPass_GBuffer : public CScene::CPass {
public:
    void render(CScene& scene) override;
};

class CPass_SelfShadowMap : public CScene::CPass {
public:
    void render(CScene& scene) override;
};

// Draws its commands once per active cascade of the drop shadow, into that
// cascade's map and depth buffer, with the cascade index in the scene's
// constants (register 20 of vertex buffer 1).
class CPass_DropShadowMap : public CScene::CPass {
public:
    void render(CScene& scene) override;
    void bindTargets(CScene&) override {}
};

class CPass_SelfShadow : public CScene::CPass {
public:
    void render(CScene& scene) override;
};

class CPass_DropShadow : public CScene::CPass {
public:
    void render(CScene& scene) override;
};

class CPass_ForwardRendering : public CScene::CPass {
public:
    void render(CScene& scene) override;
};

class CPass_AlphaModel : public CScene::CPass {
public:
    void render(CScene& scene) override;
};

class CPass_Sprite3D : public CScene::CPass {
public:
    void render(CScene& scene) override;
};

class CPass_Particle : public CScene::CPass {
public:
    void render(CScene& scene) override;
};

}  // namespace Vaskel
