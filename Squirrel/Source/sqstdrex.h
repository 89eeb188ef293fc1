#pragma once
// The regular-expression engine behind the string library's `regexp` class.
//
// The engine is deliberately not a backtracking matcher: a quantifier takes one
// repetition after another and stops at the first count (at or above its minimum)
// after which the next element of the pattern matches; it never goes back to try
// another count. An alternation commits to the first branch that matches as a whole.
// Scripts were written against exactly this behaviour, so it is kept.
//
// Text is handled as C strings: matching stops at the first NUL byte.
#include <memory>
#include <string>
#include <vector>

struct SQRexMatch {
    int begin = 0;  // byte offsets from the start of the searched text
    int end = 0;
};

class SQRex {
public:
    // Compiles a pattern. On failure returns null and sets `error` to the reason.
    static std::unique_ptr<SQRex> compile(const char* pattern, std::string& error);

    // True when the whole of `text` matches, starting at its first character.
    bool match(const char* text);
    // Finds the first match at or after `text + start`; positions count from `text`.
    bool search(const char* text, int start, SQRexMatch& found);

    // Number of capture groups plus one (the whole match is group 0).
    int subExpCount() const { return static_cast<int>(captureCount_); }
    // After a successful match or search: group `n`; {0, 0} when it took no part.
    SQRexMatch subExp(int n) const;

    struct Node;
    using Sequence = std::vector<int>;  // indexes into nodes_

private:
    SQRex() = default;

    const char* matchSequence(const Sequence& seq, const char* s);
    const char* matchNode(int index, const char* s, int nextIndex);
    const char* matchRepeat(const Node& node, const char* s, int nextIndex);
    bool stopsRepeat(int nextIndex, const char* s);
    bool matchesClass(const Node& node, unsigned char c) const;
    bool atWordBoundary(const char* s) const;
    unsigned char charAt(const char* s) const { return s < eol_ ? static_cast<unsigned char>(*s) : 0; }
    bool matchAt(const char* s, const char*& end);

    friend class SQRexParser;
    std::vector<Node> nodes_;
    int root_ = -1;  // the group node that wraps the whole pattern
    size_t captureCount_ = 1;

    // Matching state.
    const char* text_ = nullptr;  // positions are reported relative to this
    const char* bol_ = nullptr;
    const char* eol_ = nullptr;
    std::vector<const char*> captureBegin_;
    std::vector<const char*> captureEnd_;
};

struct SQRex::Node {
    enum class Type { Char, Any, Class, Bol, Eol, WordBoundary, NotWordBoundary, Group, Repeat };
    struct Range {
        unsigned char first;
        unsigned char last;
        char classLetter;  // non-zero: a character class such as 'd' for digits
    };
    Type type = Type::Char;
    unsigned char ch = 0;
    bool negated = false;                // Class: [^...]
    std::vector<Range> ranges;           // Class
    int capture = -1;                    // Group: capture index, -1 for (?:...)
    std::vector<Sequence> alternatives;  // Group
    int element = -1;                    // Repeat: the repeated node
    int min = 0;                         // Repeat
    int max = 0;                         // Repeat; kUnbounded for no upper limit
    static constexpr int kUnbounded = 0x7FFFFFFF;
};
