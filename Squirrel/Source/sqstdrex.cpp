// Regular expressions: a recursive-descent parser into a node list and a
// non-backtracking matcher over it (see sqstdrex.h for the matching rules).
//
// The parser adds every node after the nodes it contains, so a node's parts,
// and the elements that follow one another inside a group, always have lower
// indexes than the group: one pass over the list in order sees the parts of a
// node before the node itself. Compiling uses this to work out, without
// recursion, what each node matches first.
#include "sqstdrex.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "sqcstack.h"

namespace {

using Node = SQRex::Node;

// Deeper nesting than this is refused so that a hostile pattern cannot exhaust
// the native stack, neither while parsing nor while matching.
constexpr int kMaxNesting = 200;
constexpr int kMaxCount = 0xFFFF;

bool isClassLetter(char c)
{
    return std::strchr("aAwWsSdDxXcCpPlu", c) != nullptr && c != '\0';
}

bool inClassLetter(char letter, unsigned char c)
{
    switch (letter) {
        case 'a':
            return std::isalpha(c);
        case 'A':
            return !std::isalpha(c);
        case 'w':
            return std::isalnum(c) || c == '_';
        case 'W':
            return !std::isalnum(c) && c != '_';
        case 's':
            return std::isspace(c);
        case 'S':
            return !std::isspace(c);
        case 'd':
            return std::isdigit(c);
        case 'D':
            return !std::isdigit(c);
        case 'x':
            return std::isxdigit(c);
        case 'X':
            return !std::isxdigit(c);
        case 'c':
            return std::iscntrl(c);
        case 'C':
            return !std::iscntrl(c);
        case 'p':
            return std::ispunct(c);
        case 'P':
            return !std::ispunct(c);
        case 'l':
            return std::islower(c);
        case 'u':
            return std::isupper(c);
        default:
            return false;
    }
}

// The character an escape stands for when it is not a class: \n \t \r \f \v,
// anything else is itself.
unsigned char escapedChar(char c)
{
    switch (c) {
        case 'n':
            return '\n';
        case 't':
            return '\t';
        case 'r':
            return '\r';
        case 'f':
            return '\f';
        case 'v':
            return '\v';
        default:
            return static_cast<unsigned char>(c);
    }
}

}  // namespace

class SQRexParser {
public:
    SQRexParser(SQRex& rex, const char* pattern, std::string& error) : rex_(rex), p_(pattern), error_(error)
    {
    }

    bool parse()
    {
        Node root;
        root.type = Node::Type::Group;
        root.capture = 0;
        if (!parseAlternatives(root.alternatives, 0)) return false;
        if (*p_ != '\0') return fail("unexpected character");
        rex_.root_ = add(std::move(root));
        return true;
    }

private:
    bool fail(const char* message)
    {
        error_ = message;
        return false;
    }

    int add(Node node)
    {
        rex_.nodes_.push_back(std::move(node));
        return static_cast<int>(rex_.nodes_.size()) - 1;
    }

    // alternatives := sequence ('|' sequence)*
    bool parseAlternatives(std::vector<SQRex::Sequence>& out, int depth)
    {
        if (depth > kMaxNesting) return fail("pattern nested too deeply");
        // A pattern may be compiled near the end of the C stack.
        if (SQCStackExhausted(SQCSTACK_NESTING)) return fail("stack overflow");
        for (;;) {
            SQRex::Sequence seq;
            if (!parseSequence(seq, depth)) return false;
            out.push_back(std::move(seq));
            if (*p_ != '|') return true;
            ++p_;
        }
    }

    // A '^' that opens a sequence anchors it to the beginning of the text.
    bool parseSequence(SQRex::Sequence& seq, int depth)
    {
        if (*p_ == '^') {
            ++p_;
            Node bol;
            bol.type = Node::Type::Bol;
            seq.nodes.push_back(add(std::move(bol)));
        }
        while (*p_ != '\0' && *p_ != '|' && *p_ != ')') {
            int atom = -1;
            if (!parseAtom(atom, depth)) return false;
            if (!parseQuantifier(atom)) return false;
            if (!seq.nodes.empty()) rex_.nodes_[seq.nodes.back()].next = atom;
            seq.nodes.push_back(atom);
        }
        return true;
    }

