// SQApp: named textures of the owner task, fonts of the application's pool,
// sound groups, particle definitions and the file system.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "App/CApp.h"
#include "App/CFile.h"
#include "App/CTask.h"
#include "Particle/CParticle.h"
#include "Particle/ParticleParameterTable.h"
#include "Script/SQApp.h"
#include "Script/STextTextureParameters.h"
#include "Script/ScriptBinding.h"
#include "Sound/CSoundGroupManager.h"
#include "Text/CFont.h"
#include "Text/CFontPool.h"
#include "Text/CSystemFont.h"
#include "Text/CTextTyping.h"
#include "Vurne/Archive/ArchiveKey.h"
#include "Vurne/ICore.h"
#include "Vurne/IFileSystem.h"
#include "Vurne/ISoundDevice.h"

namespace Vaskel::Squirrel {

namespace {

// Script times in float milliseconds: negative and NaN count as 0, and
// times beyond the unsigned range saturate instead of wrapping.
unsigned durationOf(float milliseconds)
{
    if (!(milliseconds > 0.0f)) return 0u;
    if (milliseconds >= 4294967296.0f) return std::numeric_limits<unsigned>::max();
    return static_cast<unsigned>(milliseconds);
}

float clampedVolume(float volume)
{
    return std::clamp(volume, 0.0f, 1.0f);
}

Vurne::IFileSystem* coreFileSystem()
{
    CApp* app = CApp::instance;
    return app && app->core ? app->core->GetFileSystem() : nullptr;
}

Vurne::IFileSystem* appFileSystem()
{
    return CApp::instance ? CApp::instance->fileSystem : nullptr;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Textures ------------------------------------------------------------------------

// 1 only when a texture came of it: a name already taken, a missing file
// and a picture that cannot be decoded answer 0 (the failed name stays
// reserved, holding no texture, until unloadTexture).
int SQApp::loadTexture(const char* name)
{
    CTask* task = getTask();
    return task && task->loadResource(name) == 0 && task->findResource(name) ? 1 : 0;
}

namespace {

// The text of a text texture: the "text" setting for a "text://" name,
// else the file of that name up to its first zero byte. False when the
// file is missing or shorter than it reports.
bool textureText(const std::string& name, const STextTextureParameters& parameters, std::string& text)
{
    if (name.find("text://") != std::string::npos) {
        text = parameters.text;
        return true;
    }
    CFile file;
    if (file.open(name, 0, 0, 0) != 0) return false;
    const uint32_t size = file.getSize();
    std::string bytes(size, '\0');
    const bool whole = size == 0 || file.read(bytes.data(), size) == size;
    file.close();
    if (!whole) return false;
    text = bytes.substr(0, bytes.find('\0'));
    return true;
}

}  // namespace

// 0 when there is no text to set; else 1, whether or not a texture came
// of it. The texture joins the task's resources under the whole name; a
// name the task already holds keeps its texture.
int SQApp::loadTextTexture(const char* face, SquirrelObject parameters, const char* name)
{
    const STextTextureParameters settings = readTextTextureParameters(parameters);
    std::string text;
    if (!textureText(name, settings, text) || text.empty()) return 0;
    CApp* app = CApp::instance;
    CTextTyping typing(app ? app->fontLoader : nullptr, app ? app->renderDevice : nullptr);
    configureTyping(typing, settings);
    typing.resetPen();
    typing.layout(settings.textSize, settings.rubySize, settings.weight, static_cast<int>(settings.alphaBias),
                  face, text);
    if (Vurne::ITexture* texture = typing.renderToTexture()) {
        if (CTask* task = getTask()) task->addResource(name, texture);
        texture->Release();
    }
    return 1;
}

// Only the task's own map: application-wide textures stay.
void SQApp::unloadTexture(const char* name)
{
    if (CTask* task = getTask()) task->removeResource(name);
}

// Fonts ------------------------------------------------------------------------------

namespace {

CFontPool* fontPool()
{
    return CApp::instance ? CApp::instance->fontPool : nullptr;
}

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
        const float unit = std::isnan(bias) ? 0.0f : std::clamp(bias, 0.0f, 1.0f);
        settings.alphaBias = static_cast<unsigned>(unit * 255.0f);
    }
    return settings;
}

}  // namespace

// 1 when loaded; 0 otherwise, with the empty font then held under the name.
int SQApp::loadFont(const char* name, const char* directory)
{
    CFontPool* pool = fontPool();
    return pool && pool->loadFont(name, directory, 0) == 0 ? 1 : 0;
}

// 1 unless the font loader made no face at all; the font is held under
// the name either way (a faceless font answers every glyph blank).
int SQApp::loadSystemFont(SquirrelObject parameters)
{
    CFontPool* pool = fontPool();
    if (!pool) return 0;
    std::string name;
    const SSystemFontSettings settings = readSystemFontSettings(parameters, name);
    return pool->loadSystemFont(settings, 0, name) >= 0 ? 1 : 0;
}

void SQApp::clearFontCache(const char* name)
{
    CFontPool* pool = CApp::instance ? CApp::instance->fontPool : nullptr;
    if (CFont* font = pool ? pool->findFont(name) : nullptr) font->clearCache();
}

void SQApp::unloadFont(const char* name)
{
    if (CFontPool* pool = CApp::instance ? CApp::instance->fontPool : nullptr) pool->unloadFont(name);
}

// Sound ---------------------------------------------------------------------------------

void SQApp::defineSoundGroup(const char* name)
{
    if (CSoundGroupManager* manager = CApp::instance ? CApp::instance->soundGroupManager : nullptr)
        manager->defineGroup(name);
}

// A zero time marks the entry active, so this frame's volume update passes
// the new volume to every sound of the type.
void SQApp::setSoundTypeVolume(int type, float volume, float durationMs, int easing)
{
    CSoundGroupManager* manager = CApp::instance ? CApp::instance->soundGroupManager : nullptr;
    if (!manager || std::isnan(volume)) return;
    const unsigned duration = durationOf(durationMs);
    SSoundTypeVolume& entry = manager->getTypeVolume(type);
    entry.volume->start(entry.volume->m_scaledValue, clampedVolume(volume), duration, easing);
    if (duration == 0) entry.active = 1;
}

// The group follows the tween from this frame's volume update on.
void SQApp::setSoundGroupVolume(const char* name, float volume, float durationMs, int easing)
{
    CSoundGroupManager* manager = CApp::instance ? CApp::instance->soundGroupManager : nullptr;
    SSoundGroup* group = manager ? manager->findGroup(name) : nullptr;
    if (!group || std::isnan(volume)) return;
    group->volume.start(group->volume.m_scaledValue, clampedVolume(volume), durationOf(durationMs), easing);
    group->tweening = 1;
}

int SQApp::injectSoundFile(const char* name)
{
    Vurne::ISoundDevice* device = CApp::instance ? CApp::instance->soundDevice : nullptr;
    return device ? device->injectSoundFile(name) : -1;
}

int SQApp::ejectSoundFile(const char* name)
{
    Vurne::ISoundDevice* device = CApp::instance ? CApp::instance->soundDevice : nullptr;
    return device ? device->ejectSoundFile(name) : -1;
}

// Particle definitions -------------------------------------------------------------------

namespace {

SquirrelObject stringArray(const std::vector<std::string>& strings)
{
    SquirrelObject array = CreateArray(0);
    for (const std::string& text : strings) array.ArrayAppendString(text.c_str());
    return array;
}

}  // namespace

SquirrelObject SQApp::getParticleNameList(const char* name)
{
    std::vector<std::string> names;
    CParticle::collectNameList(name, names);
    return stringArray(names);
}

SquirrelObject SQApp::getParticleFileList()
{
    std::vector<std::string> files;
    CParticle::collectFileList(files);
    return stringArray(files);
}

// A name without a definition gives the table of the all-zero definition.
SquirrelObject SQApp::getParticleParameter(const char* name)
{
    return makeParticleParameterTable(CParticle::loadDefinition(name));
}

// Definitions load when an emitter first needs them; scripts cannot load or drop them.
int SQApp::loadParticle(const char*)
{
    return -1;
}
int SQApp::unloadParticle(const char*)
{
    return -1;
}
void SQApp::setParticleDebugDrawEnable(int, int) {}

// File system --------------------------------------------------------------------------------

// The key arrives as upper-case hexadecimal, two characters a byte. An empty
// or odd-length text mounts without a key; any other character refuses the
// mount. The key bytes are wiped after use and never logged.
int SQApp::mountFile(const char* archive, const char* keyText)
{
    const std::string text = keyText;
    std::vector<uint8_t> key;
    if (!text.empty() && text.size() % 2 == 0) {
        key.assign(text.size() / 2, 0);
        for (std::size_t i = 0; i < text.size(); ++i) {
            const int digit = hexDigit(text[i]);
            if (digit < 0) {
                Vurne::wipeArchiveKey(key.data(), key.size());
                return -1;
            }
            key[i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? digit << 4 : digit);
        }
    }
    Vurne::IFileSystem* fileSystem = coreFileSystem();
    if (!fileSystem) {
        Vurne::wipeArchiveKey(key.data(), key.size());
        return -1;
    }
    const uint32_t length = static_cast<uint32_t>(key.size());
    const int result = fileSystem->Mount(archive, key.empty() ? nullptr : key.data(), &length);
    Vurne::wipeArchiveKey(key.data(), key.size());
    return result;
}

int SQApp::unmountFile(const char* archive)
{
    Vurne::IFileSystem* fileSystem = coreFileSystem();
    return fileSystem ? fileSystem->Unmount(archive) : -1;
}

int SQApp::isMounted(const char* archive)
{
    Vurne::IFileSystem* fileSystem = coreFileSystem();
    return fileSystem ? fileSystem->IsMounted(archive) : 0;
}

int SQApp::createDirectory(const char* path)
{
    Vurne::IFileSystem* fileSystem = appFileSystem();
    return fileSystem ? fileSystem->CreateDirectory(path) : -1;
}

// The record holds year, month from 0, weekday, day, hour, minute, second
// and milliseconds (unused); the table counts months from 1.
SquirrelObject SQApp::getFileTime(const char* path)
{
    int32_t record[8] = {};
    Vurne::IFileSystem* fileSystem = appFileSystem();
    const int status = fileSystem ? fileSystem->GetFileTime(path, record) : 0;
    SquirrelObject table = CreateTable();
    table.SetValue("is_exist", status);
    table.SetValue("year", record[0]);
    table.SetValue("month", record[1] + 1);
    table.SetValue("day", record[3]);
    table.SetValue("weekday", record[2]);
    table.SetValue("hour", record[4]);
    table.SetValue("min", record[5]);
    table.SetValue("sec", record[6]);
    return table;
}

}  // namespace Vaskel::Squirrel
