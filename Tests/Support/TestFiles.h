#pragma once
// Whole-file reads and writes for tests that check or damage file bytes.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace TestFiles {

std::vector<uint8_t> readBytes(const std::filesystem::path& path);  // empty when unreadable
std::string readText(const std::filesystem::path& path);            // empty when unreadable
// The names of the entries of a folder (files, links and folders alike).
std::set<std::string> namesIn(const std::filesystem::path& folder);
// How many files in `folder` the process holds open (a file open through
// several descriptors counts once), also files that have no name there yet.
std::size_t filesOpenIn(pid_t pid, const std::filesystem::path& folder);
// The whole file, as it is (no line ends converted); the folders on the way are made.
void writeBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void writeText(const std::filesystem::path& path, const std::string& text);
// The little-endian 32-bit word at a byte position.
uint32_t wordAt(const std::vector<uint8_t>& bytes, std::size_t at);
// Writes a little-endian 32-bit word over the four bytes at a position.
void putWord(std::vector<uint8_t>& bytes, std::size_t at, uint32_t value);
// Adds a little-endian 32-bit word at the end.
void appendWord(std::vector<uint8_t>& bytes, uint32_t value);

}  // namespace TestFiles