    bool parseAtom(int& index, int depth)
    {
        Node node;
        char c = *p_++;
        switch (c) {
            case '(':
                return parseGroup(index, depth);
            case '[':
                return parseClass(index);
            case '.':
                node.type = Node::Type::Any;
                break;
            case '$':
                node.type = Node::Type::Eol;
                break;
            case '\\': {
                char e = *p_;
                if (e == '\0') return fail("letter expected");
                ++p_;
                if (e == 'b') {
                    node.type = Node::Type::WordBoundary;
                } else if (e == 'B') {
                    node.type = Node::Type::NotWordBoundary;
                } else if (isClassLetter(e)) {
                    node.type = Node::Type::Class;
                    node.ranges.push_back({0, 0, e});
                } else {
                    node.ch = escapedChar(e);
                }
                break;
            }
            default:
                node.ch = static_cast<unsigned char>(c);
                break;
        }
        index = add(std::move(node));
        return true;
    }

    bool parseGroup(int& index, int depth)
    {
        Node group;
        group.type = Node::Type::Group;
        if (p_[0] == '?' && p_[1] == ':') {
            p_ += 2;
        } else {
            group.capture = rex_.captureCount_++;
        }
        if (!parseAlternatives(group.alternatives, depth + 1)) return false;
        if (*p_ != ')') return fail("expected paren");
        ++p_;
        index = add(std::move(group));
        return true;
    }

    // One class member: a character, an escape, or a class letter such as \d.
    bool parseClassItem(Node::Range& item)
    {
        char c = *p_;
        if (c == '\0') return fail("unfinished range");
        ++p_;
        if (c != '\\') {
            item = {static_cast<unsigned char>(c), static_cast<unsigned char>(c), 0};
            return true;
        }
        char e = *p_;
        if (e == '\0') return fail("letter expected");
        ++p_;
        if (isClassLetter(e)) {
            item = {0, 0, e};
        } else {
            unsigned char ch = escapedChar(e);
            item = {ch, ch, 0};
        }
        return true;
    }

    bool parseClass(int& index)
    {
        Node node;
        node.type = Node::Type::Class;
        if (*p_ == '^') {
            node.negated = true;
            ++p_;
        }
        if (*p_ == ']') return fail("empty class");
        while (*p_ != ']') {
            Node::Range item{};
            if (!parseClassItem(item)) return false;
            if (p_[0] == '-' && p_[1] != ']' && p_[1] != '\0') {
                ++p_;
                Node::Range last{};
                if (!parseClassItem(last)) return false;
                if (item.classLetter != 0 || last.classLetter != 0) {
                    return fail("cannot use character classes in ranges");
                }
                if (item.first > last.first) return fail("invalid range");
                item.last = last.first;
            }
            node.ranges.push_back(item);
        }
        ++p_;
        index = add(std::move(node));
        return true;
    }

    bool parseNumber(int& value)
    {
        if (!std::isdigit(static_cast<unsigned char>(*p_))) return fail("number expected");
        value = 0;
        while (std::isdigit(static_cast<unsigned char>(*p_))) {
            value = value * 10 + (*p_++ - '0');
            if (value > kMaxCount) return fail("overflow in numeric constant");
        }
        return true;
    }

    // Wraps the atom in a repeat node when a quantifier follows it.
    bool parseQuantifier(int& atom)
    {
        int min = 0;
        int max = Node::kUnbounded;
        switch (*p_) {
            case '*':
                ++p_;
                break;
            case '+':
                ++p_;
                min = 1;
                break;
            case '?':
                ++p_;
                max = 1;
                break;
            case '{':
                ++p_;
                if (!parseNumber(min)) return false;
                max = min;
                if (*p_ == ',') {
                    ++p_;
                    max = Node::kUnbounded;
                    if (*p_ != '}' && !parseNumber(max)) return false;
                }
                if (*p_ != '}') return fail(", or } expected");
                ++p_;
                break;
            default:
                return true;
        }
        Node repeat;
        repeat.type = Node::Type::Repeat;
        repeat.element = atom;
        repeat.min = min;
        repeat.max = max;
        atom = add(std::move(repeat));
        return true;
    }

