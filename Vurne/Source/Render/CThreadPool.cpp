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

void CThreadPool::drain(SJob& job)
{
    for (;;) {
        const int index = job.next.fetch_add(1);
        if (index >= job.count) return;
        (*job.task)(index);
        if (job.completed.fetch_add(1) + 1 == job.count) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done.notify_all();
        }
    }
}

// The caller works too and waits only for the tasks, not for every worker
// to wake: on a busy machine a worker that wakes late finds the job spent.
void CThreadPool::run(int count, const std::function<void(int)>& task)
{
    if (count <= 0) return;
    if (m_workers.empty() || count == 1) {
        for (int i = 0; i < count; ++i) task(i);
        return;
    }
    auto job = std::make_shared<SJob>();
    job->task = &task;
    job->count = count;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_job = job;
        ++m_generation;
    }
    m_wake.notify_all();
    drain(*job);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [&] { return job->completed.load() == count; });
    m_job.reset();
}

void CThreadPool::workerLoop()
{
    unsigned seen = 0;
    for (;;) {
        std::shared_ptr<SJob> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop) return;
            seen = m_generation;
            job = m_job;
        }
        if (job) drain(*job);
    }
}

}  // namespace Vurne
