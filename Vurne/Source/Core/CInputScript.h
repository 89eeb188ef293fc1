#pragma once
// CInputScript: timed input events replayed into the core (VURNE_INPUT), so
// tests and tools can drive a headless run. A text file, one event per line:
//
//   # comment (also after an event); blank lines are skipped
//   <ms> key down <code>          scan code 0..219, decimal or 0x hex (F2 = 0x3C)
//   <ms> key up <code>
//   <ms> mouse move <x> <y>       back-buffer pixels
//   <ms> mouse down left|right
//   <ms> mouse up left|right
//   <ms> mouse wheel <steps>      positive: away from the user
//   <ms> pad down <pad> <mask>    pad 0..3, mask as IGamepad.h (0x1000 = A)
//   <ms> pad up <pad> <mask>
//   <ms> pad trigger <pad> <0|1> <value 0..1>
//   <ms> pad thumb <pad> <0|1> <x> <y>
//   <ms> touch down <id> <x> <y>
//   <ms> touch move <id> <x> <y>
//   <ms> touch up <id>
//   <ms> close                    the window's close button
//
// <ms> is the time since the core was initialized. An event is delivered on
// the first pump turn at or after its time; events of equal time keep their
// order. Pads named by events count as connected. A line that does not
// follow this form makes the whole file fail to load, with its line number.
// Only a regular file of at most 4 MiB is read: a folder, a device or a FIFO
// is refused without being opened.
#include <cstdint>
#include <string>
#include <vector>

namespace Vurne {

class CEventRouter;

class CInputScript {
public:
    // Empty on success, else the reason, one short line ("input.txt:3: not
    // an event: 'foo'"); words of the file are quoted cut short.
    std::string load(const std::string& path);
    std::string parse(const std::string& text, const std::string& name);

    // Delivers every event due at elapsedMs that was not delivered yet.
    void replayDue(uint64_t elapsedMs, CEventRouter& router);
    bool isFinished() const { return m_next == m_events.size(); }

private:
    enum class EKind {
        KeyDown,
        KeyUp,
        MouseMove,
        MouseDown,
        MouseUp,
        MouseWheel,
        PadDown,
        PadUp,
        PadTrigger,
        PadThumb,
        TouchDown,
        TouchMove,
        TouchUp,
        Close
    };
    struct SEvent {
        uint64_t timeMs;
        EKind kind;
        int64_t a = 0, b = 0, c = 0;  // code / pad / id / button; then x, y or mask
        float x = 0.0f, y = 0.0f;
    };
    static void deliver(const SEvent& event, CEventRouter& router);

    std::vector<SEvent> m_events;
    size_t m_next = 0;
};

}  // namespace Vurne
