#pragma once
// Whole-file reads and writes for tests that check or damage file bytes.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace TestFiles {

std::vector<uint8_t> readBytes(const std::filesystem::path& path);  // empty when unreadable
void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// The little-endian 32-bit word at a byte position.
uint32_t wordAt(const std::vector<uint8_t>& bytes, std::size_t at);

}  // namespace TestFiles
