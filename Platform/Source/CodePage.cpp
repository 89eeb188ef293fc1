#include "Platform/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace Platform {

namespace {

constexpr char16_t kJapaneseReplacement = u'\u30FB';  // KATAKANA MIDDLE DOT
constexpr char16_t kUnicodeReplacement = u'\uFFFD';

std::string iconvName(int codePage)
{
    if (codePage == kCodePageUtf8) return "UTF-8";
    if (codePage <= 0) return {};
    return "CP" + std::to_string(codePage);
}

// One iconv conversion descriptor, closed on scope exit.
class CIconv {
public:
    CIconv(const std::string& to, const std::string& from)
        : m_handle(to.empty() || from.empty() ? reinterpret_cast<iconv_t>(-1)
                                              : iconv_open(to.c_str(), from.c_str()))
    {
    }
    ~CIconv()
    {
        if (isOpen()) iconv_close(m_handle);
    }
    CIconv(const CIconv&) = delete;
    CIconv& operator=(const CIconv&) = delete;

    bool isOpen() const { return m_handle != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of [in, in + inLeft) as possible into out; returns
    // false with errno set when it stops at bad or incomplete input.
    bool convert(const char*& in, size_t& inLeft, std::string& out)
    {
        char buffer[1024];
        while (inLeft > 0) {
            char* outPointer = buffer;
            size_t outLeft = sizeof buffer;
            const size_t result = iconv(m_handle, const_cast<char**>(&in), &inLeft, &outPointer, &outLeft);
            out.append(buffer, outPointer);
            if (result == static_cast<size_t>(-1) && errno != E2BIG) return false;
        }
        return true;
    }

    void reset() { iconv(m_handle, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t m_handle;
};

void appendUtf16Le(std::u16string& destination, const std::string& bytes)
{
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        destination +=
            static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
}

}  // namespace

bool multiByteToWide(int codePage, std::string_view source, std::u16string& destination)
{
    CIconv converter("UTF-16LE", iconvName(codePage));
    if (!converter.isOpen()) return false;
    const char16_t replacement = codePage == kCodePageUtf8 ? kUnicodeReplacement : kJapaneseReplacement;

    std::u16string result;
    const char* in = source.data();
    size_t inLeft = source.size();
    std::string bytes;
    while (inLeft > 0) {
        bytes.clear();
        const bool complete = converter.convert(in, inLeft, bytes);
        appendUtf16Le(result, bytes);
        if (complete) break;
        // A byte that starts no valid sequence (or a sequence cut off at the
        // end) becomes one replacement character; decoding resumes after it.
        result += replacement;
        ++in;
        --inLeft;
        converter.reset();
    }
    destination = std::move(result);
    return true;
}

bool wideToMultiByte(int codePage, std::u16string_view source, std::string& destination)
{
    const std::string target = iconvName(codePage);
    CIconv converter(target, "UTF-16LE");
    if (!converter.isOpen()) return false;
    const std::string replacement = codePage == kCodePageUtf8 ? "\xEF\xBF\xBD" : "?";

    std::string bytes;
    bytes.reserve(source.size() * 2);
    for (char16_t unit : source) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    std::string result;
    const char* in = bytes.data();
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        const bool complete = converter.convert(in, inLeft, result);
        if (complete) break;
        // A character the code page lacks, or a lone surrogate: one
        // replacement per UTF-16 unit, then go on after it.
        result += replacement;
        const size_t skip = inLeft < 2 ? inLeft : 2;
        in += skip;
        inLeft -= skip;
        converter.reset();
    }
    destination = std::move(result);
    return true;
}

}  // namespace Platform