    SQRex& rex_;
    const char* p_;
    std::string& error_;
};

std::unique_ptr<SQRex> SQRex::compile(const char* pattern, std::string& error)
{
    std::unique_ptr<SQRex> rex(new SQRex());
    SQRexParser parser(*rex, pattern, error);
    if (!parser.parse()) return nullptr;
    rex->prepare();
    return rex;
}

int SQRex::ByteSet::count() const
{
    int n = 0;
    for (uint64_t word : bits_) n += __builtin_popcountll(word);
    return n;
}

unsigned char SQRex::ByteSet::first() const
{
    for (size_t i = 0; i < bits_.size(); ++i) {
        if (bits_[i] != 0) return static_cast<unsigned char>(i * 64 + __builtin_ctzll(bits_[i]));
    }
    return 0;
}

namespace {

bool classHas(const Node& node, unsigned char c)
{
    bool in = false;
    for (const Node::Range& range : node.ranges) {
        if (range.classLetter != 0 ? inClassLetter(range.classLetter, c)
                                   : (c >= range.first && c <= range.last)) {
            in = true;
            break;
        }
    }
    return in != node.negated;
}

// The bytes a single-character node matches.
SQRex::ByteSet bytesOf(const Node& node)
{
    SQRex::ByteSet bytes;
    for (int c = 0; c < 256; ++c) {
        unsigned char byte = static_cast<unsigned char>(c);
        bool matches = node.type == Node::Type::Any || (node.type == Node::Type::Char && node.ch == byte) ||
                       (node.type == Node::Type::Class && classHas(node, byte));
        if (matches) bytes.add(byte);
    }
    return bytes;
}

// Whether the element after a quantifier over single characters can end it
// before it runs out of characters: a quantifier that may repeat nothing never
// does (see stopsRepeat), the end of the text is where the repetition ends
// anyway, and the beginning of the text lies before its first repetition.
bool canEndByteRepeat(const Node& next)
{
    switch (next.type) {
        case Node::Type::Repeat:
            return next.min > 0;
        case Node::Type::Bol:
        case Node::Type::Eol:
            return false;
        default:
            return true;
    }
}

}  // namespace

// Works out the bytes each single-character node matches, the quantifiers
// that stop for a single character, and what a search may skip, and sizes the
// captures once for every later match.
void SQRex::prepare()
{
    for (Node& node : nodes_) {
        if (node.matchesOneByte()) node.bytes = bytesOf(node);
    }
    prepareByteStops();
    captures_.assign(captureCount_, Span{nullptr, nullptr});
    setOrder_.assign(captureCount_, 0);
    prepareFirstBytes();
}

// What follows each node when the pattern is matched (matchNode's
// nextIndex), worked out from the root down, wholes before their parts. A
// quantifier over single characters notes the element it stops for when that
// cannot end it early, or else, when that is a single character, the bytes it
// may take past its first repetition and its minimum.
void SQRex::prepareByteStops()
{
    std::vector<int> follow(nodes_.size(), -1);
    for (size_t i = nodes_.size(); i-- > 0;) {
        Node& node = nodes_[i];
        if (node.type == Node::Type::Group) {
            const bool several = node.alternatives.size() > 1;
            for (const Sequence& alternative : node.alternatives) {
                for (size_t k = 0; k < alternative.nodes.size(); ++k) {
                    const bool last = k + 1 == alternative.nodes.size();
                    follow[alternative.nodes[k]] = several ? -1 : last ? follow[i] : alternative.nodes[k + 1];
                }
            }
        }
        if (node.type != Node::Type::Repeat) continue;
        const int stop = node.next >= 0 ? node.next : follow[i];
        follow[node.element] = stop;
        const Node& element = nodes_[node.element];
        if (stop < 0 || !element.matchesOneByte()) continue;
        const Node& next = nodes_[stop];
        if (!canEndByteRepeat(next) || (next.matchesOneByte() && !element.bytes.meets(next.bytes))) {
            node.quietStop = stop;
        } else if (next.matchesOneByte()) {
            node.byteStop = stop;
            node.takeOn = element.bytes.without(next.bytes);
        }
    }
}

