/*
 * Turns a text script into a time-sorted list of events and feeds them to the event router as time
 * passes. Loading reads the whole file under a size bound and hands it to the parser, which stops
 * at the first bad line with an empty list and a message. Replay walks the sorted list with one
 * forward index, so an event goes out once, and a new parse resets both list and index. A load
 * that fails before parsing leaves the earlier events in place.
 */
#include "Core/CInputScript.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <sstream>

#include "Input/CEventRouter.h"
#include "Platform/RegularFileReading.h"
#include "Util/CoreLog.h"

namespace Vurne {
namespace {

// Splits a line into words, dropping a trailing comment.
std::vector<std::string> wordsOf(const std::string& line)
{
    // The cut is at the first '#', even inside a word: "10 close#x" gives "10" and "close".
    // Without a '#', find returns npos and substr keeps the whole line.
    std::vector<std::string> words;
    std::istringstream stream(line.substr(0, line.find('#')));
    for (std::string word; stream >> word;) words.push_back(word);
    return words;
}

bool readInteger(const std::string& word, int64_t low, int64_t high, int64_t& out)
{
    // The size test keeps a bare "0x" out of the hex case; it is then read as decimal, stops at
    // the 'x' and is refused. "0x3C" skips two characters and gives 60.
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const char* begin = word.data() + (hex ? 2 : 0);
    const char* end = word.data() + word.size();
    int64_t value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, hex ? 16 : 10);
    // The test of stop against end refuses trailing characters, as in "12ms". The output is
    // written only on success.
    if (error != std::errc() || stop != end || value < low || value > high) return false;
    out = value;
    return true;
}

bool readFloat(const std::string& word, float low, float high, float& out)
{
    float value = 0.0f;
    const char* end = word.data() + word.size();
    const auto [stop, error] = std::from_chars(word.data(), end, value);
    // The range test is negated as a whole so that NaN, which from_chars accepts, fails it; value
    // < low || value > high would let NaN through.
    if (error != std::errc() || stop != end || !(value >= low && value <= high)) return false;
    out = value;
    return true;
}

constexpr int64_t kCoordinateLimit = 32767;  // fits the mouse messages' 16-bit words

// An input script holds one short line per event: 4 MiB is well over 100,000
// events, and a bound keeps a wrong file from filling the memory.
constexpr size_t kMaxScriptBytes = size_t{4} << 20;

// The whole file into `text`; false when it holds more than kMaxScriptBytes
// or a read fails.
bool readBounded(int fd, std::string& text)
{
    // A read may return fewer bytes than asked for, so only 0 counts as the end of the file. EINTR
    // means a signal came before any data, and the read is tried again.
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // Checked before the append, so the text never grows past the limit; a file of exactly
        // 4,194,304 bytes still passes.
        if (text.size() + static_cast<size_t>(got) > kMaxScriptBytes) return false;
        text.append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace

std::string CInputScript::load(const std::string& path)
{
    const std::string shown = QuoteForLog(path);
    // A FIFO or a device there is refused, never waited on.
    std::string failure;
    const int fd = Platform::openRegularFileForReading(path, failure);
    // This case is known by its failure text, and is tested before the general one to get its own
    // wording.
    if (failure == Platform::kNotARegularFile) return "the input script " + shown + " is not a regular file";
    if (fd < 0) return "cannot read the input script " + shown + ": " + failure;
    std::string text;
    if (!readBounded(fd, text))
        failure = "the input script " + shown + " is larger than " + std::to_string(kMaxScriptBytes >> 20) +
                  " MiB or cannot be read";
    ::close(fd);
    // Looked at only after the close, so the descriptor is released when reading failed as well.
    if (!failure.empty()) return failure;
    return parse(text, ShortForLog(std::filesystem::path(path).filename().string()));
}

std::string CInputScript::parse(const std::string& text, const std::string& name)
{
    // Both are reset together, so a second script replaces the first instead of being added to it.
    m_events.clear();
    m_next = 0;
    std::istringstream lines(text);
    int lineNumber = 0;
    for (std::string line; std::getline(lines, line);) {
        // Counted before blank and comment lines are skipped, so the number in a message is the
        // line's real place in the text.
        ++lineNumber;
        const std::vector<std::string> w = wordsOf(line);
        if (w.empty()) continue;
        const std::string where = name + ":" + std::to_string(lineNumber) + ": ";
        // Drops the events already read, so a bad line never leaves half a script to replay.
        const auto fail = [&](const std::string& why) {
            m_events.clear();
            return where + why;
        };

        int64_t time = 0;
        if (!readInteger(w[0], 0, INT64_MAX / 2, time))
            return fail("the time must be whole milliseconds, not " + QuoteForLog(w[0]));
        if (w.size() < 2) return fail("an event is missing after the time");
        // Close is only a starting value; each accepted branch below sets the kind itself.
        SEvent event{static_cast<uint64_t>(time), EKind::Close};
        const std::string& device = w[1];
        const std::string action = w.size() > 2 ? w[2] : "";
        // Arguments start at the fourth word: "5 pad down 0 0x1000" has five words, so args is 2
        // and arg(0) is "0". The arg lambda does not check its index, so a branch must pass
        // expectArgs before using it.
        const size_t args = w.size() > 3 ? w.size() - 3 : 0;
        const auto arg = [&](size_t i) -> const std::string& { return w[3 + i]; };
        const auto expectArgs = [&](size_t count) { return args == count; };

        // This event has no action word, so the word count is tested directly; "5 close now"
        // matches no branch and is refused.
        if (device == "close" && w.size() == 2) {
            event.kind = EKind::Close;
        } else if (device == "key" && (action == "down" || action == "up") && expectArgs(1)) {
            event.kind = action == "down" ? EKind::KeyDown : EKind::KeyUp;
            if (!readInteger(arg(0), 0, 219, event.a))
                return fail("a key code must be 0..219, not " + QuoteForLog(arg(0)));
        } else if (device == "mouse" && action == "move" && expectArgs(2)) {
            event.kind = EKind::MouseMove;
            if (!readInteger(arg(0), -kCoordinateLimit, kCoordinateLimit, event.b) ||
                !readInteger(arg(1), -kCoordinateLimit, kCoordinateLimit, event.c))
                return fail("a position must be two whole numbers");
        } else if (device == "mouse" && (action == "down" || action == "up") && expectArgs(1)) {
            event.kind = action == "down" ? EKind::MouseDown : EKind::MouseUp;
            if (arg(0) != "left" && arg(0) != "right")
                return fail("the button must be 'left' or 'right', not " + QuoteForLog(arg(0)));
            // The button is kept as its enum value, which deliver casts back.
            event.a = arg(0) == "left" ? CMouse::kLeft : CMouse::kRight;
        } else if (device == "mouse" && action == "wheel" && expectArgs(1)) {
            event.kind = EKind::MouseWheel;
            if (!readInteger(arg(0), -100, 100, event.a)) return fail("wheel steps must be -100..100");
        } else if (device == "pad" && (action == "down" || action == "up") && expectArgs(2)) {
            event.kind = action == "down" ? EKind::PadDown : EKind::PadUp;
            if (!readInteger(arg(0), 0, 3, event.a))
                return fail("a pad must be 0..3, not " + QuoteForLog(arg(0)));
            // The lower bound of 1 refuses an empty mask. "0x1000" is stored in b as 4096, while a
            // holds the pad.
            if (!readInteger(arg(1), 1, 0xFFFF, event.b)) return fail("a button mask must be 0x1..0xFFFF");
        } else if (device == "pad" && action == "trigger" && expectArgs(3)) {
            event.kind = EKind::PadTrigger;
            if (!readInteger(arg(0), 0, 3, event.a) || !readInteger(arg(1), 0, 1, event.b) ||
                !readFloat(arg(2), 0.0f, 1.0f, event.x))
                return fail("a trigger needs a pad 0..3, a trigger 0|1 and a value 0..1");
        } else if (device == "pad" && action == "thumb" && expectArgs(4)) {
            event.kind = EKind::PadThumb;
            if (!readInteger(arg(0), 0, 3, event.a) || !readInteger(arg(1), 0, 1, event.b) ||
                !readFloat(arg(2), -1.0f, 1.0f, event.x) || !readFloat(arg(3), -1.0f, 1.0f, event.y))
                return fail("a thumb needs a pad 0..3, a stick 0|1 and x, y in -1..1");
        } else if (device == "touch" && (action == "down" || action == "move") && expectArgs(3)) {
            event.kind = action == "down" ? EKind::TouchDown : EKind::TouchMove;
            if (!readInteger(arg(0), 0, INT32_MAX, event.a) ||
                !readInteger(arg(1), -kCoordinateLimit, kCoordinateLimit, event.b) ||
                !readInteger(arg(2), -kCoordinateLimit, kCoordinateLimit, event.c))
                return fail("a touch needs an id and a position");
        } else if (device == "touch" && action == "up" && expectArgs(1)) {
            event.kind = EKind::TouchUp;
            if (!readInteger(arg(0), 0, INT32_MAX, event.a)) return fail("a touch needs an id");
        } else {
            // A known device with a wrong action or argument count ends here too, so the whole
            // line is quoted rather than one word.
            return fail("not an event: " + QuoteForLog(line));
        }
        m_events.push_back(event);
    }
    // Lines may stand in any time order. The sort must be stable: a "mouse move" written before a
    // "mouse down" of the same millisecond has to reach the router first.
    std::stable_sort(m_events.begin(), m_events.end(),
                     [](const SEvent& l, const SEvent& r) { return l.timeMs < r.timeMs; });
    return "";
}

void CInputScript::replayDue(uint64_t elapsedMs, CEventRouter& router)
{
    // Whatever became due since the last call goes out in this one. With events at 0, 16 and 40
    // and elapsedMs 20, the first two are delivered and m_next stops at 2.
    while (m_next < m_events.size() && m_events[m_next].timeMs <= elapsedMs)
        deliver(m_events[m_next++], router);
}

void CInputScript::deliver(const SEvent& e, CEventRouter& router)
{
    // Used by the pad cases only; in the others, a holds a key code, button, step count or touch
    // id.
    const auto pad = static_cast<int>(e.a);
    switch (e.kind) {
        case EKind::KeyDown:
            router.key(static_cast<int>(e.a), true);
            break;
        case EKind::KeyUp:
            router.key(static_cast<int>(e.a), false);
            break;
        case EKind::MouseMove:
            router.mouseMove(static_cast<int>(e.b), static_cast<int>(e.c));
            break;
        case EKind::MouseDown:
            router.mouseButton(static_cast<CMouse::EButton>(e.a), true, 1);
            break;
        case EKind::MouseUp:
            router.mouseButton(static_cast<CMouse::EButton>(e.a), false, 1);
            break;
        case EKind::MouseWheel:
            router.mouseWheel(static_cast<int>(e.a));
            break;
        case EKind::PadDown:
        case EKind::PadUp:
            // A script has no event for plugging in a pad, so each pad event reports it as
            // connected before passing on its input.
            router.padConnected(pad, true);
            router.padButton(pad, static_cast<uint32_t>(e.b), e.kind == EKind::PadDown);
            break;
        case EKind::PadTrigger:
            router.padConnected(pad, true);
            router.padTrigger(pad, static_cast<int>(e.b), e.x);
            break;
        case EKind::PadThumb:
            router.padConnected(pad, true);
            router.padThumb(pad, static_cast<int>(e.b), e.x, e.y);
            break;
        case EKind::TouchDown:
            router.touchDown(e.a, static_cast<int>(e.b), static_cast<int>(e.c));
            break;
        case EKind::TouchMove:
            router.touchMove(e.a, static_cast<int>(e.b), static_cast<int>(e.c));
            break;
        case EKind::TouchUp:
            router.touchUp(e.a);
            break;
        case EKind::Close:
            router.closeRequested();
            break;
    }
}

}  // namespace Vurne
