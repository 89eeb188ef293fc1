/*
 * Reads the settings text in one pass over its UTF-16 units and answers typed lookups from the
 * stored entries. parse gathers units in a token, which "]" turns into the section name, "=" into
 * the key and the end of the line into a value for storeEntry. Names and values are stored as
 * UTF-8, so lookups take UTF-8 names. parse does not clear earlier entries: a second call adds to
 * them, and a key set before counts as repeated.
 */
#include "App/CIniLoader.h"

#include <climits>
#include <cstdint>

#include "App/TextConversion.h"

namespace Vaskel {

namespace {

std::string toUtf8(const std::u16string& text)
{
    std::string out;
    encodeUtf8(text, out);
    return out;
}

bool isSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Leading white space, an optional sign, then digits up to the first other
// unit; 0 without digits. Long digit strings saturate instead of overflowing.
int readDecimal(const std::u16string& token)
{
    size_t i = 0;
    while (i < token.size() && isSpace(token[i])) ++i;
    bool negative = false;
    if (i < token.size() && (token[i] == u'+' || token[i] == u'-')) negative = token[i++] == u'-';
    int64_t value = 0;
    for (; i < token.size() && token[i] >= u'0' && token[i] <= u'9'; ++i) {
        // The clamp after each digit keeps value at 2147483648 or less, so the next step reaches
        // at most 21474836489, far inside 64 bits.
        value = value * 10 + (token[i] - u'0');
        if (value > static_cast<int64_t>(INT_MAX) + 1) value = static_cast<int64_t>(INT_MAX) + 1;
    }
    // The clamp lies one above INT_MAX, so -2147483648 comes out as INT_MIN without negating a
    // number that does not fit an int.
    if (negative) return value > INT_MAX ? INT_MIN : -static_cast<int>(value);
    return value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

}  // namespace

std::string CIniLoader::shortText(const std::string& text)
{
    constexpr size_t kLimit = 40;
    if (text.size() <= kLimit) return text;
    // text[end] is the first byte left out. While it is a UTF-8 continuation byte the cut would
    // split a character, so it moves back: a three-byte character at bytes 39 to 41 moves the cut
    // from 40 to 39.
    size_t end = kLimit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end) + "...";
}

int CIniLoader::parse(const std::u16string& text)
{
    std::string section;
    std::string key;
    std::u16string token;
    bool inQuotes = false;
    bool inComment = false;
    int line = 1;
    m_errorLine = 0;
    m_errorReason.clear();

    // Stores the line's entry when it has a section, a key and a value; false
    // when the entry cannot be stored, which stops parsing.
    const auto endLine = [&]() {
        inComment = false;
        if (!section.empty() && !key.empty() && !token.empty()) {
            std::string failure = storeEntry(section, key, token);
            if (!failure.empty()) {
                m_errorLine = line;
                m_errorReason = std::move(failure);
                return false;
            }
        }
        // Only the key, the token and the quote state end with the line; the section stays in
        // force for the lines below.
        key.clear();
        token.clear();
        inQuotes = false;
        return true;
    };

    for (const char16_t unit : text) {
        // Dropping the carriage return lets CR LF end a line just once.
        if (unit == u'\r' || unit == u'\t') continue;
        if (inComment && unit != u'\n') continue;
        switch (unit) {
            case u'[':
                break;
            case u']':
                section = toUtf8(token);
                token.clear();
                break;
            case u'=':
                key = toUtf8(token);
                token.clear();
                break;
            case u'#':
                // Inside quotes "#" belongs to the value; elsewhere it hides the rest of the line.
                if (inQuotes)
                    token += unit;
                else
                    inComment = true;
                break;
            case u'\n':
                if (!endLine()) return -2;
                ++line;
                break;
            case u'"':
                inQuotes = !inQuotes;
                // The quotes stay in the token: storeEntry tells a text from a number by them, and
                // an empty text "" still counts as a value.
                token += unit;
                break;
            default:
                token += unit;
                break;
        }
    }
    // A last line without a line feed counts like any other.
    return endLine() ? 0 : -2;
}

std::string CIniLoader::storeEntry(const std::string& sectionName, const std::string& key,
                                   const std::u16string& token)
{
    // Checked before m_sections[sectionName] can create the section, so a refused entry leaves no
    // empty section behind.
    if (findValue(sectionName, key))
        return "the key " + shortText(key) + " is already set in section [" + shortText(sectionName) + "]";

    SValue value;
    if (token.front() == u'"') {
        // A lone quote is both front and back of the token, hence the length test.
        if (token.size() < 2 || token.back() != u'"')
            return "the value of " + shortText(key) + " has no closing double quote";
        value.isText = 1;
        value.text = toUtf8(token.substr(1, token.size() - 2));
    } else {
        value.number = readDecimal(token);
        value.text = toUtf8(token);
    }
    SSection& section = m_sections[sectionName];
    section.entries.emplace(key, std::move(value));
    section.keyOrder.push_back(key);
    return {};
}

const CIniLoader::SValue* CIniLoader::findValue(const std::string& sectionName, const std::string& key) const
{
    const auto section = m_sections.find(sectionName);
    if (section == m_sections.end()) return nullptr;
    const auto entry = section->second.entries.find(key);
    return entry == section->second.entries.end() ? nullptr : &entry->second;
}

int CIniLoader::getInitInt(const std::string& key, int defaultValue) const
{
    const SValue* value = findValue("Init", key);
    return value && !value->isText ? value->number : defaultValue;
}

std::string CIniLoader::getString(const std::string& section, const std::string& key,
                                  const std::string& defaultValue) const
{
    const SValue* value = findValue(section, key);
    return value && value->isText ? value->text : defaultValue;
}

int CIniLoader::getFontCount() const
{
    const auto section = m_sections.find("Font");
    return section == m_sections.end() ? 0 : static_cast<int>(section->second.keyOrder.size());
}

std::string CIniLoader::getWrittenValue(const std::string& section, const std::string& key) const
{
    const SValue* value = findValue(section, key);
    return value ? value->text : std::string();
}

std::string CIniLoader::getFontKey(int index) const
{
    const auto section = m_sections.find("Font");
    if (section == m_sections.end()) return {};
    const auto& keys = section->second.keyOrder;
    // A negative index turns into a huge unsigned number, so one comparison covers both ends.
    return static_cast<unsigned>(index) < keys.size() ? keys[static_cast<unsigned>(index)] : std::string();
}

}  // namespace Vaskel
