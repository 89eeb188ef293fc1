/*
 * Keeps three character lists and answers whether a code is in them by plain linear search. The
 * lists start out empty, so each query is false until initLineBreakTables or a script has added
 * codes. Order and repeated entries change no answer.
 */
#include "Text/LineBreakTables.h"

#include <algorithm>
#include <cstddef>

namespace Vaskel {

std::vector<int32_t> ngCodeHeadOfLine;
std::vector<int32_t> ngCodeEndOfLine;
std::vector<int32_t> smallKanaCodes;

namespace {

constexpr int32_t kHeadOfLineDefaults[] = {
    0x3001, 0x3002, 0xFF0C, 0xFF0E, 0xFF1F, 0xFF01, 0x309C, 0xFF40, 0xFF09,
    0x3015, 0xFF3D, 0xFF5D, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x2026,
    0x30FC, 0x2015, 0x301C, 0x002C, 0x002E, 0x003F, 0x0021, 0x0029, 0x007D,
};

constexpr int32_t kEndOfLineDefaults[] = {
    0x2018, 0x201C, 0xFF08, 0x3014, 0xFF3B, 0xFF5B, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x0028, 0x007B,
};

constexpr int32_t kSmallKanaDefaults[] = {
    0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x30F5, 0x30F6, 0x3083, 0x3085, 0x3087, 0x3063,
    0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5, 0x30E7, 0x30C3, 0x30EE,
};

template <std::size_t N>
void append(std::vector<int32_t>& list, const int32_t (&defaults)[N])
{
    // The array length comes from the template parameter, so a default list can grow without a
    // count to keep in step.
    list.insert(list.end(), defaults, defaults + N);
}

}  // namespace

void initLineBreakTables()
{
    append(ngCodeHeadOfLine, kHeadOfLineDefaults);
    append(ngCodeEndOfLine, kEndOfLineDefaults);
    append(smallKanaCodes, kSmallKanaDefaults);
}

namespace {

bool contains(const std::vector<int32_t>& list, int32_t code)
{
    return std::find(list.begin(), list.end(), code) != list.end();
}

}  // namespace

bool isLineStartForbidden(int32_t code)
{
    // The small kana live in their own list because isSmallKana asks for them alone: 0x3063 is
    // missing from the head-of-line defaults and still gives true here.
    return contains(ngCodeHeadOfLine, code) || contains(smallKanaCodes, code);
}

bool isLineEndForbidden(int32_t code)
{
    return contains(ngCodeEndOfLine, code);
}

bool isSmallKana(int32_t code)
{
    return contains(smallKanaCodes, code);
}

}  // namespace Vaskel
