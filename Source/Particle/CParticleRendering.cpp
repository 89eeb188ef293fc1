// The drawing half of CParticle: the resources of each texture, the frame's
// preparation, the 2D path (drawn directly) and the 3D path (one draw
// command per texture into the scene), and the dither settings.
#include "App/CApp.h"
#include "App/TextConversion.h"
#include "Particle/CParticle.h"
#include "Particle/CParticleObject.h"
#include "Scene/CScene.h"
#include "Text/CFont.h"
#include "Vurne/ICamera.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/IParticleBatch.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ITexture.h"

namespace Vaskel {

namespace {

using Vurne::Matrix4x4;
using Vurne::Vector3D;

// Turns the particles into draw calls, with one slot per texture name in four parallel lists:
// texture, batch, device state and constants. createTextureResources fills a slot; prepareRender
// lets the particles write their quads between Begin and End of the chosen batches. After that
// either render draws the batches at once with one matrix, or submitToScene queues a command per
// batch with its own shader state. In these frame steps the children go before their parent. A
// slot may be empty, so users of the lists have to test for null.
constexpr int kParticleProgram = 54;
constexpr int kVertexConstantBytes = 192;
constexpr int kPixelConstantBytes = 32;
constexpr int kWorldViewProjectionRegister = 0;
constexpr int kLinearDepthRegister = 4;
constexpr int kTextureMatrixRegister = 8;
constexpr int kDitherPlace = 5;
constexpr int kDestinationPlace = 7;
// The glyph of "font:X" is its sixth UTF-16 unit.
constexpr size_t kGlyphCodeIndex = 5;
// Blend modes from here on read the destination in their shader.
constexpr int kFirstDestinationBlend = 6;

// The default 2D view: from (0, 0, -512) at the origin, pi/4, near 10.
constexpr float kDefaultFovRadians = 0.7853982f;
constexpr float kDefaultNear = 10.0f;
constexpr float kDefaultFar = 10000000.0f;

struct SBlendRow {
    int values[11];
};
constexpr SBlendRow kBlendRows[] = {
    {{0, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1}},  // 0 opaque
    {{1, 0, 4, 5, 0, 1, 1, 1, 1, 1, 1}},  // 1 alpha (also 6..20)
    {{1, 0, 4, 1, 0, 1, 1, 1, 1, 1, 1}},  // 2 additive
    {{1, 2, 4, 1, 0, 1, 1, 1, 1, 1, 1}},  // 3 subtractive
    {{1, 0, 8, 0, 0, 1, 1, 1, 1, 1, 1}},  // 4 multiply
    {{1, 0, 9, 1, 0, 1, 1, 1, 1, 1, 1}},  // 5 screen
};

// The settings row of a blend mode, or null for modes without one
// (negative, or above 20).
const SBlendRow* blendRow(int mode)
{
    if (mode < 0 || mode > 20) return nullptr;
    return &kBlendRows[mode <= 5 ? mode : 1];
}

// The batch colour mode of the record's culc_mode, 0 for none.
int colourModeOf(int culcMode)
{
    switch (culcMode) {
        case 0:
            return 4;
        case 1:
            return 2;
        case 2:
            return 3;
        default:
            return 0;
    }
}

// The cull mode of the record's culling_aspect, -1 for none.
int cullModeOf(int cullingAspect)
{
    switch (cullingAspect) {
        case 0:
            return 2;
        case 1:
            return 1;
        case 2:
            return 0;
        default:
            return -1;
    }
}

Vurne::IRenderDevice* renderDevice()
{
    return CApp::instance ? CApp::instance->renderDevice : nullptr;
}

template <class T>
void releaseSlot(std::vector<T*>& list, int i)
{
    if (i < 0 || static_cast<size_t>(i) >= list.size() || !list[static_cast<size_t>(i)]) return;
    list[static_cast<size_t>(i)]->Release();
    list[static_cast<size_t>(i)] = nullptr;
}

template <class T>
T* slotOf(const std::vector<T*>& list, int i)
{
    return i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)] : nullptr;
}

