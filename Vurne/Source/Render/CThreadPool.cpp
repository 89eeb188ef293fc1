#include "Render/CThreadPool.h"

#include <algorithm>
#include <chrono>

#include "Core/CCoreSettings.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace Vurne {

namespace {

// Workers each caller wakes, and each woken worker wakes in turn.
constexpr int kCallerWakes = 1;
constexpr int kWorkerWakes = 2;
// How long a thread spins for the tasks it waits for before it sleeps.
constexpr auto kSpin = std::chrono::microseconds(100);

std::atomic<int64_t> g_wakeUps{0};

inline void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

CThreadPool::CThreadPool(int threads)
{
    if (threads <= 0) threads = CCoreSettings::processRenderThreads();
    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, CCoreSettings::kMaxRenderThreads);
    for (int i = 1; i < threads; ++i) m_workers.emplace_back([this] { workerLoop(); });
}

CThreadPool::~CThreadPool()
{
    finish();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers) worker.join();
}

int64_t CThreadPool::wakeUps()
{
    return g_wakeUps.load(std::memory_order_relaxed);
}

// Tasks are taken in number order, so a thread's step only moves forward.
// A task waits until every task of the steps its own comes after is done:
// those were all taken before it, by threads that are running them or
// waiting for steps before theirs, so the wait ends.
void CThreadPool::drain(SJob& job)
{
    size_t step = 0;
    for (;;) {
        const int index = job.next.fetch_add(1);
        if (index >= job.count) return;
        while (index >= job.stepEnd[step]) ++step;
        const int first = step > 0 ? job.stepEnd[step - 1] : 0;
        awaitSteps(job, step);
        job.task(static_cast<int>(step), index - first);
        // The last task of a step wakes those waiting for it, if any sleep.
        // Every wait is for whole steps, told by these same counts.
        const bool stepDone = job.stepDone[step].fetch_add(1) + 1 == job.stepEnd[step] - first;
        if (stepDone && job.sleepers.load() > 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done.notify_all();
        }
    }
}

bool CThreadPool::stepFinished(const SJob& job, size_t step)
{
    const int tasks = job.stepEnd[step] - (step > 0 ? job.stepEnd[step - 1] : 0);
    return job.stepDone[step].load() == tasks;
}

void CThreadPool::awaitSteps(SJob& job, size_t step)
{
    for (int before : job.after[step])
        await(job, [&] { return stepFinished(job, static_cast<size_t>(before)); });
}

// Spins first: the tasks waited for are in hand and end within a band's
// time, unless their thread lost its core; then it sleeps. The count of
// sleepers is raised before the last look at the tasks done, and the last
// task of a step raises the count done before it looks at the sleepers, so
// one of them sees the other.
template <typename Done>
void CThreadPool::await(SJob& job, Done done)
{
    if (done()) return;
    const auto spinUntil = std::chrono::steady_clock::now() + kSpin;
    for (int spins = 0; !done(); ++spins) {
        SpinPause();
        if (spins % 64 == 63 && std::chrono::steady_clock::now() > spinUntil) break;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    ++job.sleepers;
    m_done.wait(lock, done);
    --job.sleepers;
}

void CThreadPool::wakeWorkers(const SJob& job, int count)
{
    for (int i = 0; i < count; ++i) {
        if (job.next.load(std::memory_order_relaxed) >= job.count) return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_sleeping == 0) return;
            // Counted out here, so that the next wake-up goes to another worker.
            --m_sleeping;
        }
        g_wakeUps.fetch_add(1, std::memory_order_relaxed);
        m_wake.notify_one();
    }
}

void CThreadPool::run(int count, const std::function<void(int)>& task)
{
    if (count <= 0) return;
    runSteps({count}, {}, [&](int, int index) { task(index); });
}

std::shared_ptr<CThreadPool::SJob> CThreadPool::makeJob(const std::vector<int>& counts,
                                                        const std::vector<std::vector<int>>& after,
                                                        std::function<void(int, int)> task)
{
    auto job = std::make_shared<SJob>();
    job->task = std::move(task);
    if (after.empty()) {
        for (size_t step = 0; step < counts.size(); ++step) {
            job->after.emplace_back(step);
            for (size_t before = 0; before < step; ++before)
                job->after.back()[before] = static_cast<int>(before);
        }
    } else {
        job->after = after;
    }
    for (int count : counts) {
        job->count += std::max(count, 0);
        job->stepEnd.push_back(job->count);
    }
    if (job->count == 0) return nullptr;
    job->stepDone = std::make_unique<std::atomic<int>[]>(counts.size());
    return job;
}

void CThreadPool::runHere(SJob& job)
{
    int first = 0;
    for (size_t step = 0; step < job.stepEnd.size(); ++step) {
        for (int i = 0; i < job.stepEnd[step] - first; ++i) job.task(static_cast<int>(step), i);
        first = job.stepEnd[step];
    }
}

void CThreadPool::post(const std::shared_ptr<SJob>& job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_job = job;
        ++m_generation;
    }
    wakeWorkers(*job, kCallerWakes);
}

bool CThreadPool::allDone(const SJob& job)
{
    for (size_t step = 0; step < job.stepEnd.size(); ++step) {
        if (!stepFinished(job, step)) return false;
    }
    return true;
}

// The caller works too and waits only for the tasks, not for every worker
// to wake: on a busy machine a worker that wakes late finds the job spent.
void CThreadPool::complete(const std::shared_ptr<SJob>& job)
{
    drain(*job);
    await(*job, [&] { return allDone(*job); });
    std::lock_guard<std::mutex> lock(m_mutex);
    m_job.reset();
}

void CThreadPool::runSteps(const std::vector<int>& counts, const std::vector<std::vector<int>>& after,
                           const std::function<void(int, int)>& task)
{
    finish();
    std::shared_ptr<SJob> job = makeJob(counts, after, task);
    if (!job) return;
    if (m_workers.empty() || job->count == 1) {
        runHere(*job);
        return;
    }
    post(job);
    complete(job);
}

void CThreadPool::start(const std::vector<int>& counts, const std::vector<std::vector<int>>& after,
                        std::function<void(int, int)> task)
{
    finish();
    std::shared_ptr<SJob> job = makeJob(counts, after, std::move(task));
    if (!job) return;
    if (m_workers.empty()) {
        runHere(*job);
        return;
    }
    m_started = job;
    post(job);
}

void CThreadPool::finish()
{
    if (!m_started) return;
    std::shared_ptr<SJob> job = std::move(m_started);
    m_started.reset();
    complete(job);
}

bool CThreadPool::startedDone() const
{
    return m_started == nullptr || allDone(*m_started);
}

void CThreadPool::workerLoop()
{
    unsigned seen = 0;
    for (;;) {
        std::shared_ptr<SJob> job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_stop && m_generation == seen) {
                ++m_sleeping;
                m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
            }
            if (m_stop) return;
            seen = m_generation;
            job = m_job;
        }
        if (!job) continue;
        wakeWorkers(*job, kWorkerWakes);
        drain(*job);
    }
}

}  // namespace Vurne
