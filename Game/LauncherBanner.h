#pragma once
// The launcher's banner, a PNG image built into the program from
// Game/Resources/LauncherBanner.png.
#include <cstddef>

namespace Game {

extern const unsigned char kLauncherBannerPng[];
extern const size_t kLauncherBannerPngSize;

}  // namespace Game
