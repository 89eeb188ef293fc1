#include "Backend/CSdlAudioOutput.h"

#include <SDL.h>

#include <string>

#include "Backend/AlsaErrors.h"
#include "Backend/SdlFunctions.h"
#include "Platform/CStopSignalBlock.h"

namespace Vurne {

std::unique_ptr<CSdlAudioOutput> CSdlAudioOutput::open(PullFunction pull, std::string& failure)
{
    // The audio thread, and those of the sound server's client under it,
    // hold the ending signals back: the thread that makes and renames new
    // files takes them.
    const Platform::CStopSignalBlock heldFromAudioThreads;
    if (!LoadSdl(failure)) return nullptr;
    QuietAlsaErrors();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        failure = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<CSdlAudioOutput> output(new CSdlAudioOutput());
    output->m_pull = std::move(pull);
    SDL_AudioSpec wanted{};
    wanted.freq = 48000;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = &CSdlAudioOutput::callback;
    wanted.userdata = output.get();
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    output->m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (output->m_device == 0) {
        failure = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return output;
}

CSdlAudioOutput::~CSdlAudioOutput()
{
    if (m_device == 0) return;
    SDL_CloseAudioDevice(m_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void CSdlAudioOutput::setPaused(bool paused)
{
    SDL_PauseAudioDevice(m_device, paused ? 1 : 0);
}

void CSdlAudioOutput::callback(void* user, uint8_t* stream, int bytes)
{
    auto* output = static_cast<CSdlAudioOutput*>(user);
    output->m_pull(reinterpret_cast<float*>(stream), bytes / static_cast<int>(2 * sizeof(float)));
}

}  // namespace Vurne
