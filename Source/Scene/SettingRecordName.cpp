/*
 * Converts between fixed-size name fields and strings.
 */
#include "Scene/SettingRecordName.h"

#include <algorithm>
#include <cstring>

namespace Vaskel {

std::string settingNameText(const SettingName& field)
{
    const auto end = std::find(field.begin(), field.end(), '\0');
    return std::string(field.begin(), end);
}

bool setSettingName(SettingName& field, const std::string& text)
{
    field.fill('\0');
    // One byte is kept for the terminator: 127 characters fit, 128 are refused.
    if (text.size() >= field.size()) return false;
    std::memcpy(field.data(), text.data(), text.size());
    return true;
}

}  // namespace Vaskel
