#pragma once
// One token of marked-up text: a tag (name set) or a run of plain text.
#include <string>
#include <utility>
#include <vector>

namespace Vaskel {

struct STextToken {
    // A tag's name, upper-cased, with the slash of a closing tag ("/RUBY");
    // empty for plain text.
    std::string name;
    // (name, value) in the order written; names upper-cased, values as written
    // without their quotes.
    std::vector<std::pair<std::string, std::string>> attributes;
    // Plain text (with its closing line feed), or a tag's own value ("32" of
    // "<SIZE=32>").
    std::string text;

    bool isEmpty() const { return name.empty() && attributes.empty() && text.empty(); }
};

}  // namespace Vaskel
