#pragma once
// CIniLoader: reader of the start-up settings text ("Setting.ini"): sections
// in square brackets, then key=value lines; a value in double quotes is a
// text, anything else a decimal number. Keys and values are taken exactly as
// written between the separators, so spaces around "=" become part of them.
// Sections and keys keep the order in which they were first stored. A last
// line without a line feed is read like the others.
#include <map>
#include <string>
#include <vector>

namespace Vaskel {

class CIniLoader {
public:
    explicit CIniLoader(int codePage = 932) : m_codePage(codePage) {}
    virtual ~CIniLoader() = default;

    // 0, or -2 when parsing stopped at a repeated key or an unterminated
    // quoted value; entries stored before the error are kept.
    int parse(const std::u16string& text);
    // Where and why the last parse stopped: the line (from 1) and a short
    // English reason; line 0 and an empty reason when it read to the end.
    int errorLine() const { return m_errorLine; }
    const std::string& errorReason() const { return m_errorReason; }
    // True when no entry was stored (an empty text, or lines outside sections).
    bool isEmpty() const { return m_sections.empty(); }

    int getInitInt(const std::string& key, int defaultValue) const;
    std::string getString(const std::string& section, const std::string& key,
                          const std::string& defaultValue) const;
    int getFontCount() const;
    std::string getFontKey(int index) const;
    // The value as written in the text (quotes removed from a text), empty
    // without that key; for telling what a number was read from.
    std::string getWrittenValue(const std::string& section, const std::string& key) const;

    int getCodePage() const { return m_codePage; }

    // At most 40 bytes of a name or a written value, cut on a character
    // boundary: what a message about a settings text quotes of it.
    static std::string shortText(const std::string& text);

private:
    struct SValue {
        int isText = 0;
        int number = 0;
        std::string text;  // a text's value; for a number, the digits as written
    };
    struct SSection {
        std::map<std::string, SValue> entries;
        std::vector<std::string> keyOrder;
    };

    // Empty, or why the entry cannot be stored.
    std::string storeEntry(const std::string& section, const std::string& key, const std::u16string& token);
    const SValue* findValue(const std::string& section, const std::string& key) const;

    std::map<std::string, SSection> m_sections;
    int m_codePage;
    int m_errorLine = 0;
    std::string m_errorReason;
};

}  // namespace Vaskel
