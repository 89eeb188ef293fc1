/*
 * Chooses the video back end by walking a table in order. A back end asked for by flag is made
 * without looking at hasDisplay; with no flag set, the first entry available wins, so a display
 * gives sdl and none gives headless.
 */
#include <memory>
#include <string_view>

#include "Backend/CHeadlessBackend.h"
#include "Backend/CVideoBackend.h"

namespace Vurne {

std::unique_ptr<CVideoBackend> CreateSdlBackend();

namespace {

struct SVideoBackend {
    const char* name;
    bool (*isAvailable)(bool hasDisplay);
    std::unique_ptr<CVideoBackend> (*create)();
};

std::unique_ptr<CVideoBackend> createHeadless()
{
    return std::make_unique<CHeadlessBackend>();
}

// Order matters: with both flags set sdl is chosen, because it stands first.
constexpr SVideoBackend kVideoBackends[] = {
    {"sdl", [](bool hasDisplay) { return hasDisplay; }, CreateSdlBackend},
    {"headless", [](bool) { return true; }, createHeadless},  // last entry: the fallback
};

}  // namespace

std::unique_ptr<CVideoBackend> CreateVideoBackend(bool wantHeadless, bool wantSdl, bool hasDisplay)
{
    for (const SVideoBackend& backend : kVideoBackends) {
        const bool named = (wantHeadless && std::string_view(backend.name) == "headless") ||
                           (wantSdl && std::string_view(backend.name) == "sdl");
        if (named) return backend.create();
        if (!wantHeadless && !wantSdl && backend.isAvailable(hasDisplay)) return backend.create();
    }
    return createHeadless();
}

}  // namespace Vurne
