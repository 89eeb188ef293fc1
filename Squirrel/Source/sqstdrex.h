#pragma once
// The regular-expression engine behind the string library's `regexp` class.
//
// The engine is deliberately not a backtracking matcher: a quantifier takes one
// repetition after another and stops at the first count (at or above its
// minimum) after which the element that follows it matches; it never goes back
// to try another count, and it repeats no more once the text is used up, even
// short of its minimum. The element after the last one of a group is the one
// after the group, and so on outward. Inside one of a group's several
// alternatives only a quantifier looks past itself, at the next element of
// that alternative: the last element has nothing after it, nor has the last
// element inside a group there. An alternation commits to the first branch
// that matches as a whole. A repeated group captures its first pass. Scripts
// were written against exactly this behaviour, so it is kept.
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
    // short (matching recurses once per group level and along chains of
    // quantifiers); its answer is then "no match" and the caller reports the
    // overflow.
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
        // Whether the two sets have a member in common.
        bool meets(const ByteSet& other) const
        {
            for (size_t i = 0; i < bits_.size(); ++i) {
                if ((bits_[i] & other.bits_[i]) != 0) return true;
            }
            return false;
        }
        // The members not in `other`.
        ByteSet without(const ByteSet& other) const
        {
            ByteSet rest;
            for (size_t i = 0; i < bits_.size(); ++i) rest.bits_[i] = bits_[i] & ~other.bits_[i];
            return rest;
        }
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
    void prepareByteStops();
    // `after`, `nextIndex`: the node that follows in the pattern, -1 for none.
    const char* matchSequence(const Sequence& seq, const char* s, bool oneOfSeveral, int after);
    const char* matchNode(int index, const char* s, int nextIndex);
    const char* matchGroup(const Node& node, const char* s, int nextIndex);
    const char* matchRepeat(const Node& node, const char* s, int nextIndex);
    const char* matchByteRepeat(const Node& node, const Node& element, const char* s, int nextIndex);
    bool stopsRepeat(int nextIndex, const char* s);
    bool stackRanShort();
    const char* takeBytes(const ByteSet& bytes, const char* s, int most) const;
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
    int next = -1;                       // the node after it in its sequence, -1 for the last
    int capture = -1;                    // Group: capture index, -1 for (?:...)
    std::vector<Sequence> alternatives;  // Group
    int element = -1;                    // Repeat: the repeated node
    int min = 0;                         // Repeat
    int max = 0;                         // Repeat; kUnbounded for no upper limit
    // Repeat of a single character, as the pattern is matched: the element it
    // stops for when that can never end it early (-1 for none); or else the
    // single-character element it stops for (-1 for none) and the bytes of
    // its own element that one does not match.
    int quietStop = -1;
    int byteStop = -1;
    ByteSet takeOn;
    static constexpr int kUnbounded = 0x7FFFFFFF;

    bool matchesOneByte() const { return type == Type::Char || type == Type::Any || type == Type::Class; }
};