void writeMatrix(Vurne::IConstantBufferSet* set, int reg, const Matrix4x4& matrix)
{
    Vurne::IConstantBuffer* buffer = set ? set->GetBuffer(0) : nullptr;
    if (!buffer) return;
    // Matrices here multiply row vectors (world * view * projection, translation in elements 12 to
    // 14); the constant registers receive the transposed form.
    const Matrix4x4 transposed = matrix.Transpose();
    buffer->Write(reg, 0, transposed.m, sizeof transposed.m);
}

// The rotation of a matrix: its scale divided out, its translation cleared.
Matrix4x4 rotationOnly(const Matrix4x4& matrix)
{
    Matrix4x4 rotation;
    matrix.Dissolution(nullptr, nullptr, &rotation);
    rotation[12] = rotation[13] = rotation[14] = 0.0f;
    return rotation;
}

}  // namespace

// Variants lie in groups of three: the blend mode picks the group and the colour mode the place in
// it. Colour mode 4 with blend mode 6 gives 2 + 3 * 4 = 14, and the highest result is 2 + 3 * 18 =
// 56. Blend modes 0, 1 and 3 and those out of range share group 0. The colour mode is the one
// returned by colourModeOf, not the raw value of the definition.
int particleShaderVariant(int colourMode, int blendMode)
{
    const int base = colourMode == 3 ? 1 : colourMode == 4 ? 2 : 0;
    int step = 0;
    if (blendMode == 2) {
        step = 1;
    } else if (blendMode >= 4 && blendMode <= 20) {
        step = blendMode - 2;
    }
    return base + 3 * step;
}

Vurne::ITexture* CParticle::texture(int i) const
{
    return slotOf(m_textures, i);
}

Vurne::IParticleBatch* CParticle::batch(int i) const
{
    return slotOf(m_batches, i);
}

Vurne::IDeviceState* CParticle::deviceState(int i) const
{
    return slotOf(m_states, i);
}

Vurne::IConstantBufferSet* CParticle::constantSet(int i) const
{
    return slotOf(m_constantSets, i);
}

bool CParticle::isGlyphTexture(int i) const
{
    if (i < 0 || static_cast<size_t>(i) >= m_definition.textureNames.size()) return false;
    return m_definition.textureNames[static_cast<size_t>(i)].find(':') != std::string::npos;
}

uint16_t CParticle::glyphCode(int i) const
{
    if (!isGlyphTexture(i)) return 0;
    std::u16string wide;
    decodeUtf8(m_definition.textureNames[static_cast<size_t>(i)], wide);
    // The index counts UTF-16 units after decoding: in "font:X" units 0 to 4 are "font:" and unit
    // 5 is X. A name of five units or fewer gives 0, which loadTextureOf takes as failure.
    return wide.size() > kGlyphCodeIndex ? static_cast<uint16_t>(wide[kGlyphCodeIndex]) : 0;
}

void CParticle::releaseTextureResources(int i)
{
    releaseSlot(m_batches, i);
    releaseSlot(m_textures, i);
    releaseSlot(m_states, i);
    releaseSlot(m_constantSets, i);
}

void CParticle::releaseTextureResources()
{
    for (size_t i = 0; i < m_textures.size(); ++i) releaseTextureResources(static_cast<int>(i));
}

