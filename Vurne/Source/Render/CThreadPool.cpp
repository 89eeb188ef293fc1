#include "Render/CThreadPool.h"

#include <algorithm>

namespace Vurne {

CThreadPool::CThreadPool(int threads)
{
    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, 64);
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

void CThreadPool::drain()
{
    for (;;) {
        const int index = m_next.fetch_add(1);
        if (index >= m_count) return;
        (*m_task)(index);
    }
}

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
        m_busy = static_cast<int>(m_workers.size());
        ++m_generation;
    }
    m_wake.notify_all();
    drain();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_busy == 0; });
    m_task = nullptr;
}

void CThreadPool::workerLoop()
{
    unsigned seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop) return;
            seen = m_generation;
        }
        drain();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (--m_busy == 0) m_done.notify_one();
        }
    }
}

}  // namespace Vurne
