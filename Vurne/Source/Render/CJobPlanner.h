#pragma once
// CJobPlanner: makes the pixels of a rasterizer's sealed queues as one job
// of the render threads (see CRasterizer). Each queue's parts are the job's
// steps, in order; a step waits for the steps before it whose pixels it
// reads or writes, and a part that meets an earlier one only in pixels both
// write joins that part's step, band by band. A step shared out in bands
// hands out its heaviest bands first.
//
// The queues handed to the worker threads before the flush (start) stay
// with the planner while the workers draw them: the plans point into them,
// so they keep their place in memory until the job is finished.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "Render/SSealedQueue.h"

namespace Vurne {

class CThreadPool;

class CJobPlanner {
public:
    // recycle takes the draws of each queue whose pixels are made.
    CJobPlanner(CThreadPool* pool, std::function<void(std::vector<SPendingDraw>&)> recycle);
    CJobPlanner(const CJobPlanner&) = delete;
    CJobPlanner& operator=(const CJobPlanner&) = delete;

    // Makes the pixels of the queues handed to the workers, then of the
    // sealed ones, in order; sealed is left empty.
    void run(std::deque<SSealedQueue>& sealed);
    // Hands the sealed queues to the worker threads, when they are worth
    // it (a part shared out in bands); while the workers draw, the queues
    // sealed since join their job. Sealed is left empty when they are handed.
    void start(std::deque<SSealedQueue>& sealed);
    // True while queues handed to the workers are not finished.
    bool hasStarted() const { return !m_started.empty(); }
    // True when a queue handed to the workers draws into these pixels.
    bool startedDrawsInto(const uint8_t* pixels) const;

    // Tests: see CRasterizer::setQueuesStartedEarly, partsJoined and stepsAppended.
    static void setStartedEarly(bool early);
    static int64_t partsJoined();
    static int64_t stepsAppended();

private:
    // A part of a sealed queue as the threads run it: its bands.
    struct SPartPlan {
        const SSealedQueue* queue = nullptr;
        size_t begin = 0, end = 0;
        int bandRows = 0, firstBand = 0, bandCount = 0;
        bool threaded = false;  // a task per band; else one task runs them all, top down
        // The pixels of the textures the part writes (its target, its
        // copies') and of those it reads.
        std::vector<const uint8_t*> written, read;
    };
    // A step of the threads' job: one part, or parts shared out in the same
    // bands that run band by band (see planSteps). Its bands are handed out
    // heaviest first when it is shared out (see orderBands).
    struct SStepPlan {
        std::vector<size_t> parts;  // in queue order
        std::vector<int> after;     // the steps it waits for
        int bandRows = 0, firstBand = 0, bandCount = 0;
        bool threaded = false;
        std::vector<int> bandOrder;
    };

    // Plans the parts and steps of queues from first on after those of the
    // job so far: the steps' task counts and the steps each waits for; false,
    // and nothing planned, when the plans' storage is too small and may not
    // grow.
    bool planJob(const std::deque<SSealedQueue>& queues, size_t first, bool mayGrow, std::vector<int>& tasks,
                 std::vector<std::vector<int>>& after);
    // Forgets the plans of the job run or started.
    void endJob();
    // Adds the sealed queues to the job the workers were handed, if any;
    // false when they do not fit in it.
    bool append(std::deque<SSealedQueue>& sealed);
    // Waits for the queues the workers were handed, if any.
    void finishStarted();
    void planPart(const SSealedQueue& queue, size_t begin, size_t end, SPartPlan& plan);
    // Groups the planned parts from firstPart on into steps from firstStep
    // on; returns the count of steps.
    size_t planSteps(size_t firstPart, size_t parts, size_t firstStep);
    // Draws the rows of band (a band number of the part's rows) that the
    // part holds.
    static void runBand(const SPartPlan& plan, int band);
    void runStepTask(const SStepPlan& step, int index) const;
    // True when a part run before later must be done before it: one writes
    // pixels the other reads or writes.
    static bool mustPrecede(const SPartPlan& earlier, const SPartPlan& later);
    // True when the two parts meet only in pixels both write: later reads
    // nothing earlier writes and writes nothing earlier reads.
    static bool onlyWriteTheSame(const SPartPlan& earlier, const SPartPlan& later);
    // Sets the step's band order: its bands, heaviest first.
    void orderBands(SStepPlan& step);

    CThreadPool* m_pool;
    std::function<void(std::vector<SPendingDraw>&)> m_recycle;
    std::deque<SSealedQueue> m_started;  // handed to the workers (start)
    // The plans of the job run or started: its parts and steps so far. The
    // storage grows only while no worker reads it.
    static constexpr size_t kJobRoom = 64;
    std::vector<SPartPlan> m_plans;
    std::vector<SStepPlan> m_steps;
    size_t m_jobParts = 0, m_jobSteps = 0;
    std::vector<double> m_bandWork;
};

}  // namespace Vurne
