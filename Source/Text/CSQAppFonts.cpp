/*
 * Serves the script application's font calls. It reads a script table into font settings, forwards
 * loading, unloading and cache clearing to the application's font pool, and typesets text into a
 * texture through a CTextTyping made for that one call. The pool is looked up each time; without
 * one the load functions give 0 and the clearing and unloading calls do nothing. Fonts loaded here
 * get autoRelease 0, so releaseUnusedFonts leaves them in place.
 */
#include "Text/CSQAppFonts.h"

#include <algorithm>
#include <cmath>

#include "App/CApp.h"
#include "Script/STextTextureParameters.h"
#include "Script/SquirrelObject.h"
#include "Text/CFont.h"
#include "Text/CFontPool.h"
#include "Text/CSystemFont.h"
#include "Text/CTextTyping.h"
#include "Text/TextTextureTyping.h"

namespace Vaskel::Squirrel {

namespace {

CFontPool* fontPool()
{
    return CApp::instance ? CApp::instance->fontPool : nullptr;
}

// A missing key leaves field untouched, which is how the defaults of SSystemFontSettings survive.
void readSystemFontInt(const SquirrelObject& table, const char* key, int& field)
{
    if (table.Exists(key)) field = scriptInt(table.GetValue(key));
}

// Every key is optional; a value that is not a table gives all defaults.
SSystemFontSettings readSystemFontSettings(const SquirrelObject& table, std::string& name)
{
    SSystemFontSettings settings;
    if (table.GetType() != OT_TABLE) return settings;
    if (table.Exists("name")) name = scriptString(table.GetValue("name"));
    if (table.Exists("system_font_name")) settings.face = scriptString(table.GetValue("system_font_name"));
    readSystemFontInt(table, "size", settings.size);
    readSystemFontInt(table, "weight", settings.weight);
    readSystemFontInt(table, "charset", settings.charset);
    readSystemFontInt(table, "vertical", settings.vertical);
    readSystemFontInt(table, "noAA", settings.noAntialiasing);
    if (table.Exists("bias")) {
        const float bias = scriptFloat(table.GetValue("bias"));
        // NaN is replaced first, because clamp would let it through and its conversion to unsigned
        // is undefined. A bias of 0.5 becomes 127.5 and is stored as 127.
        const float unit = std::isnan(bias) ? 0.0f : std::clamp(bias, 0.0f, 1.0f);
        settings.alphaBias = static_cast<unsigned>(unit * 255.0f);
    }
    return settings;
}

}  // namespace

Vurne::ITexture* CSQAppFonts::renderTextTexture(const char* face, const STextTextureParameters& settings,
                                                const std::string& text)
{
    CApp* app = CApp::instance;
    CTextTyping typing(app ? app->fontLoader : nullptr, app ? app->renderDevice : nullptr);
    configureTyping(typing, settings);
    typing.resetPen();
    typing.layout(settings.textSize, settings.rubySize, settings.weight, static_cast<int>(settings.alphaBias),
                  face, text);
    return typing.renderToTexture();
}

int CSQAppFonts::loadFont(const char* name, const char* directory)
{
    CFontPool* pool = fontPool();
    // The pool reports success as 0, the script side as 1; a missing pool counts as failure.
    return pool && pool->loadFont(name, directory, 0) == 0 ? 1 : 0;
}

int CSQAppFonts::loadSystemFont(const SquirrelObject& parameters)
{
    CFontPool* pool = fontPool();
    if (!pool) return 0;
    std::string name;
    const SSystemFontSettings settings = readSystemFontSettings(parameters, name);
    return pool->loadSystemFont(settings, 0, name) >= 0 ? 1 : 0;
}

void CSQAppFonts::clearFontCache(const char* name)
{
    CFontPool* pool = fontPool();
    if (CFont* font = pool ? pool->findFont(name) : nullptr) font->clearCache();
}

void CSQAppFonts::unloadFont(const char* name)
{
    if (CFontPool* pool = fontPool()) pool->unloadFont(name);
}

}  // namespace Vaskel::Squirrel
