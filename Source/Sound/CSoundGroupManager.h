#pragma once
// CSoundGroupManager: the application's named sound groups and per-type
// volumes. Each frame it advances their volume tweens and applies the
// resulting volumes to every playing sound and movie.
#include <map>
#include <string>

#include "Tween/CTweenValue.h"

namespace Vaskel {

class CSoundGroupManager {
public:
    struct SGroup {
        int tweening = 0;
        CTweenValue1D volume;
    };

    // The volume of one sound type; active asks the next volume update to
    // pass the value on even when no tween runs.
    struct STypeVolume {
        int active = 0;
        CTweenValue1D volume;
    };

    // Adds a group at volume 1.0 unless one of that name exists.
    void defineGroup(const std::string& name);
    SGroup* findGroup(const std::string& name);
    // The entry of a sound type; a new one starts at volume 1.0.
    STypeVolume& getTypeVolume(int type);
    // Once per frame: advances every group's and type's volume tween.
    void update();

private:
    std::map<std::string, SGroup> m_groups;
    std::map<int, STypeVolume> m_types;
};

}  // namespace Vaskel
