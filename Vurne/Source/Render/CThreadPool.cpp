#include "Render/CThreadPool.h"

#include <algorithm>
#include <chrono>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

#include "Platform/CStopSignalBlock.h"
#include "Util/CCoreSettings.h"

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
    // The workers hold the ending signals back: the thread that makes and
    // renames new files takes them.
    const Platform::CStopSignalBlock heldFromWorkers;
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

// Tasks are taken in number order, so a thread's step only moves forward.
// A task is taken only once every task of the steps its own comes after is
// done: a thread that waits for them holds no task, so when it sleeps and
// wakes late (a wake-up on a busy machine can take milliseconds), the others
// take the task instead of waiting for it. The tasks waited for were all
// taken before, by threads that are running them, so the wait ends.
void CThreadPool::drain(SJob& job)
{
    size_t step = 0;
    for (;;) {
        int index = job.next.load();
        if (index >= job.count.load()) return;
        while (index >= job.stepEnd[step]) ++step;
        if (!stepsReady(job, step)) {
            awaitSteps(job, step);
            continue;
        }
        if (!job.next.compare_exchange_weak(index, index + 1)) continue;
        const int first = step > 0 ? job.stepEnd[step - 1] : 0;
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

bool CThreadPool::stepsReady(const SJob& job, size_t step)
{
    for (int before : job.after[step]) {
        if (!stepFinished(job, static_cast<size_t>(before))) return false;
    }
    return true;
}

void CThreadPool::awaitSteps(SJob& job, size_t step)
{
    await(job, [&] { return stepsReady(job, step); });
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
        if (job.next.load(std::memory_order_relaxed) >= job.count.load(std::memory_order_relaxed)) return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_sleeping == 0) return;
            // Counted out here, so that the next wake-up goes to another worker.
            --m_sleeping;
        }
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
                                                        std::function<void(int, int)> task, size_t capacity)
{
    auto job = std::make_shared<SJob>();
    job->task = std::move(task);
    capacity = std::max(capacity, counts.size());
    job->stepEnd.resize(capacity);
    job->after.resize(capacity);
    job->stepDone = std::make_unique<std::atomic<int>[]>(capacity);
    if (after.empty()) {
        std::vector<std::vector<int>> chain(counts.size());
        for (size_t step = 0; step < counts.size(); ++step) {
            for (size_t before = 0; before < step; ++before) chain[step].push_back(static_cast<int>(before));
        }
        addSteps(*job, counts, chain);
    } else {
        addSteps(*job, counts, after);
    }
    if (job->count.load() == 0) return nullptr;
    return job;
}

bool CThreadPool::addSteps(SJob& job, const std::vector<int>& counts,
                           const std::vector<std::vector<int>>& after)
{
    const size_t steps = static_cast<size_t>(job.steps.load());
    if (steps + counts.size() > job.stepEnd.size()) return false;
    int count = job.count.load();
    for (size_t i = 0; i < counts.size(); ++i) {
        count += std::max(counts[i], 0);
        job.stepEnd[steps + i] = count;
        job.after[steps + i] = after[i];
    }
    job.steps.store(static_cast<int>(steps + counts.size()));
    job.count.store(count);
    return true;
}

void CThreadPool::runHere(SJob& job)
{
    int first = 0;
    for (size_t step = 0; step < static_cast<size_t>(job.steps.load()); ++step) {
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
    for (size_t step = 0; step < static_cast<size_t>(job.steps.load()); ++step) {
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
    std::shared_ptr<SJob> job = makeJob(counts, after, task, 0);
    if (!job) return;
    if (m_workers.empty() || job->count.load() == 1) {
        runHere(*job);
        return;
    }
    post(job);
    complete(job);
}

void CThreadPool::start(const std::vector<int>& counts, const std::vector<std::vector<int>>& after,
                        std::function<void(int, int)> task, size_t capacity)
{
    finish();
    std::shared_ptr<SJob> job = makeJob(counts, after, std::move(task), capacity);
    if (!job) return;
    if (m_workers.empty()) {
        runHere(*job);
        return;
    }
    m_started = job;
    post(job);
}

// The new tasks are visible once the count is raised; workers that found
// the job spent and went back to their loop see the generation change and
// take it up again, and sleeping ones are woken.
bool CThreadPool::extend(const std::vector<int>& counts, const std::vector<std::vector<int>>& after)
{
    if (!m_started || !addSteps(*m_started, counts, after)) return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_generation;
    }
    wakeWorkers(*m_started, kCallerWakes);
    return true;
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

// A worker woken while the main thread queues draws takes a free core, or
// waits for one, instead of taking the core of the thread running there:
// that is often the main thread, and the frame waits for it more than for
// any worker.
void CThreadPool::waitForFreeCoresWhenWoken()
{
#if defined(__linux__)
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
#endif
}

void CThreadPool::workerLoop()
{
    waitForFreeCoresWhenWoken();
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
