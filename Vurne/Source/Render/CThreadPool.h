#pragma once
// CThreadPool: a few worker threads that run the tasks of one job, taken in
// order from a shared counter; the calling thread works too. Which thread
// runs a task never matters: tasks write disjoint rows.
#include <atomic>
#include <condition_variable>
#include <functional>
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
    void workerLoop();
    void drain(const std::function<void(int)>& task, int count);

    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void(int)>* m_task = nullptr;
    int m_count = 0;
    std::atomic<int> m_next{0};
    std::atomic<int> m_completed{0};
    int m_active = 0;  // workers inside the current job
    unsigned m_generation = 0;
    bool m_stop = false;
};

}  // namespace Vurne
