// Text over the CPU renderer: a message window of 400 glyphs (two lines of
// kanji with ruby) at 1920 x 1080. The layout with its atlas (setText) in
// each of the three layouts, the frame work of an unchanged text and of a
// text while it types (update and prepareRender), its draw, to be read
// against a plain draw of the same quads from one sprite object, its draw
// with an outline (24 stamps of the shadow pass, on every core), and the
// save and load of its per-glyph state.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "App/CApp.h"
#include "App/CFile.h"
#include "App/CTaskMain.h"
#include "CTestApp.h"
#include "Sprite/CSpriteRenderTarget.h"
#include "Text/CFont.h"
#include "Text/CFontPool.h"
#include "Text/CText.h"
#include "Text/LineBreakTables.h"
#include "Text/TextFactory.h"
#include "Vurne/IRenderDevice.h"
#include "Vurne/ISpriteObject.h"
#include "Vurne/ITexture.h"

using Vaskel::CText;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Every glyph a w x h box on one page of 32-pixel cells.
class CBenchFont final : public Vaskel::CFont {
public:
    CBenchFont(Vurne::IRenderDevice& device, int width, int height)
        : CFont(0), m_width(width), m_height(height), m_page(device.CreateDynamicTexture(512, 512))
    {
        m_page->Lock(6, 0);
        uint8_t* p = m_page->GetData();
        for (int i = 0; i < 512 * 512; ++i) {
            const int x = i % 512 % 32, y = i / 512 % 32;
            const uint8_t a = (x + y) % 5 < 3 ? 255 : 0;
            p[i * 4] = p[i * 4 + 1] = p[i * 4 + 2] = 255;
            p[i * 4 + 3] = a;
        }
        m_page->Unlock();
    }
    ~CBenchFont() override { m_page->Release(); }
    void clear() override {}
    Vaskel::SGlyphInfo getGlyph(uint16_t code, int) override
    {
        Vaskel::SGlyphInfo info;
        info.texture = m_page;
        info.x = code % 16 * 32;
        info.y = code / 16 % 16 * 32;
        info.width = m_width;
        info.height = m_height;
        info.leftSpace = 1;
        info.rightSpace = 1;
        return info;
    }
    void getMaxGlyphSize(int& width, int& height) override
    {
        width = m_width;
        height = m_height;
    }
    void flush() override {}
    void clearCache() override {}

private:
    int m_width, m_height;
    Vurne::ITexture* m_page;
};

// An application with a CPU device, the two fonts and one task.
class CTextStage {
public:
    // kind: the layout, as the text factory takes it.
    explicit CTextStage(int kind = 0, unsigned threads = 1)
        : m_app(Harness::STestAppOptions()
                    .named("bench")
                    .sized(kWidth, kHeight)
                    .withDevice(Harness::EDevice::Cpu)
                    .withRenderThreads(static_cast<int>(threads))
                    .withFontPool())
    {
        Vaskel::CApp& app = *m_app.app;
        app.fontPool->addFont("message", new CBenchFont(m_app.device(), 8, 20));
        app.fontPool->addFont("ruby", new CBenchFont(m_app.device(), 6, 10));
        if (Vaskel::ngCodeHeadOfLine.empty()) Vaskel::initLineBreakTables();
        app.taskStack.push_back(&m_task);
        m_task.begin();
        text = Vaskel::createText(kind);
        text->fontName = "message";
        text->rubyFontName = "ruby";
        // Columns need the room of 400 glyphs along the field's height.
        text->setField(kWidth - 40, kind == 2 ? 1000 : 200, 0);
        text->setParent(&m_task);
        m_task.addObject(text);
        m_task.addDrawObject(text, 0);
    }
    ~CTextStage()
    {
        m_task.removeDrawObject(text);
        m_task.removeObject(text);
        text->setParent(nullptr);
        text->release();
        m_task.end();
        m_task.clear();
    }

    Vurne::IRenderDevice& device() { return m_app.device(); }
    // The engine's frame work of the text: world matrix, build, advance.
    void frameWork()
    {
        m_task.updateWorldMatrix();
        text->prepareRender();
        text->update();
    }

    CText* text = nullptr;

private:
    Harness::CTestApp m_app;
    Vaskel::CTaskMain m_task;
};

// 400 glyphs: 57 runs of five kanji and kana with a two-kana reading over
// two of them, across two lines.
std::string messageMarkup()
{
    std::string markup;
    for (int i = 0; i < 57; ++i) {
        markup += "#{かな}漢字#をよむ";
        if (i == 28) markup += "\n";
    }
    return markup;
}