Vurne::ITexture* CParticle::loadTextureOf(int i)
{
    Vurne::IRenderDevice* device = renderDevice();
    if (!device) return nullptr;
    const std::string& name = m_definition.textureNames[static_cast<size_t>(i)];
    if (!isGlyphTexture(i)) {
        Vurne::ITexture* texture = device->LoadTexture(name.c_str());
        // A picture that cannot be loaded draws with an empty texture.
        return texture ? texture : device->CreateDynamicTexture(0, 0);
    }
    // A glyph name too short to hold its character fails like a missing glyph.
    const uint16_t code = glyphCode(i);
    if (code == 0 || !m_font) return nullptr;
    Vurne::ITexture* page = m_font->getGlyph(code, 0).texture;
    // The added reference balances the Release that releaseTextureResources does for each texture
    // slot, whether it holds a glyph page or a loaded picture.
    if (page) page->AddRef();
    return page;
}

int CParticle::createTextureResources(int i)
{
    if (i < 0 || static_cast<size_t>(i) >= m_textures.size()) return -1;
    // The old resources go before the name and the device are tested, so a failure from here on
    // leaves the slot empty and not with a mix of old and new.
    releaseTextureResources(i);
    const auto index = static_cast<size_t>(i);
    if (m_definition.textureNames[index].empty()) return -1;
    Vurne::IRenderDevice* device = renderDevice();
    if (!device) return -1;
    const SParticleParameter& p = parameter();

    m_textures[index] = loadTextureOf(i);
    if (!m_textures[index]) return -1;

    // Capacity in quads: the largest particle count, times two quads a
    // trail point with trails. The set-up has bounded it far below int.
    const int64_t most = particleBudget();
    // 100 particles with 20 trail points need 100 * 20 * 2 = 4000 quads. The 64-bit type of most
    // carries through the product, so it is not cut to int before the cast below.
    const int64_t capacity = m_trailPoints != 0 ? most * m_trailPoints * 2 : most;
    m_batches[index] = device->CreateParticleBatch(static_cast<int>(capacity), m_textures[index]);
    if (!m_batches[index]) {
        releaseTextureResources(i);
        return -1;
    }
    Vurne::IParticleBatch* batch = m_batches[index];
    const int blendMode = p.sprite_blend_mode;
    batch->SetBlendMode(blendMode);
    const int colourMode = colourModeOf(p.sprite_color_culc_mode);
    if (colourMode != 0) batch->SetColorMode(colourMode);
    const int cullMode = cullModeOf(p.sprite_culling_aspect);
    if (cullMode >= 0) batch->SetCullMode(cullMode);

    m_constantSets[index] = device->CreateConstantBufferSet();
    m_states[index] = device->CreateDeviceState();
    // Both are created before the test, so that the release drops whichever one succeeded,
    // together with the batch and the texture.
    if (!m_constantSets[index] || !m_states[index]) {
        releaseTextureResources(i);
        return -1;
    }
    Vurne::IConstantBufferSet* constants = m_constantSets[index];
    constants->CreateBuffer(0, kVertexConstantBytes);
    constants->CreatePixelBuffer(0, kPixelConstantBytes);
    // Maps clip coordinates to texture coordinates: u = 0.5x + 0.5 and v = -0.5y + 0.5, so (-1, 1)
    // becomes (0, 0) and (1, -1) becomes (1, 1). It does not depend on the camera and is written
    // once here, while submitToScene renews the other two matrices.
    writeMatrix(constants, kTextureMatrixRegister,
                Matrix4x4::Scaling(0.5f, -0.5f, 1.0f) * Matrix4x4::Translation(0.5f, 0.5f, 0.0f));

    Vurne::IDeviceState* state = m_states[index];
    state->SetProgram(kParticleProgram, particleShaderVariant(colourMode, blendMode));
    state->SetConstantBufferSet(constants);
    if (cullMode >= 0) state->SetRasterMode(cullMode);
    state->SetDepthState(p.sprite_use_z_buffer != 0, 0, 3);
    state->SetTexture(0, m_textures[index]);
    const float border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    state->SetSampler(0, 2, 1, border);
    state->SetSampler(7, 1, 1, border);
    state->SetSampler(6, 2, 1, border);
    state->SetSampler(5, 1, 0, border);
    if (const SBlendRow* row = blendRow(blendMode)) {
        const int* v = row->values;
        state->SetBlendStateSeparate(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]);
    }
    state->Finalize();
    return 0;
}

