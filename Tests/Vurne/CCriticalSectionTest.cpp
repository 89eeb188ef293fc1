// The application lock is recursive: the holder may enter again, and other
// threads wait until every Enter has its Leave.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Vurne/CAutoLock.h"
#include "Vurne/CCriticalSection.h"

using Vurne::CAutoLock;
using Vurne::CCriticalSection;

TEST(CCriticalSection, HolderReentersAndOthersWaitForTheLastLeave)
{
    CCriticalSection section;
    std::atomic<bool> otherEntered{false};
    std::thread other;
    {
        CAutoLock outer(section);
        {
            CAutoLock inner(section);  // same thread: no deadlock
            other = std::thread([&] {
                CAutoLock lock(section);
                otherEntered = true;
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_FALSE(otherEntered);  // still held once
    }
    other.join();
    EXPECT_TRUE(otherEntered);
}
