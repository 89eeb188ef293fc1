#pragma once
// CPhysicsSettingFile: reads and writes a model's physics-setting file:
// the tag "PHYS", a 32-byte version text ("1.00" when written, not checked
// when read), the body count and that many rigid-body records, then the
// joint count and that many joint records, little-endian.
//
// Reading goes record by record, so a count larger than the file costs
// nothing: a part that ends early is dropped whole (a cut body part makes
// no body, a cut joint part no joint) and the import still succeeds.
#include <string>

#include "Vurne/Vector3D.h"

namespace Vaskel {

class CModelBase;
class CModelFrame;
class CPhysicsObjectMap;

class CPhysicsSettingFile {
public:
    static constexpr int kBadTag = -2;
    static constexpr int kFileError = -3;

    // Writes the bodies whose frame is `frame` or lies below it, in map
    // order, then their joints, under the model scale. Each record is
    // zero-filled before its writer fills it, so a body or joint that
    // cannot describe itself is written as zeros. 0, or -3 when the file
    // cannot be written.
    static int write(const std::string& path, const CModelFrame& frame, const CPhysicsObjectMap& objects,
                     const Vurne::Vector3D& scale);
    // Makes the file's bodies on the model's frames of their records (a
    // record naming no frame is skipped), tags them with the group and
    // joins them with the file's joints (a joint naming a missing body is
    // skipped). Then every body of the map gets its collisions switched on.
    // 0, -3 when the file cannot be opened, -2 when the tag is not "PHYS".
    static int read(const std::string& path, const std::string& group, int worldId, CModelBase& model,
                    CPhysicsObjectMap& objects, const Vurne::Vector3D& scale);
};

}  // namespace Vaskel