int CParticle::prepareRender()
{
    for (CParticle* child : m_children) child->prepareRender();
    if (m_active && m_playing) {
        for (int i : m_chosenTextures)
            if (Vurne::IParticleBatch* b = batch(i)) b->Begin(1, 1);
        // All chosen batches are open by now, since particles may carry different textures and
        // each writes into the batch of its own. While the system is inactive or not playing this
        // is skipped, and the batches are not rewritten.
        for (Particle::CParticleObject* particle : m_particles) particle->writeDrawData();
        for (int i : m_chosenTextures)
            if (Vurne::IParticleBatch* b = batch(i)) b->End();
    }
    // The texture retired this frame is emptied once.
    if (Vurne::IParticleBatch* retired = batch(m_retiredTexture)) {
        // render draws each batch, chosen or not, so the retired one would go on showing its last
        // quads; Begin and End with nothing between them clear it.
        retired->Begin(1, 1);
        retired->End();
    }
    return 0;
}

Matrix4x4 CParticle::makeBillboard(Vurne::ICamera* camera) const
{
    Matrix4x4 billboard;
    if (!m_billboard) return billboard;
    if (camera) {
        // The inverse view matrix holds the camera's orientation and position; the position is
        // cleared so that quads turn to the camera without moving to it. Without a camera the
        // identity stays, which suits the default view along the z axis.
        billboard = *camera->GetInverseViewMatrix();
        billboard[12] = billboard[13] = billboard[14] = 0.0f;
    }
    // Undo the rotation that the frame parent gives the particles.
    if (const CFrame* parent = getParent()) billboard *= rotationOnly(parent->getWorldMatrix()).Inverse();
    // With row vectors a corner v passes v * camera * inverse(P) * P, so the parent's rotation P
    // cancels and the camera's remains. This needs the inverse on the right of the camera's
    // rotation.
    return billboard;
}

int CParticle::render()
{
    for (CParticle* child : m_children) child->render();
    // The form !(alpha > 0) refuses NaN as well as zero and negative values. The children have
    // been drawn already and are not held back by this system's flags.
    if (!m_active || !(m_alpha > 0.0f)) return 0;
    const Vurne::Vector2D size = CRenderingTaskObject::getSize();
    // A target without height keeps the aspect of the last draw.
    if (size.y > 0.0f) m_aspect = size.x / size.y;
    m_billboardMatrix = makeBillboard(m_camera);
    Matrix4x4 viewProjection;
    if (m_camera) {
        viewProjection = *m_camera->GetViewProjectionMatrix();
    } else {
        viewProjection = Matrix4x4::LookAt(Vector3D(0.0f, 0.0f, -512.0f), Vector3D(0.0f, 0.0f, 0.0f),
                                           Vector3D(0.0f, 1.0f, 0.0f)) *
                         Matrix4x4::Perspective(kDefaultFovRadians, kDefaultNear, kDefaultFar, m_aspect);
    }
    const Matrix4x4 matrix = getWorldMatrix() * viewProjection;
    for (Vurne::IParticleBatch* b : m_batches)
        if (b) b->DrawWithMatrix(matrix);
    return 0;
}

