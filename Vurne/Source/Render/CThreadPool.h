#pragma once
// CThreadPool: a few worker threads that run the tasks of one job, taken in
// order from a shared counter; the calling thread works too. Which thread
// runs a task never matters: tasks write disjoint rows.
#include <atomic>
#include <condition_variable>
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

private:
    // One run's tasks. A worker that wakes after every task was taken still
    // holds the job, finds its counter spent and never touches the task, so
    // the caller waits only for the tasks, never for late workers.
    struct SJob {
        const std::function<void(int)>* task;
        int count;
        std::atomic<int> next{0};
        std::atomic<int> completed{0};
    };

    void workerLoop();
    void drain(SJob& job);

    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::shared_ptr<SJob> m_job;  // the current run's, or null
    unsigned m_generation = 0;
    bool m_stop = false;
};

}  // namespace Vurne
