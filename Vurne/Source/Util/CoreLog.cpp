/*
 * Makes outside text fit for a log line and prints failure reasons to standard error; quoting
 * wraps the shortened form.
 */
#include "Util/CoreLog.h"

#include <cstdio>

namespace Vurne {

std::string ShortForLog(const std::string& text)
{
    constexpr size_t kLimit = 60;
    size_t end = text.size();
    if (end > kLimit) {
        // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut moves back to a byte
        // that starts one.
        end = kLimit;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    }
    std::string shown;
    for (size_t i = 0; i < end; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        shown += byte < 0x20 || byte == 0x7F ? '?' : text[i];
    }
    return end < text.size() ? shown + "..." : shown;
}

std::string QuoteForLog(const std::string& text)
{
    return "'" + ShortForLog(text) + "'";
}

int ReportFailure(const std::string& reason)
{
    std::fprintf(stderr, "vurne: %s\n", reason.c_str());
    return -1;
}

}  // namespace Vurne
