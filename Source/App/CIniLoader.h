#pragma once
// CIniLoader: reader of the start-up settings text ("Setting.ini"): sections
// in square brackets, then key=value lines; a value in double quotes is a
// text, anything else a decimal number. Keys and values are taken exactly as
// written between the separators, so spaces around "=" become part of them.
// Sections and keys keep the order in which they were first stored.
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

    int getInitInt(const std::string& key, int defaultValue) const;
    std::string getString(const std::string& section, const std::string& key,
                          const std::string& defaultValue) const;
    int getFontCount() const;
    std::string getFontKey(int index) const;

    int getCodePage() const { return m_codePage; }

private:
    struct SValue {
        int isText = 0;
        int number = 0;
        std::string text;
    };
    struct SSection {
        std::map<std::string, SValue> entries;
        std::vector<std::string> keyOrder;
    };

    bool storeEntry(const std::string& section, const std::string& key, const std::u16string& token);
    const SValue* findValue(const std::string& section, const std::string& key) const;

    std::map<std::string, SSection> m_sections;
    int m_codePage;
};

}  // namespace Vaskel
