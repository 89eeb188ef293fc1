/*
 * Turns the bytes of a comma-separated list into rows of UTF-8 cells. load fetches the bytes and
 * hands them to parse, which widens them to UTF-16, splits the text into lines and each line into
 * cells. Both clear rows before anything can fail, so a failed read leaves them empty.
 */
#include "Model/CCSVLoader.h"

#include <cstring>

#include "App/AppGlobals.h"
#include "App/CFile.h"
#include "App/TextConversion.h"

namespace Vaskel {

namespace {

bool startsWithUtf8Mark(const std::string& text)
{
    return text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
           static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF;
}

// The lines of the text, with the quotes taken out; an unterminated last
// line is left out.
std::vector<std::u16string> splitLines(const std::u16string& text)
{
    std::vector<std::u16string> lines;
    std::u16string line;
    bool quoted = false;
    // The text "a""b",c and a line feed give the line a"b,c: the doubled quote is stored once and
    // the others only switch quoted.
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (quoted) {
            if (c != u'"') {
                line.push_back(c);
            } else if (i + 1 < text.size() && text[i + 1] == u'"') {
                line.push_back(u'"');
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        if (c == u'\n') {
            lines.push_back(std::move(line));
            // A moved-from string has no specified content, so it is emptied before the next line
            // is collected.
            line.clear();
        } else if (c == u'"') {
            quoted = true;
        } else if (c != u'\r') {
            line.push_back(c);
        }
    }
    return lines;
}

std::vector<std::string> splitCells(const std::u16string& line)
{
    std::vector<std::string> cells;
    size_t start = 0;
    while (true) {
        // After a trailing comma start equals the line's length; find then reports nothing and
        // substr gives an empty last cell, so "a," yields two cells.
        const size_t comma = line.find(u',', start);
        std::string cell;
        encodeUtf8(line.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start),
                   cell);
        cells.push_back(std::move(cell));
        if (comma == std::u16string::npos) break;
        start = comma + 1;
    }
    return cells;
}

}  // namespace

int CCSVLoader::load(const std::string& path)
{
    rows.clear();
    CFile file;
    if (file.open(path, 0, 0, 0) < 0 || !file.isOpened()) return kReadError;
    const uint32_t size = file.load();
    const uint8_t* data = file.getLoadData();
    if (size == 0 || !data) return kReadError;
    return parse(std::string(reinterpret_cast<const char*>(data), size));
}

int CCSVLoader::parse(const std::string& bytes)
{
    rows.clear();
    // The text ends at its first zero byte.
    const std::string text = bytes.substr(0, std::strlen(bytes.c_str()));
    const int codePage = startsWithUtf8Mark(text) ? kCodePageUtf8 : appGlobals().codePage;
    std::u16string wide;
    if (convertToWide(codePage, text, wide) != 0) return kReadError;
    for (const std::u16string& line : splitLines(wide)) rows.push_back(splitCells(line));
    return 0;
}

}  // namespace Vaskel
