#pragma once
// CSoundGroupManager: the application's named sound groups, per-type volumes
// and the volume control of every object that emits sound. Once per frame it
// advances the group and type volume tweens, finds each group's peak priority
// among its audible members and updates every control, so that the owners
// see this frame's group state in their own updates.
//
// Groups and type entries are never removed before shutdown, and their
// addresses never change: controls and links point at them.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Sound/SSoundGroup.h"
#include "Sound/SSoundTypeVolume.h"
#include "Sound/SVolumeControl.h"

namespace Vaskel {

class CSoundGroupManager {
public:
    // Adds a group at volume 1.0 unless one of that name exists.
    void defineGroup(const std::string& name);
    SSoundGroup* findGroup(const std::string& name);
    // The entry of a sound type; a new one starts at volume 1.0, marked as
    // changed.
    SSoundTypeVolume& getTypeVolume(int type);

    // A new control with its initial values, registered at the end of the
    // list; the caller keeps the pointer and gives it back through
    // removeVolumeControl.
    SVolumeControl* addVolumeControl();
    // Unregisters the first equal pointer and frees the control (also one
    // that was not registered); the caller's pointer becomes null.
    void removeVolumeControl(SVolumeControl*& control);
    const std::vector<std::unique_ptr<SVolumeControl>>& controls() const { return m_controls; }

    // Once per frame, before the objects' own updates.
    void update();

private:
    std::unordered_map<std::string, std::unique_ptr<SSoundGroup>> m_groups;
    std::vector<std::unique_ptr<SVolumeControl>> m_controls;
    std::unordered_map<int, SSoundTypeVolume> m_typeVolumes;
};

}  // namespace Vaskel