// Argument: the layout (0 characters, 1 words, 2 columns).
void BM_TextSetText(benchmark::State& state)
{
    CTextStage stage(static_cast<int>(state.range(0)));
    const std::string markup = messageMarkup();
    for (auto _ : state) stage.text->setText(markup);
    state.counters["glyphs"] = static_cast<double>(stage.text->glyphs.size());
}
BENCHMARK(BM_TextSetText)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_TextFrameUnchanged(benchmark::State& state)
{
    CTextStage stage;
    stage.text->setText(messageMarkup());
    stage.text->typingTween.setTimer(stage.text->typingTween.m_duration);
    for (int i = 0; i < 3; ++i) stage.frameWork();
    for (auto _ : state) stage.frameWork();
}
BENCHMARK(BM_TextFrameUnchanged)->Unit(benchmark::kMicrosecond);

void BM_TextFrameTyping(benchmark::State& state)
{
    CTextStage stage;
    stage.text->setText(messageMarkup());
    const float duration = stage.text->typingTween.m_duration;
    float at = 0.0f;
    for (auto _ : state) {
        // Keep the reveal running mid-way: every glyph's alpha changes.
        at = at + 16.0f > duration ? 0.0f : at + 16.0f;
        stage.text->typingTween.setTimer(at);
        stage.frameWork();
    }
}
BENCHMARK(BM_TextFrameTyping)->Unit(benchmark::kMicrosecond);

void BM_TextDraw(benchmark::State& state)
{
    CTextStage stage;
    stage.text->setText(messageMarkup());
    stage.text->typingTween.setTimer(stage.text->typingTween.m_duration);
    stage.frameWork();
    stage.frameWork();
    Vurne::ITexture* target = stage.device().CreateRenderTexture(kWidth, kHeight, 2, 0, 0, 0);
    stage.device().SetRenderTarget(target);
    for (auto _ : state) {
        stage.text->render();
        stage.device().Present();  // runs the queued draw
    }
    stage.device().SetRenderTarget(nullptr);
    target->Release();
}
BENCHMARK(BM_TextDraw)->Unit(benchmark::kMillisecond);

// The same quads (body and ruby instances of the text) from one sprite object.
void BM_TextPlainQuadsDraw(benchmark::State& state)
{
    CTextStage stage;
    stage.text->setText(messageMarkup());
    stage.text->typingTween.setTimer(stage.text->typingTween.m_duration);
    stage.frameWork();
    stage.frameWork();
    Vurne::ISpriteObject* plain = stage.device().CreateSpriteObject(stage.text->atlas, 1, 1, 1);
    plain->SetBlendMode(1);
    plain->BeginInstances();
    for (const Vaskel::STextGlyph& glyph : stage.text->glyphs)
        plain->AddInstance(glyph.instance.rows, glyph.instance.colours, glyph.instance.uvs);
    plain->EndInstances();
    Vurne::ITexture* target = stage.device().CreateRenderTexture(kWidth, kHeight, 2, 0, 0, 0);
    stage.device().SetRenderTarget(target);
    const Vurne::Vector2D origin(0.0f, 0.0f);
    const float scale = 1.0f;
    for (auto _ : state) {
        plain->Draw(&origin, nullptr, &scale);
        stage.device().Present();  // runs the queued draw
    }
    stage.device().SetRenderTarget(nullptr);
    target->Release();
    plain->Release();
}
BENCHMARK(BM_TextPlainQuadsDraw)->Unit(benchmark::kMillisecond);

// The outlined message: type 15 of size 3 stamps the glyphs 24 times into
// the shared shadow pass, which is drawn before the text, on every core.
void BM_TextOutlinedDraw(benchmark::State& state)
{
    CTextStage stage(0, std::max(1u, std::thread::hardware_concurrency()));
    stage.text->setText(messageMarkup());
    stage.text->setShadow(15, 3, 1.0f, 1.0f);
    stage.text->typingTween.setTimer(stage.text->typingTween.m_duration);
    stage.frameWork();
    stage.frameWork();
    Vurne::ITexture* target = stage.device().CreateRenderTexture(kWidth, kHeight, 2, 0, 0, 0);
    stage.device().SetRenderTarget(target);
    Vaskel::BatchBuffer batch;
    for (auto _ : state) {
        stage.text->beginBatch(batch);
        stage.text->addToBatch(batch);
        stage.text->flushBatch(batch);
        stage.text->render();
        stage.device().Present();  // runs the queued draws
    }
    state.counters["stamps"] = static_cast<double>(stage.text->shadowOffsets.size());
    stage.device().SetRenderTarget(nullptr);
    target->Release();
}
BENCHMARK(BM_TextOutlinedDraw)->Unit(benchmark::kMillisecond);

// Save and load of the message's per-glyph state through a file.
void BM_TextSaveAndLoad(benchmark::State& state)
{
    CTextStage stage;
    stage.text->setText(messageMarkup());
    const std::string path =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/vaskel-text-state-bench.bin";
    for (auto _ : state) {
        {
            Vaskel::CFile file;
            file.open(path, 0, 1, 0);
            stage.text->serialize(file);
        }
        Vaskel::CFile file(path);
        if (stage.text->deserialize(file) != 1) state.SkipWithError("the record did not load");
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_TextSaveAndLoad)->Unit(benchmark::kMillisecond);

}  // namespace
