/*
 * Prepares script source for the compiler by converting it to UTF-16, applying the replacement
 * rules in order, and converting it to UTF-8. If either conversion fails, the caller's text stays
 * unchanged.
 */
#include "Script/ScriptPreprocessor.h"

#include <vector>

#include "App/AppGlobals.h"
#include "App/TextConversion.h"

namespace Vaskel {

namespace {

constexpr int kUtf8CodePage = 65001;

struct SReplaceRule {
    std::u16string find;
    std::u16string replacement;
};

bool startsWithUtf8Mark(const std::string& text)
{
    return text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
           static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF;
}

// Each match is replaced and the search goes on one character after the
// match position, so a replacement is itself searched again.
void applyRule(std::u16string& text, const SReplaceRule& rule)
{
    // Going on from the match itself would never end for "function ", whose replacement begins
    // with the same text.
    for (std::size_t at = text.find(rule.find); at != std::u16string::npos;
         at = text.find(rule.find, at + 1)) {
        text.replace(at, rule.find.size(), rule.replacement);
    }
}

}  // namespace

void preprocessSource(std::string& text, int rewriteFlag)
{
    int codePage = startsWithUtf8Mark(text) ? kUtf8CodePage : appGlobals().codePage;
    std::u16string wide;
    if (convertToWide(codePage, text, wide) != 0) return;
    if (!wide.empty() && wide[0] == u'\xFEFF') wide.erase(0, 1);
    // Longest run first: if the one-dot rule came first, "..//" would become ". //" and its other
    // dot would stay. Of seven dots, the first one stays.
    std::vector<SReplaceRule> rules = {
        {u"......//", u"      //"}, {u".....//", u"     //"}, {u"....//", u"    //"},
        {u"...//", u"   //"},       {u"..//", u"  //"},       {u".//", u" //"},
    };
    if (rewriteFlag) rules.push_back({u"function ", u"function CCommand::"});
    for (const SReplaceRule& rule : rules) applyRule(wide, rule);
    std::string converted;
    if (convertToMultiByte(kUtf8CodePage, wide, converted) == 0) text = std::move(converted);
}

}  // namespace Vaskel
