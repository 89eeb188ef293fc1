#pragma once
// The sound factories: each allocates a channel of the application's sound
// device, opens the file on it and hands back a new sound (one reference,
// volume 1.0), or null when there is no device or the file does not open.
#include <string>

namespace Vaskel {

class CSound;
class CSound3D;

// Streamed, one voice.
CSound* createSound(const std::string& name);
// Decoded whole, ten voices that overlap.
CSound* loadSound(const std::string& name);
CSound3D* createSound3D(const std::string& name);
CSound3D* loadSound3D(const std::string& name);

}  // namespace Vaskel
