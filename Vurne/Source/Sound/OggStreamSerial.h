#pragma once
// Gives every page of an Ogg file one stream serial number and mends each
// page's checksum. libsndfile draws the serial of the Ogg stream it writes
// from the clock, so two encodings of one sound differ in those bytes
// alone; with the serial set they are the same file.
#include <cstdint>
#include <vector>

namespace Vurne {

// False, with the bytes left as they were, when they are not a row of whole
// Ogg pages.
bool SetOggStreamSerial(std::vector<uint8_t>& bytes, uint32_t serial);

}  // namespace Vurne
