// Arbitrary bytes as a comma-separated list: the reader must neither crash
// nor read past the data, and every row it keeps has at least one cell.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Model/CCSVLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Vaskel::CCSVLoader reader;
    if (reader.parse(std::string(reinterpret_cast<const char*>(data), size)) != 0) return 0;
    for (const auto& row : reader.rows)
        if (row.empty()) std::abort();
    return 0;
}