// What a search may skip. A node that cannot match empty text must consume
// its first byte with a single-character node reached through nodes that
// matched empty, so a match of the whole pattern that consumes anything starts
// with one of the bytes gathered here.
void SQRex::prepareFirstBytes()
{
    std::vector<ByteSet> first(nodes_.size());
    std::vector<bool> empty(nodes_.size(), true);
    for (size_t i = 0; i < nodes_.size(); ++i) {
        const Node& node = nodes_[i];
        switch (node.type) {
            case Node::Type::Char:
            case Node::Type::Any:
            case Node::Type::Class:
                first[i] = node.bytes;
                empty[i] = false;
                break;
            case Node::Type::Repeat:
                first[i] = first[node.element];
                empty[i] = node.min == 0 || empty[node.element];
                break;
            case Node::Type::Group:
                empty[i] = false;
                for (const Sequence& alternative : node.alternatives) {
                    bool alternativeEmpty = true;
                    for (int index : alternative.nodes) {
                        first[i].add(first[index]);
                        if (!empty[index]) {
                            alternativeEmpty = false;
                            break;
                        }
                    }
                    if (alternativeEmpty) empty[i] = true;
                }
                break;
            default:
                break;  // assertions match empty text
        }
    }
    matchesEmpty_ = empty[root_];
    firstBytes_ = first[root_];
    singleFirstByte_ = firstBytes_.count() == 1;
    anchored_ = true;
    for (const Sequence& alternative : nodes_[root_].alternatives) {
        if (alternative.nodes.empty() || nodes_[alternative.nodes[0]].type != Node::Type::Bol)
            anchored_ = false;
    }
}

// A group keeps the span of its first pass; a later pass leaves it as it is.
void SQRex::recordCapture(int n, const char* begin, const char* end)
{
    if (captures_[n].begin != nullptr) return;
    captures_[n] = {begin, end};
    setOrder_[setCount_++] = n;
}

// Unsets the groups set since setCount_ was `mark`: what a failed try set is
// not part of the match, and a later pass of those groups may set them.
void SQRex::unsetCapturesFrom(int mark)
{
    while (setCount_ > mark) captures_[setOrder_[--setCount_]] = Span{nullptr, nullptr};
}

// Matching recurses once per group level, and once per quantifier whose test
// of the element after it reaches the next quantifier. Near the end of the C
// stack it gives up: from then on every try fails at once, and the caller
// reports the overflow.
bool SQRex::stackRanShort()
{
    if (!outOfStack_ && SQCStackExhausted(SQCSTACK_NESTING)) outOfStack_ = true;
    return outOfStack_;
}

bool SQRex::matchesByte(const Node& node, const char* s) const
{
    return s < eol_ && node.bytes.has(static_cast<unsigned char>(*s));
}

// A boundary is judged by white space alone, between the current character and
// the next one; the text's ends count as boundaries next to a non-space.
bool SQRex::atWordBoundary(const char* s) const
{
    unsigned char current = charAt(s);
    unsigned char next = charAt(s + 1);
    if (s == bol_ && !std::isspace(current)) return true;
    if (s == eol_ && s > bol_ && !std::isspace(charAt(s - 1))) return true;
    return (std::isspace(current) != 0) != (std::isspace(next) != 0);
}

// Matches the nodes of a sequence in turn, each followed by the next one and
// the last by `after`. The nodes of one of a group's several alternatives are
// matched with nothing after them (a quantifier among them still stops for
// the node after it in the sequence, see matchNode).
const char* SQRex::matchSequence(const Sequence& seq, const char* s, bool oneOfSeveral, int after)
{
    const std::vector<int>& nodes = seq.nodes;
    for (size_t i = 0; i < nodes.size() && s != nullptr; ++i) {
        int next = oneOfSeveral ? -1 : i + 1 < nodes.size() ? nodes[i + 1] : after;
        s = matchNode(nodes[i], s, next);
    }
    return s;
}

