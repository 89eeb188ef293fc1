#pragma once
// The archive key: 32 bytes, written as 64 hexadecimal digits. The setting
// VASKEL_ARCHIVE_KEY overrides the development key, with which the sample
// archives are packed. A key is never logged or shown: error texts name the
// setting, never its value.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Vurne {

using ArchiveKey = std::array<uint8_t, 32>;

inline constexpr const char* kArchiveKeySetting = "VASKEL_ARCHIVE_KEY";

// Exactly 64 hexadecimal digits, either letter case, nothing else. On failure
// `key` is zeroed.
bool parseArchiveKey(std::string_view text, ArchiveKey& key);

// The development key (the default of the setting).
ArchiveKey developmentArchiveKey();

// The key of the VASKEL_ARCHIVE_KEY setting, or the development key when the
// setting is not set. A setting that is not 64 hexadecimal digits is an error:
// false, `key` zeroed and `error` saying what is wrong (without the value).
bool resolveArchiveKey(ArchiveKey& key, std::string& error);

// Overwrites key material so that the compiler cannot drop the stores.
void wipeArchiveKey(void* data, size_t size);
inline void wipeArchiveKey(ArchiveKey& key)
{
    wipeArchiveKey(key.data(), key.size());
}

}  // namespace Vurne
