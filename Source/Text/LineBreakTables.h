#pragma once
// The engine-wide line-break lists, one UTF-16 code unit per entry: the
// characters that may not begin a line, that may not end a line, and the
// small kana (also kept off the start of a line). Only membership matters.
// They are filled at start-up, grown by scripts and never emptied.
#include <cstdint>
#include <vector>

namespace Vaskel {

extern std::vector<int32_t> ngCodeHeadOfLine;
extern std::vector<int32_t> ngCodeEndOfLine;
extern std::vector<int32_t> smallKanaCodes;

// Appends the default characters to the three lists, without emptying them
// and without testing for duplicates.
void initLineBreakTables();

// Membership in the lists as the layouts ask it: a small kana may not begin a
// line either, so it counts as line-start-forbidden.
bool isLineStartForbidden(int32_t code);
bool isLineEndForbidden(int32_t code);
bool isSmallKana(int32_t code);

}  // namespace Vaskel