// Whether the element after a quantifier matches here, which ends the repetition.
// That element alone is tried, followed by what comes after it in its own
// sequence. An element that may match nothing never ends it (the quantifier
// then takes all it can). The test leaves no captures behind.
bool SQRex::stopsRepeat(int nextIndex, const char* s)
{
    if (nextIndex < 0) return false;
    const Node& next = nodes_[nextIndex];
    if (next.type == Node::Type::Repeat && next.min == 0) return false;
    if (next.matchesOneByte()) return matchesByte(next, s);
    // Only groups and quantifiers go deeper or set captures.
    if (next.type != Node::Type::Group && next.type != Node::Type::Repeat)
        return matchNode(nextIndex, s, -1) != nullptr;
    if (stackRanShort()) return true;
    const int mark = setCount_;
    bool stops = matchNode(nextIndex, s, next.next) != nullptr;
    unsetCapturesFrom(mark);
    return stops;
}

const char* SQRex::matchRepeat(const Node& node, const char* s, int nextIndex)
{
    const Node& element = nodes_[node.element];
    if (element.matchesOneByte()) return matchByteRepeat(node, element, s, nextIndex);
    int count = 0;
    const char* cur = s;
    while (count < node.max) {
        const char* r = matchNode(node.element, cur, nextIndex);
        if (r == nullptr) break;
        ++count;
        if (r == eol_) {
            // The text is used up: no repetition follows, not even one that
            // would match nothing.
            cur = r;
            break;
        }
        if (r == cur) {
            // A repetition that consumed nothing could go on forever: take it as
            // reaching the minimum.
            if (count < node.min) count = node.min;
            break;
        }
        cur = r;
        if (count >= node.min && stopsRepeat(nextIndex, cur)) break;
    }
    return count >= node.min && !outOfStack_ ? cur : nullptr;
}

// Takes bytes in `bytes` from `s` on, at most `most` of them, and answers
// where it stopped.
const char* SQRex::takeBytes(const ByteSet& bytes, const char* s, int most) const
{
    const char* limit = most < eol_ - s ? s + most : eol_;
    while (s < limit && bytes.has(static_cast<unsigned char>(*s))) ++s;
    return s;
}

// matchRepeat() for a single-character element, where each repetition
// consumes one byte; the test of the element after it (see stopsRepeat) is
// chosen once, before the loop.
const char* SQRex::matchByteRepeat(const Node& node, const Node& element, const char* s, int nextIndex)
{
    if (nextIndex == node.quietStop) nextIndex = -1;
    const Node* next = nextIndex >= 0 ? &nodes_[nextIndex] : nullptr;
    if (next != nullptr && !canEndByteRepeat(*next)) next = nullptr;
    const char* cur = s;
    if (next == nullptr) {
        cur = takeBytes(element.bytes, s, node.max);
    } else if (next->matchesOneByte()) {
        // Once the first repetition and the minimum are taken, a byte is
        // taken only when the element after the quantifier does not match it.
        const int unconditional = std::max(node.min, 1);
        cur = takeBytes(element.bytes, s, std::min(unconditional, node.max));
        if (cur - s == unconditional) {
            ByteSet computed;
            const ByteSet* takeOn = &node.takeOn;
            if (nextIndex != node.byteStop) {
                computed = element.bytes.without(next->bytes);
                takeOn = &computed;
            }
            cur = takeBytes(*takeOn, cur, node.max - unconditional);
        }
    } else {
        int count = 0;
        while (count < node.max && matchesByte(element, cur)) {
            ++count;
            ++cur;
            if (count >= node.min && stopsRepeat(nextIndex, cur)) break;
        }
    }
    return cur - s >= node.min && !outOfStack_ ? cur : nullptr;
}

// A group commits to the first alternative that matches as a whole; a failed
// alternative leaves no captures behind. What follows the group follows its
// only alternative; several alternatives have nothing after them.
const char* SQRex::matchGroup(const Node& node, const char* s, int nextIndex)
{
    if (stackRanShort()) return nullptr;
    const bool several = node.alternatives.size() > 1;
    const int mark = setCount_;
    for (const Sequence& alternative : node.alternatives) {
        const char* end = matchSequence(alternative, s, several, nextIndex);
        if (end != nullptr) {
            if (node.capture >= 0) recordCapture(node.capture, s, end);
            return end;
        }
        unsetCapturesFrom(mark);
    }
    return nullptr;
}

