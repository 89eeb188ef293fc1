#pragma once
// Conversion between narrow text (UTF-8, or a Windows code page such as 932)
// and UTF-16. The engine's own UTF-8 decoder and encoder work unit by unit:
// no surrogate pairs are formed or combined, so a character outside the
// Basic Multilingual Plane decodes to U+FF1F and a surrogate pair encodes as
// two three-byte sequences. Stored texts and the text layout rely on this.
#include <string>

namespace Vaskel {

constexpr int kCodePageUtf8 = 65001;

// 1 when the whole source was decoded; 0 at a byte that cannot start a
// sequence (the units before it stay in destination). A leading UTF-8
// byte-order mark is dropped.
int decodeUtf8(const std::string& source, std::u16string& destination);

// Always 1.
int encodeUtf8(const std::u16string& source, std::string& destination);

// 0 on success, -1 on failure. Code page 65001 uses decodeUtf8; any other
// code page the system conversion, which reads the source up to its first
// NUL and replaces undecodable bytes (not an error). An unknown code page
// fails and leaves destination unchanged.
int convertToWide(int codePage, const std::string& source, std::u16string& destination);

// 0 on success, -1 on failure. Code page 65001 uses encodeUtf8; any other
// code page the system conversion, up to the source's first NUL, with "?"
// for characters the code page lacks.
int convertToMultiByte(int codePage, const std::u16string& source, std::string& destination);

}  // namespace Vaskel
