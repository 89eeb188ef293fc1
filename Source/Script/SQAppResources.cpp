// SQApp: named textures of the owner task, fonts of the application's pool,
// sound groups, particle definitions and the file system. The fonts, sound
// groups and particle definitions are reached through the interfaces that
// their subsystems implement (ISQAppFonts, ISQAppSounds, ISQAppParticles).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "App/CApp.h"
#include "App/CFile.h"
#include "App/CTask.h"
#include "Script/ISQAppFonts.h"
#include "Script/ISQAppParticles.h"
#include "Script/ISQAppSounds.h"
#include "Script/SQApp.h"
#include "Script/STextTextureParameters.h"
#include "Script/ScriptBinding.h"
#include "Vurne/Archive/ArchiveKey.h"
#include "Vurne/ICore.h"
#include "Vurne/IFileSystem.h"
#include "Vurne/ISoundDevice.h"
#include "Vurne/ITexture.h"

namespace Vaskel::Squirrel {

ISQAppFonts* ISQAppFonts::installed = nullptr;
ISQAppSounds* ISQAppSounds::installed = nullptr;
ISQAppParticles* ISQAppParticles::installed = nullptr;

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
    ISQAppFonts* fonts = ISQAppFonts::installed;
    if (Vurne::ITexture* texture = fonts ? fonts->renderTextTexture(face, settings, text) : nullptr) {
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

// 1 when loaded; 0 otherwise, with the empty font then held under the name.
int SQApp::loadFont(const char* name, const char* directory)
{
    ISQAppFonts* fonts = ISQAppFonts::installed;
    return fonts ? fonts->loadFont(name, directory) : 0;
}

// 1 unless the font loader made no face at all; the font is held under
// the name either way (a faceless font answers every glyph blank).
int SQApp::loadSystemFont(SquirrelObject parameters)
{
    ISQAppFonts* fonts = ISQAppFonts::installed;
    return fonts ? fonts->loadSystemFont(parameters) : 0;
}

void SQApp::clearFontCache(const char* name)
{
    if (ISQAppFonts* fonts = ISQAppFonts::installed) fonts->clearFontCache(name);
}

void SQApp::unloadFont(const char* name)
{
    if (ISQAppFonts* fonts = ISQAppFonts::installed) fonts->unloadFont(name);
}

// Sound ---------------------------------------------------------------------------------

void SQApp::defineSoundGroup(const char* name)
{
    if (ISQAppSounds* sounds = ISQAppSounds::installed) sounds->defineSoundGroup(name);
}

void SQApp::setSoundTypeVolume(int type, float volume, float durationMs, int easing)
{
    ISQAppSounds* sounds = ISQAppSounds::installed;
    if (!sounds || std::isnan(volume)) return;
    sounds->setSoundTypeVolume(type, clampedVolume(volume), durationOf(durationMs), easing);
}

void SQApp::setSoundGroupVolume(const char* name, float volume, float durationMs, int easing)
{
    ISQAppSounds* sounds = ISQAppSounds::installed;
    if (!sounds || std::isnan(volume)) return;
    sounds->setSoundGroupVolume(name, clampedVolume(volume), durationOf(durationMs), easing);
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
    ISQAppParticles* particles = ISQAppParticles::installed;
    return stringArray(particles ? particles->nameList(name) : std::vector<std::string>{});
}

SquirrelObject SQApp::getParticleFileList()
{
    ISQAppParticles* particles = ISQAppParticles::installed;
    return stringArray(particles ? particles->fileList() : std::vector<std::string>{});
}

// A name without a definition gives the table of the all-zero definition.
SquirrelObject SQApp::getParticleParameter(const char* name)
{
    ISQAppParticles* particles = ISQAppParticles::installed;
    return particles ? particles->parameterTable(name) : CreateTable();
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
