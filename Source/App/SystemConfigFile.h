#pragma once
// Saving and loading "system.dat": the engine's settings record, then the
// game layer's record when there is one.
//
// A save never destroys the previous good file: the records go to a
// file beside it, which replaces the old one only when every write
// succeeded.
#include <string>

namespace Vurne {
class ICore;
}

namespace Vaskel {

class CAppSystemState;
class CSerializeObject;

// The file path: the save path root, "/" appended unless it ends in "/" or
// "\", then the file name. Empty when the root is empty.
std::string systemConfigPath(const std::string& savePathRoot, const std::string& fileName);

// 0, -2 without a path, or -1 when the file could not be written.
int saveSystemConfigFile(const std::string& path, CAppSystemState& state, CSerializeObject* gameRecord);

// 0, -2 without a path, or -1 when no complete engine record was read: a
// missing, empty or damaged file restores the default quality values; the settings are applied through the
// core (when given) whatever was read; the game layer's record is read only after a complete engine record.
int loadSystemConfigFile(const std::string& path, CAppSystemState& state, CSerializeObject* gameRecord,
                         Vurne::ICore* core);

}  // namespace Vaskel
