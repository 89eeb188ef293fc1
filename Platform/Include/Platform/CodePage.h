#pragma once
// The system's code-page conversion between narrow text and UTF-16, with the
// Windows rules for bad input: undecodable bytes become the code page's
// replacement character (U+30FB for 932, U+FFFD for UTF-8) and characters
// the code page lacks become "?" (U+FFFD's bytes for UTF-8), never an error.
// Code pages: 932 (Japanese, glibc "CP932"), 65001 (UTF-8), and any other
// "CP<n>" that glibc knows; an unknown code page fails.
#include <string>
#include <string_view>

namespace Platform {

constexpr int kCodePageUtf8 = 65001;
constexpr int kCodePageJapanese = 932;

// Converts the whole source (embedded NULs included); false (destination
// untouched) only when the code page is unknown.
bool multiByteToWide(int codePage, std::string_view source, std::u16string& destination);
bool wideToMultiByte(int codePage, std::u16string_view source, std::string& destination);

}  // namespace Platform