const char* SQRex::matchNode(int index, const char* s, int nextIndex)
{
    const Node& node = nodes_[index];
    switch (node.type) {
        case Node::Type::Char:
        case Node::Type::Any:
        case Node::Type::Class:
            return matchesByte(node, s) ? s + 1 : nullptr;
        case Node::Type::Bol:
            return s == bol_ ? s : nullptr;
        case Node::Type::Eol:
            return s == eol_ ? s : nullptr;
        case Node::Type::WordBoundary:
            return atWordBoundary(s) ? s : nullptr;
        case Node::Type::NotWordBoundary:
            return atWordBoundary(s) ? nullptr : s;
        case Node::Type::Repeat:
            // A quantifier stops for the node after it in its sequence, even
            // where the sequence's nodes have nothing after them.
            return matchRepeat(node, s, node.next >= 0 ? node.next : nextIndex);
        case Node::Type::Group:
            return matchGroup(node, s, nextIndex);
    }
    return nullptr;
}

void SQRex::startMatching(const char* text, const char* bol, const char* eol)
{
    text_ = text;
    bol_ = bol;
    eol_ = eol;
    std::fill(captures_.begin(), captures_.end(), Span{nullptr, nullptr});
    setCount_ = 0;
    outOfStack_ = false;
}

// The whole pattern at `s`, as its group would match it with nothing after it.
// Every capture is unset on entry and after a failed try.
bool SQRex::matchAt(const char* s, const char*& end)
{
    const Node& root = nodes_[root_];
    const bool several = root.alternatives.size() > 1;
    for (const Sequence& alternative : root.alternatives) {
        end = matchSequence(alternative, s, several, -1);
        if (end != nullptr) {
            captures_[0] = {s, end};
            return true;
        }
        unsetCapturesFrom(0);
    }
    return false;
}

bool SQRex::match(const char* text)
{
    startMatching(text, text, text + std::strlen(text));
    const char* end = nullptr;
    return matchAt(bol_, end) && end == eol_ && !outOfStack_;
}

bool SQRex::search(const char* text, int start, SQRexMatch& found)
{
    outOfStack_ = false;
    return searchFrom(text, start, found) && !outOfStack_;
}

bool SQRex::searchFrom(const char* text, int start, SQRexMatch& found)
{
    size_t length = std::strlen(text);
    if (start < 0 || static_cast<size_t>(start) > length) return false;
    // A match never starts at the end of the text, unless the text is empty.
    if (length > 0 && static_cast<size_t>(start) == length) return false;
    startMatching(text, text + start, text + length);
    auto tryAt = [&](const char* s) {
        const char* end = nullptr;
        if (!matchAt(s, end)) return outOfStack_;  // a stack that ran short ends the search
        found = {static_cast<int>(s - text), static_cast<int>(end - text)};
        return true;
    };
    // Start positions that cannot begin a match are skipped: only the first
    // one for an anchored pattern, and for a pattern that cannot match empty
    // text those without one of its first bytes.
    if (anchored_) return tryAt(bol_);
    if (matchesEmpty_) {
        const char* last = length > 0 ? eol_ - 1 : eol_;
        for (const char* s = bol_; s <= last; ++s) {
            if (tryAt(s)) return true;
        }
        return false;
    }
    if (singleFirstByte_) {
        const unsigned char c = firstBytes_.first();
        for (const char* s = bol_; s < eol_; ++s) {
            s = static_cast<const char*>(std::memchr(s, c, static_cast<size_t>(eol_ - s)));
            if (s == nullptr) return false;
            if (tryAt(s)) return true;
        }
        return false;
    }
    for (const char* s = bol_; s < eol_; ++s) {
        if (firstBytes_.has(static_cast<unsigned char>(*s)) && tryAt(s)) return true;
    }
    return false;
}

SQRexMatch SQRex::subExp(int n) const
{
    if (n < 0 || n >= captureCount_ || captures_[n].begin == captures_[n].end) return {};
    return {static_cast<int>(captures_[n].begin - text_), static_cast<int>(captures_[n].end - text_)};
}
