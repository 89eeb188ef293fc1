#pragma once
// CCSVLoader: reads a small comma-separated list (the model's morph lists)
// into rows of UTF-8 cells. Files with a UTF-8 byte-order mark are read as
// UTF-8, others in the application's code page.
//
// Reading rules, which existing list files rely on:
// - a double quote toggles a quoted part and is not stored; "" inside quotes
//   stores one quote; line breaks inside quotes stay in the line;
// - outside quotes a line feed ends a line and a carriage return is dropped;
// - text after the last line feed is not a line;
// - every comma splits, also one that stood inside quotes, so a line gives
//   one cell more than it has commas (an empty line gives one empty cell).
#include <string>
#include <vector>

namespace Vaskel {

class CCSVLoader {
public:
    static constexpr int kReadError = -3;

    CCSVLoader() = default;
    virtual ~CCSVLoader() = default;

    // Reads the file through the engine's file access: 0, or -3 when it
    // cannot be opened, read, is empty or is not text of its code page.
    // The rows of an earlier read are replaced.
    int load(const std::string& path);
    // The same over bytes already in memory.
    int parse(const std::string& bytes);

    std::vector<std::vector<std::string>> rows;
};

}  // namespace Vaskel
