/*
 * Produces the archive key, either from the hexadecimal text in an environment variable or, when
 * that is not set, from the built-in development key, and clears key bytes on request.
 */
#include "Vurne/Archive/ArchiveKey.h"

#include <cstdlib>
#include <cstring>

namespace Vurne {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The development key, kept as words so that it is built at run time rather
// than lying in the binary as one byte string.
constexpr uint32_t kDevelopmentKeyWords[8] = {0x7083255a, 0x90aae024, 0x963bce1c, 0xb2dfd5b8,
                                              0x75b20dc1, 0xf6a03ef6, 0xf01292b0, 0xdfed1b84};

}  // namespace

bool parseArchiveKey(std::string_view text, ArchiveKey& key)
{
    // Two digits per key byte, with no prefix or spaces. On failure the key is wiped, so no partly
    // parsed bytes remain.
    if (text.size() != 2 * key.size()) {
        wipeArchiveKey(key);
        return false;
    }
    for (size_t i = 0; i < key.size(); ++i) {
        const int high = hexValue(text[2 * i]);
        const int low = hexValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            wipeArchiveKey(key);
            return false;
        }
        // The first digit is the high half: "3f" gives 3 * 16 + 15 = 63.
        key[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

ArchiveKey developmentArchiveKey()
{
    ArchiveKey key;
    // Shifts of 24, 16, 8 and 0 store each word's most significant byte first, whatever the
    // processor's byte order.
    for (size_t i = 0; i < 8; ++i)
        for (size_t b = 0; b < 4; ++b)
            key[4 * i + b] = static_cast<uint8_t>(kDevelopmentKeyWords[i] >> (24 - 8 * b));
    return key;
}

bool resolveArchiveKey(ArchiveKey& key, std::string& error)
{
    const char* setting = std::getenv(kArchiveKeySetting);
    // An empty variable still counts as set and fails the length test.
    if (setting == nullptr) {
        key = developmentArchiveKey();
        return true;
    }
    if (!parseArchiveKey(setting, key)) {
        error = std::string("the setting ") + kArchiveKeySetting + " is not 64 hexadecimal digits";
        return false;
    }
    return true;
}

void wipeArchiveKey(void* data, size_t size)
{
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    while (size--) *p++ = 0;
}

}  // namespace Vurne
