// Fuzz target for the string library's regular-expression engine: the input's
// first line is the pattern, the rest is the text to match and search.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "sqstdrex.h"

namespace {
// Matching is polynomial in the text length; short texts keep each run quick.
constexpr size_t kMaxText = 512;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t newline = input.find('\n');
    std::string pattern = input.substr(0, newline);
    std::string text = newline == std::string::npos ? std::string() : input.substr(newline + 1, kMaxText);
    std::string error;
    std::unique_ptr<SQRex> rex = SQRex::compile(pattern.c_str(), error);
    if (!rex) return 0;
    rex->match(text.c_str());
    for (int start : {0, 1, static_cast<int>(text.size())}) {
        SQRexMatch found;
        if (rex->search(text.c_str(), start, found)) {
            for (int i = 0; i < rex->subExpCount(); ++i) rex->subExp(i);
        }
    }
    return 0;
}
