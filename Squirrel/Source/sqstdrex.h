#pragma once
// The regular-expression engine behind the string library's `regexp` class.
//
// The engine is deliberately not a backtracking matcher: a quantifier takes one
// repetition after another and stops at the first count (at or above its minimum)
// after which the next element of the pattern matches; it never goes back to try
// another count. An alternation commits to the first branch that matches as a whole.
// A repeated group captures its first pass. Scripts were written against exactly
// this behaviour, so it is kept.
//
// Text is handled as C strings: matching stops at the first NUL byte.
//
// Matching allocates nothing: the captures, and the record of which of them a
// try has set so that a failed try can unset them, are sized when the pattern
// is compiled.
#include <array>
#include <cstdint>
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
    // No match starts at the end of the text, unless the text is empty.
    bool search(const char* text, int start, SQRexMatch& found);
    // True when the last match or search gave up because the C stack ran
    // short (matching recurses once per group level); its answer is then
    // "no match" and the caller reports the overflow.
    bool ranOutOfStack() const { return outOfStack_; }

    // Number of capture groups plus one (the whole match is group 0).
    int subExpCount() const { return captureCount_; }
    // After a successful match or search: group `n`; {0, 0} when it took no
    // part or matched empty text.
    SQRexMatch subExp(int n) const;

    // A set of byte values.
    class ByteSet {
    public:
        void add(unsigned char c) { bits_[c >> 6] |= uint64_t(1) << (c & 63); }
        void add(const ByteSet& other)
        {
            for (size_t i = 0; i < bits_.size(); ++i) bits_[i] |= other.bits_[i];
        }
        bool has(unsigned char c) const { return (bits_[c >> 6] >> (c & 63)) & 1; }
        int count() const;
        // The lowest member; only meaningful when count() > 0.
        unsigned char first() const;

    private:
        std::array<uint64_t, 4> bits_{};
    };

    struct Node;
    struct Sequence {
        std::vector<int> nodes;  // indexes into nodes_
    };

private:
    SQRex() = default;

    struct Span {
        const char* begin;
        const char* end;
    };

    void prepare();
    void prepareFirstBytes();
    const char* matchSequence(const Sequence& seq, const char* s);
    const char* matchNode(int index, const char* s, int nextIndex);
    const char* matchGroup(const Node& node, const char* s);
    const char* matchRepeat(const Node& node, const char* s, int nextIndex);
    const char* matchByteRepeat(const Node& node, const Node& element, const char* s, int nextIndex);
    bool stopsRepeat(int nextIndex, const char* s);
    bool atWordBoundary(const char* s) const;
    unsigned char charAt(const char* s) const { return s < eol_ ? static_cast<unsigned char>(*s) : 0; }
    bool matchesByte(const Node& node, const char* s) const;
    void startMatching(const char* text, const char* bol, const char* eol);
    bool matchAt(const char* s, const char*& end);
    bool searchFrom(const char* text, int start, SQRexMatch& found);
    void recordCapture(int n, const char* begin, const char* end);
    void unsetCapturesFrom(int mark);

    friend class SQRexParser;
    std::vector<Node> nodes_;
    int root_ = -1;  // the group node that wraps the whole pattern
    bool outOfStack_ = false;
    int captureCount_ = 1;

    // What a search may skip: a pattern that cannot match empty text starts
    // with one of `firstBytes_`; an anchored one matches only where the search
    // starts.
    bool matchesEmpty_ = true;
    bool anchored_ = false;
    ByteSet firstBytes_;
    bool singleFirstByte_ = false;  // then a search looks for it with memchr

    // Matching state.
    const char* text_ = nullptr;  // positions are reported relative to this
    const char* bol_ = nullptr;
    const char* eol_ = nullptr;
    std::vector<Span> captures_;
    // The groups set so far, in the order they were set: a try that fails
    // unsets those it added. Each group is set at most once, so it never
    // holds more than the groups.
    std::vector<int> setOrder_;
    int setCount_ = 0;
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
    ByteSet bytes;                       // Char, Any, Class: the bytes it matches
    int capture = -1;                    // Group: capture index, -1 for (?:...)
    std::vector<Sequence> alternatives;  // Group
    int element = -1;                    // Repeat: the repeated node
    int min = 0;                         // Repeat
    int max = 0;                         // Repeat; kUnbounded for no upper limit
    static constexpr int kUnbounded = 0x7FFFFFFF;

    bool matchesOneByte() const { return type == Type::Char || type == Type::Any || type == Type::Class; }
};
