#pragma once
// CThreadPool: a few worker threads that run the tasks of one job, taken in
// order from a shared counter; the calling thread works too. Which thread
// runs a task never matters: tasks write disjoint rows.
//
// A job may be made of steps: no task of a step starts before every task of
// the steps it comes after is done, by default the steps before it;
// steps that need not wait for each other share the threads. The threads
// stay at work from one step to the next, so the steps of a frame's drawing
// cost the wake-ups of one job. A job started for the workers alone takes
// further steps while they run it. A task is taken only when it may start,
// so a thread that waits holds none.
//
// Waking a sleeping thread is a system call that costs the waker far more
// than a band of pixels on a virtual machine, so the caller wakes one
// worker and each worker woken wakes two more while tasks are left: the
// caller goes to work at once and the wake-ups run side by side. A thread
// waiting for the tasks of a step, or the caller for the last ones, spins a
// short while before it sleeps, as they are in hand and end within a band's
// time. A woken worker never takes the core of a running thread (on a busy
// machine, often the main thread queueing the next draws): it waits for a
// free one.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Vurne {

class CThreadPool {
public:
    // threads in all, the caller included; 0: VURNE_RENDER_THREADS, else one per core
    explicit CThreadPool(int threads);
    ~CThreadPool();
    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;

    int threadCount() const { return static_cast<int>(m_workers.size()) + 1; }
    // Runs task(0) .. task(count - 1) and returns when all are done.
    void run(int count, const std::function<void(int)>& task);
    // Runs task(step, 0) .. task(step, counts[step] - 1) for every step, a
    // step's tasks after all of those of the steps after[step] names (each
    // before it; none when it is empty), or when after is empty, of every
    // step before it. Returns when all are done.
    void runSteps(const std::vector<int>& counts, const std::vector<std::vector<int>>& after,
                  const std::function<void(int, int)>& task);
    // runSteps for the workers alone: returns at once, while they run the
    // tasks; finish() waits for them, the caller helping with the tasks not
    // yet taken. Without workers the tasks run before it returns. A job
    // asked for meanwhile finishes this one first. The job has room for
    // capacity steps in all (at least its first).
    void start(const std::vector<int>& counts, const std::vector<std::vector<int>>& after,
               std::function<void(int, int)> task, size_t capacity = 0);
    // Adds steps to the started job, numbered after its steps so far (after
    // names steps by those numbers): the workers go on to them without a job
    // of their own. False, and nothing added, when there is no started job
    // or no room left in it.
    bool extend(const std::vector<int>& counts, const std::vector<std::vector<int>>& after);
    void finish();
    // A started job is not finished yet.
    bool started() const { return m_started != nullptr; }
    // Every task of the started job is done (finish() then only tidies up).
    bool startedDone() const;

private:
    // One run's tasks, numbered across the steps. A worker that wakes after
    // every task was taken still holds the job, finds its counter spent and
    // never touches the task, so the caller waits only for the tasks, never
    // for late workers.
    struct SJob {
        std::function<void(int, int)> task;
        // Per step, for every step the job has room for; a step's entries
        // are written before the count that makes its tasks visible.
        std::vector<int> stepEnd;  // one past its last task's number
        std::vector<std::vector<int>> after;
        std::unique_ptr<std::atomic<int>[]> stepDone;  // tasks done
        std::atomic<int> steps{0};
        std::atomic<int> count{0};  // tasks of every step
        std::atomic<int> next{0};
        std::atomic<int> sleepers{0};  // threads waiting on m_done
    };

    // Makes the job of runSteps; null when it has no task.
    static std::shared_ptr<SJob> makeJob(const std::vector<int>& counts,
                                         const std::vector<std::vector<int>>& after,
                                         std::function<void(int, int)> task, size_t capacity);
    // Appends steps to job; false when they do not fit.
    static bool addSteps(SJob& job, const std::vector<int>& counts,
                         const std::vector<std::vector<int>>& after);
    // Runs the job's tasks on the calling thread alone.
    static void runHere(SJob& job);
    // Hands the job to the workers.
    void post(const std::shared_ptr<SJob>& job);
    // Helps with the job's tasks and returns when all are done.
    void complete(const std::shared_ptr<SJob>& job);
    static bool allDone(const SJob& job);
    void workerLoop();
    // Makes the calling worker one that, when woken, waits for a free core
    // instead of taking the core of a running thread.
    static void waitForFreeCoresWhenWoken();
    void drain(SJob& job);
    // Wakes up to count sleeping workers while job has tasks not taken.
    void wakeWorkers(const SJob& job, int count);
    static bool stepFinished(const SJob& job, size_t step);
    // Every task of the steps step comes after is done.
    static bool stepsReady(const SJob& job, size_t step);
    // Returns once every task of the steps step comes after is done.
    void awaitSteps(SJob& job, size_t step);
    // Returns once done() holds, which the end of a step may make true.
    template <typename Done>
    void await(SJob& job, Done done);

    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::shared_ptr<SJob> m_job;      // the current run's, or null
    std::shared_ptr<SJob> m_started;  // the job start() began, until finish()
    unsigned m_generation = 0;
    int m_sleeping = 0;  // workers waiting on m_wake, not yet sent a wake-up
    bool m_stop = false;
};

}  // namespace Vurne
