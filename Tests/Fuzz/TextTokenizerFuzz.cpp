// Fuzz target: the markup tokenizer over arbitrary bytes in both escape
// modes. A failed tokenize must leave the lines as they were.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Text/CTextTokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int dropEscapeMarks : {0, 1}) {
        Vaskel::CTextTokenizer tokenizer;
        tokenizer.tokenize("kept", dropEscapeMarks);
        const size_t before = tokenizer.lines.size();
        if (!tokenizer.tokenize(text, dropEscapeMarks) && tokenizer.lines.size() != before) __builtin_trap();
    }
    return 0;
}