int CParticle::submitToScene(CScene* scene)
{
    for (CParticle* child : m_children) child->submitToScene(scene);
    if (!scene || !scene->camera || !m_active || !(m_alpha > 0.0f)) return 0;
    Vurne::ICamera* camera = scene->camera;
    m_billboardMatrix = makeBillboard(camera);
    const int blendMode = parameter().sprite_blend_mode;
    const bool readsDestination = blendMode >= kFirstDestinationBlend;
    for (size_t i = 0; i < m_batches.size(); ++i) {
        Vurne::IParticleBatch* b = m_batches[i];
        Vurne::IDeviceState* state = m_states[i];
        Vurne::IConstantBufferSet* constants = m_constantSets[i];
        if (!b || !state || !constants) continue;
        const Matrix4x4 view = *camera->GetViewMatrix();
        const Matrix4x4 projection = *camera->GetProjectionMatrix();
        Matrix4x4 linearDepth = projection;
        if (!camera->IsOrthographic()) {
            const float nearZ = camera->GetNear();
            const float farZ = camera->GetFar();
            if (farZ != nearZ) {
                // Replaces the z column of a perspective matrix, so that z before the division by
                // w is (z - near) / (far - near), rising evenly from 0 to 1. Near 10, far 1010 and
                // z 510 give 0.51 - 0.01 = 0.5. Orthographic depth is linear already, and equal
                // planes would divide by zero, so both keep the plain projection.
                linearDepth(2, 2) = 1.0f / (farZ - nearZ);
                linearDepth(3, 2) = nearZ / (nearZ - farZ);
            }
        }
        const Matrix4x4 worldView = getWorldMatrix() * view;
        writeMatrix(constants, kWorldViewProjectionRegister, worldView * projection);
        writeMatrix(constants, kLinearDepthRegister, worldView * linearDepth);
        constants->Commit();
        // PrepareRead here and EndRead in draw form a pair around the drawing. Both test the same
        // flag and the same output target, so a change to one condition must be made in the other
        // too.
        auto setupState = [readsDestination](CScene& target, Vurne::IDeviceState* s) {
            if (!readsDestination) return;
            Vurne::ITexture* output = target.getOutputTarget();
            if (!output) return;
            output->PrepareRead();
            s->SetTexture(kDestinationPlace, output);
        };
        auto draw = [b, readsDestination](CScene& target) {
            b->Draw();
            if (!readsDestination) return;
            if (Vurne::ITexture* output = target.getOutputTarget()) output->EndRead();
        };
        scene->addDrawCommand(b, state, constants, nullptr, setupState, draw, nullptr);
    }
    return 0;
}

void CParticle::applyDitherTo(int i, Vurne::ITexture* pattern)
{
    // A null pattern is the off state: the batch and the dither place get null and the pixel
    // constant gets 0. Each resource is tested by itself, so an empty slot is simply passed over.
    const float flag = pattern ? 1.0f : 0.0f;
    if (Vurne::IParticleBatch* b = batch(i))
        b->SetDither(pattern,
                     Vurne::Vector2D(static_cast<float>(m_ditherWidth), static_cast<float>(m_ditherHeight)));
    if (Vurne::IDeviceState* state = deviceState(i)) state->SetTexture(kDitherPlace, pattern);
    if (Vurne::IConstantBufferSet* constants = constantSet(i))
        if (Vurne::IConstantBuffer* pixels = constants->GetPixelBuffer(0))
            pixels->Write(0, 3, &flag, sizeof flag);
}

void CParticle::setDither(int enable, int width, int height, const std::string& textureName)
{
    m_ditherEnable = enable;
    m_ditherWidth = width;
    m_ditherHeight = height;
    m_ditherName = textureName;
    Vurne::ITexture* pattern = nullptr;
    Vurne::IRenderDevice* device = renderDevice();
    if (enable && device) {
        if (!textureName.empty()) pattern = device->LoadTexture(textureName.c_str());
        // An empty name and a failed load both end with the device's own pattern. With dither
        // disabled the pattern stays null, and the loop below switches it off in every slot.
        if (!pattern) pattern = device->GetDitherTexture();
    }
    for (size_t i = 0; i < m_batches.size(); ++i) applyDitherTo(static_cast<int>(i), pattern);
    // Gives back the reference taken above, and only after the loop, because the slots are still
    // being handed the pointer until then.
    if (pattern) pattern->Release();
    for (CParticle* child : m_children) child->setDither(enable, width, height, textureName);
}

}  // namespace Vaskel
