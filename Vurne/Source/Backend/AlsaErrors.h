#pragma once
// The ALSA library prints its own errors on standard error: opening an
// audio output on a machine without a sound card writes eight lines of it
// before SDL gives up and says why in its error text.

namespace Vurne {

// Gives the ALSA library an error handler that prints nothing, for the rest
// of the process (the library stays loaded, so SDL, opening it later, finds
// the same one). Nothing happens where the library is not installed.
void QuietAlsaErrors();

}  // namespace Vurne
