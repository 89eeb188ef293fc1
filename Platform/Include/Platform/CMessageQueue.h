#pragma once
// CMessageQueue: the process's one window-message queue. Messages posted from
// any thread (PostMessage) and the window's own events wait here in order
// until the core takes them out. The quit request is a flag, not an entry:
// the pump reports it only once the queue is empty, as Windows does.
#include <cstdint>
#include <deque>
#include <mutex>

#include "Platform/Messages.h"

namespace Platform {

struct SMessage {
    WindowHandle window = nullptr;
    uint32_t message = WM_NULL;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

class CMessageQueue {
public:
    static CMessageQueue& instance();

    // false when the queue already holds kMessageQueueCapacity messages.
    bool post(const SMessage& message);
    // Takes out the oldest message; false when the queue is empty.
    bool take(SMessage& message);

    void postQuit(int exitCode);
    bool isQuitPosted() const;
    int exitCode() const;

    int size() const;
    // Empties the queue and forgets the quit request (a new core starts).
    void reset();

private:
    mutable std::mutex m_mutex;
    std::deque<SMessage> m_messages;
    bool m_quitPosted = false;
    int m_exitCode = 0;
};

}  // namespace Platform
