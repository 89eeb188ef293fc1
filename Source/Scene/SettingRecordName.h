#pragma once
// The fixed 128-byte name fields of the physics-setting records: zero
// terminated and padded with zero bytes in the file, though a field read
// from a file need not hold a terminating zero at all.
#include <array>
#include <string>

namespace Vaskel {

using SettingName = std::array<char, 128>;

// The text of a field: up to its first zero byte, never past its end.
std::string settingNameText(const SettingName& field);
// Zero-fills the field and copies the text; false, with the field left all
// zero, when the text and its terminating zero do not fit.
bool setSettingName(SettingName& field, const std::string& text);

}  // namespace Vaskel
