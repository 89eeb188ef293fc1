#include "Render/CThreadPool.h"

#include <algorithm>

#include "Core/CCoreSettings.h"

namespace Vurne {

CThreadPool::CThreadPool(int threads)
{
    if (threads <= 0) threads = CCoreSettings::processRenderThreads();
    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, CCoreSettings::kMaxRenderThreads);
    for (int i = 1; i < threads; ++i) m_workers.emplace_back([this] { workerLoop(); });
}

CThreadPool::~CThreadPool()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers) worker.join();
}

void CThreadPool::drain(const std::function<void(int)>& task, int count)
{
    for (;;) {
        const int index = m_next.fetch_add(1);
        if (index >= count) return;
        task(index);
        if (m_completed.fetch_add(1) + 1 == count) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done.notify_all();
        }
    }
}

// The caller works too and waits only for the tasks, not for every worker
// to wake: on a busy machine a worker that wakes late finds the job gone.
void CThreadPool::run(int count, const std::function<void(int)>& task)
{
    if (count <= 0) return;
    if (m_workers.empty() || count == 1) {
        for (int i = 0; i < count; ++i) task(i);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_task = &task;
        m_count = count;
        m_next.store(0);
        m_completed.store(0);
        ++m_generation;
    }
    m_wake.notify_all();
    drain(task, count);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [&] { return m_completed.load() == count; });
    m_task = nullptr;
    m_done.wait(lock, [&] { return m_active == 0; });
}

void CThreadPool::workerLoop()
{
    unsigned seen = 0;
    for (;;) {
        const std::function<void(int)>* task = nullptr;
        int count = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop) return;
            seen = m_generation;
            if (m_task == nullptr) continue;
            task = m_task;
            count = m_count;
            ++m_active;
        }
        drain(*task, count);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (--m_active == 0) m_done.notify_all();
        }
    }
}

}  // namespace Vurne
