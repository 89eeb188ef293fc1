#include "Render/CJobPlanner.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Render/BuiltinFont.h"
#include "Render/CThreadPool.h"
#include "Render/RasterBands.h"
#include "Render/TriangleSpans.h"

namespace Vurne {

namespace {

// Rows [y0, y1) of the target set to one RGBA word.
void FillRows(const SDrawSettings& st, uint32_t word, int y0, int y1)
{
    const size_t rowBytes = static_cast<size_t>(st.targetWidth) * 4;
    uint8_t* first = st.target + static_cast<size_t>(y0) * rowBytes;
    const size_t bytes = rowBytes * static_cast<size_t>(y1 - y0);
    uint8_t pattern[4];
    std::memcpy(pattern, &word, 4);
    if (pattern[0] == pattern[1] && pattern[1] == pattern[2] && pattern[2] == pattern[3]) {
        std::memset(first, pattern[0], bytes);
        return;
    }
    for (size_t i = 0; i < bytes; i += 4) std::memcpy(first + i, pattern, 4);
}

// Rows [y0, y1) of a queued copy: the target's first columns copied into
// the same rows of the destination.
void CopyRowsTo(const SDrawSettings& st, uint8_t* to, int toWidth, int columns, int y0, int y1)
{
    for (int y = y0; y < y1; ++y) {
        std::memcpy(to + static_cast<size_t>(y) * toWidth * 4,
                    st.target + static_cast<size_t>(y) * st.targetWidth * 4,
                    static_cast<size_t>(columns) * 4);
    }
}

bool g_startEarly = true;
int64_t g_partsJoined = 0;
int64_t g_stepsAppended = 0;

}  // namespace

CJobPlanner::CJobPlanner(CThreadPool* pool, std::function<void(std::vector<SPendingDraw>&)> recycle)
    : m_pool(pool), m_recycle(std::move(recycle))
{
}

void CJobPlanner::setStartedEarly(bool early)
{
    g_startEarly = early;
}

int64_t CJobPlanner::partsJoined()
{
    return g_partsJoined;
}

int64_t CJobPlanner::stepsAppended()
{
    return g_stepsAppended;
}

bool CJobPlanner::startedDrawsInto(const uint8_t* pixels) const
{
    return std::any_of(m_started.begin(), m_started.end(), [&](const SSealedQueue& sealed) {
        return sealed.draws.front().settings->target == pixels;
    });
}

// The bands' work, estimated as the pixels each draw may write in them
// times the draw's stages (a fill or a fast path counts one), summed over
// the step's parts, decides the order: the heaviest bands are handed out
// first, so that no thread is left with a heavy band at the end while the
// others wait. Bands never overlap, so their order changes no pixel.
void CJobPlanner::orderBands(SStepPlan& step)
{
    m_bandWork.assign(static_cast<size_t>(step.bandCount), 0.0);
    const int bandRows = step.bandRows;
    for (size_t part : step.parts) {
        const SPartPlan& plan = m_plans[part];
        const std::vector<SPendingDraw>& draws = plan.queue->draws;
        for (size_t i = plan.begin; i < plan.end; ++i) {
            const SPendingDraw& draw = draws[i];
            if (plan.queue->covered[i]) continue;
            const double columns =
                draw.pipeline ? draw.columnEnd - draw.columnBegin : draw.settings->targetWidth;
            double cost = 1.0;
            if (draw.pipeline && draw.pipeline->fastPath() == EFastPath::None)
                cost += static_cast<double>(draw.pipeline->stageCount());
            const int first = draw.rowBegin / bandRows - step.firstBand,
                      last = (draw.rowEnd - 1) / bandRows - step.firstBand;
            for (int band = first; band <= last; ++band) {
                const int y0 = (step.firstBand + band) * bandRows;
                const int rows = std::min(y0 + bandRows, draw.rowEnd) - std::max(y0, draw.rowBegin);
                m_bandWork[static_cast<size_t>(band)] += static_cast<double>(rows) * columns * cost;
            }
        }
    }
    std::vector<int>& order = step.bandOrder;
    order.resize(static_cast<size_t>(step.bandCount));
    for (int band = 0; band < step.bandCount; ++band) order[static_cast<size_t>(band)] = band;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return m_bandWork[static_cast<size_t>(a)] > m_bandWork[static_cast<size_t>(b)];
    });
}

void CJobPlanner::planPart(const SSealedQueue& queue, size_t begin, size_t end, SPartPlan& plan)
{
    const std::vector<SPendingDraw>& draws = queue.draws;
    int rowBegin = draws[begin].rowBegin, rowEnd = draws[begin].rowEnd;
    for (size_t i = begin; i < end; ++i) {
        rowBegin = std::min(rowBegin, draws[i].rowBegin);
        rowEnd = std::max(rowEnd, draws[i].rowEnd);
    }
    constexpr double kThreadedArea = 16384.0;
    const bool threaded = m_pool != nullptr && m_pool->threadCount() > 1 && queue.area >= kThreadedArea;
    // Every row is drawn alone (the spans of a row never depend on the rows
    // around it), so how the rows are grouped into bands changes no pixel,
    // except after a queued copy: the draws that read it were found to read
    // rows of their own band of kBandRows (see ReadsOwnBandRows in
    // CRasterizer.cpp), so a part holding a copy keeps those bands.
    const bool holdsCopy = std::any_of(draws.begin() + static_cast<std::ptrdiff_t>(begin),
                                       draws.begin() + static_cast<std::ptrdiff_t>(end),
                                       [](const SPendingDraw& draw) { return draw.copyTo != nullptr; });
    plan.queue = &queue;
    plan.begin = begin;
    plan.end = end;
    plan.bandRows =
        threaded && !holdsCopy ? BandRowsFor(rowEnd - rowBegin, m_pool->threadCount()) : kBandRows;
    plan.firstBand = rowBegin / plan.bandRows;
    plan.bandCount = (rowEnd - 1) / plan.bandRows - plan.firstBand + 1;
    plan.threaded = threaded && plan.bandCount > 1;
    plan.written.assign(1, draws[begin].settings->target);
    plan.read.clear();
    for (size_t i = begin; i < end; ++i) {
        const SDrawSettings& st = *draws[i].settings;
        if (draws[i].copyTo) plan.written.push_back(draws[i].copyTo);
        if (!draws[i].pipeline) continue;
        for (const STextureView* view :
             {&st.texture, &st.rule, &st.dither, &st.displacement, &st.shadeMask, &st.pageBack}) {
            if (view->pixels != nullptr) plan.read.push_back(view->pixels);
        }
    }
}

namespace {

bool Meet(const std::vector<const uint8_t*>& a, const std::vector<const uint8_t*>& b)
{
    return std::find_first_of(a.begin(), a.end(), b.begin(), b.end()) != a.end();
}

}  // namespace

bool CJobPlanner::mustPrecede(const SPartPlan& earlier, const SPartPlan& later)
{
    return Meet(later.written, earlier.written) || Meet(later.written, earlier.read) ||
           Meet(later.read, earlier.written);
}

bool CJobPlanner::onlyWriteTheSame(const SPartPlan& earlier, const SPartPlan& later)
{
    return !Meet(later.written, earlier.read) && !Meet(later.read, earlier.written);
}

void CJobPlanner::runBand(const SPartPlan& plan, int band)
{
    if (band < plan.firstBand || band >= plan.firstBand + plan.bandCount) return;
    const std::vector<SPendingDraw>& draws = plan.queue->draws;
    const std::vector<char>& covered = plan.queue->covered;
    const int y0 = band * plan.bandRows, y1 = y0 + plan.bandRows;
    for (size_t i = plan.begin; i < plan.end; ++i) {
        const SPendingDraw& draw = draws[i];
        const int from = std::max(y0, draw.rowBegin), to = std::min(y1, draw.rowEnd);
        if (from >= to || covered[i]) continue;
        if (draw.copyTo)
            CopyRowsTo(*draw.settings, draw.copyTo, draw.copyWidth, draw.columnEnd, from, to);
        else if (!draw.text.empty())
            DrawBuiltinTextRows(draw.settings->target, draw.settings->targetWidth,
                                draw.settings->targetHeight, draw.textX, draw.textY, draw.textColour,
                                draw.text.c_str(), from, to);
        else if (!draw.pipeline)
            FillRows(*draw.settings, draw.fillWord, from, to);
#if defined(__SSE2__)
        else if (draw.oneWord && !draw.rowLanes.empty())
            FillOneWordRows(*draw.settings, draw.triangles, draw.rowLanes, draw.word, from, to);
        else if (draw.replacesPixels && !draw.rowLanes.empty())
            DrawReplacingRows(*draw.settings, draw.triangles, draw.rowLanes, draw.colourLanes, from, to);
#endif
        else if (draw.oneWord)
            FillOneWordBand(*draw.settings, draw.triangles, draw.word, from, to);
        else if (draw.replacesPixels)
            DrawReplacingBand(*draw.settings, draw.triangles, from, to);
        else
            DrawBand(*draw.settings, draw.triangles, *draw.pipeline, from, to);
    }
}

// A part joins the step of an earlier part shared out in bands of the same
// rows when the two meet only in pixels both write (their target, most
// often: a queue for it split off by a draw into another target), and it
// waits for nothing that step does not wait for. Each band then runs the
// earlier part's draws, then the later's: every pixel is made by the same
// draws in the same order as in two steps, and the later part reads nothing
// the earlier writes, so which band is done first changes nothing. The
// step's threads go on from band to band instead of waiting for the whole
// of the earlier part, and each band is drawn while it is in the cache.
// Parts that need not wait for each other stay steps of their own and share
// the threads.
size_t CJobPlanner::planSteps(size_t firstPart, size_t parts, size_t firstStep)
{
    size_t steps = firstStep;
    std::vector<char> waited;
    for (size_t part = firstPart; part < parts; ++part) {
        const SPartPlan& plan = m_plans[part];
        // Per step so far: the part must wait for it, and whether only in pixels both write.
        waited.assign(steps, 0);
        int joined = -1;
        for (size_t step = 0; step < steps; ++step) {
            bool meets = false, sameWrites = true;
            for (size_t earlier : m_steps[step].parts) {
                if (!mustPrecede(m_plans[earlier], plan)) continue;
                meets = true;
                sameWrites = sameWrites && onlyWriteTheSame(m_plans[earlier], plan);
            }
            waited[step] = meets;
            if (meets) joined = sameWrites ? static_cast<int>(step) : -1;
        }
        // Steps the workers were handed already take no more parts.
        if (joined >= 0 && static_cast<size_t>(joined) < firstStep) joined = -1;
        if (joined >= 0) {
            const SStepPlan& step = m_steps[static_cast<size_t>(joined)];
            bool fits = plan.threaded && step.threaded && plan.bandRows == step.bandRows;
            for (size_t other = 0; fits && other < steps; ++other) {
                if (waited[other] && static_cast<int>(other) != joined)
                    fits = std::find(step.after.begin(), step.after.end(), static_cast<int>(other)) !=
                           step.after.end();
            }
            if (!fits) joined = -1;
        }
        if (joined >= 0) {
            SStepPlan& step = m_steps[static_cast<size_t>(joined)];
            step.parts.push_back(part);
            ++g_partsJoined;
            const int end = std::max(step.firstBand + step.bandCount, plan.firstBand + plan.bandCount);
            step.firstBand = std::min(step.firstBand, plan.firstBand);
            step.bandCount = end - step.firstBand;
            continue;
        }
        SStepPlan& step = m_steps[steps];
        step.parts.assign(1, part);
        step.after.clear();
        for (size_t earlier = 0; earlier < steps; ++earlier) {
            if (waited[earlier]) step.after.push_back(static_cast<int>(earlier));
        }
        step.bandRows = plan.bandRows;
        step.firstBand = plan.firstBand;
        step.bandCount = plan.bandCount;
        step.threaded = plan.threaded;
        ++steps;
    }
    for (size_t step = firstStep; step < steps; ++step) {
        if (m_steps[step].threaded)
            orderBands(m_steps[step]);
        else
            m_steps[step].bandOrder.clear();
    }
    return steps;
}

void CJobPlanner::runStepTask(const SStepPlan& step, int index) const
{
    if (step.threaded) {
        const int band = step.firstBand + step.bandOrder[static_cast<size_t>(index)];
        for (size_t part : step.parts) runBand(m_plans[part], band);
        return;
    }
    // One part, its bands top down.
    for (size_t part : step.parts) {
        const SPartPlan& plan = m_plans[part];
        for (int band = plan.firstBand; band < plan.firstBand + plan.bandCount; ++band) runBand(plan, band);
    }
}

// The parts of the sealed queues make the steps of one job (see planSteps):
// a step's bands are its tasks when it is shared out, else one task draws
// them all. The queues from first on are planned after the parts and steps
// of the job so far; false, and nothing planned, when the plans' storage
// has no room for them and may not grow (the workers read it).
bool CJobPlanner::planJob(const std::deque<SSealedQueue>& queues, size_t first, bool mayGrow,
                          std::vector<int>& tasks, std::vector<std::vector<int>>& after)
{
    size_t parts = m_jobParts;
    for (size_t queue = first; queue < queues.size(); ++queue) parts += queues[queue].partEnds.size();
    // A part makes at most one step.
    if (m_plans.size() < parts) {
        if (!mayGrow) return false;
        m_plans.resize(std::max(parts, kJobRoom));
        m_steps.resize(m_plans.size());
    }
    size_t part = m_jobParts;
    for (size_t queue = first; queue < queues.size(); ++queue) {
        size_t begin = 0;
        for (size_t end : queues[queue].partEnds) {
            planPart(queues[queue], begin, end, m_plans[part++]);
            begin = end;
        }
    }
    const size_t firstStep = m_jobSteps;
    const size_t steps = planSteps(m_jobParts, parts, firstStep);
    m_jobParts = parts;
    m_jobSteps = steps;
    tasks.clear();
    after.clear();
    for (size_t step = firstStep; step < steps; ++step) {
        tasks.push_back(m_steps[step].threaded ? m_steps[step].bandCount : 1);
        after.push_back(m_steps[step].after);
    }
    return true;
}

void CJobPlanner::endJob()
{
    for (size_t i = 0; i < m_jobParts; ++i) m_plans[i].queue = nullptr;
    m_jobParts = 0;
    m_jobSteps = 0;
}

void CJobPlanner::run(std::deque<SSealedQueue>& sealed)
{
    append(sealed);
    finishStarted();
    if (sealed.empty()) return;
    std::vector<int> tasks;
    std::vector<std::vector<int>> after;
    planJob(sealed, 0, true, tasks, after);
    auto runTask = [this](int step, int index) { runStepTask(m_steps[static_cast<size_t>(step)], index); };
    const bool shared = std::any_of(tasks.begin(), tasks.end(), [](int count) { return count > 1; });
    if (shared) {
        m_pool->runSteps(tasks, after, runTask);
    } else {
        for (size_t step = 0; step < tasks.size(); ++step) runTask(static_cast<int>(step), 0);
    }
    endJob();
    for (SSealedQueue& queue : sealed) m_recycle(queue.draws);
    sealed.clear();
}

// Worth the wake-ups when a part is shared out in bands (see planPart).
// While the workers draw, the queues sealed since join their job.
void CJobPlanner::start(std::deque<SSealedQueue>& sealed)
{
    if (!g_startEarly || m_pool == nullptr || m_pool->threadCount() <= 1 || sealed.empty()) return;
    if (!m_started.empty()) {
        if (append(sealed) || !m_pool->startedDone()) return;
        finishStarted();
    }
    std::vector<int> tasks;
    std::vector<std::vector<int>> after;
    planJob(sealed, 0, true, tasks, after);
    if (std::none_of(tasks.begin(), tasks.end(), [](int count) { return count > 1; })) {
        endJob();
        return;
    }
    // The queues stay where they are in memory: the plans point to them.
    m_started.swap(sealed);
    m_pool->start(
        tasks, after, [this](int step, int index) { runStepTask(m_steps[static_cast<size_t>(step)], index); },
        m_steps.size());
}

// The sealed queues move to the started ones, where they stay in memory
// while the workers draw them, and their steps join the workers' job. They
// stay sealed (false) when the plans' storage has no room for them.
bool CJobPlanner::append(std::deque<SSealedQueue>& sealed)
{
    if (m_started.empty() || sealed.empty()) return true;
    // A job asked of the pool meanwhile finished the workers' job.
    if (!m_pool->started()) {
        finishStarted();
        return false;
    }
    size_t parts = m_jobParts;
    for (const SSealedQueue& queue : sealed) parts += queue.partEnds.size();
    if (parts > m_plans.size()) return false;
    const size_t first = m_started.size();
    for (SSealedQueue& queue : sealed) m_started.push_back(std::move(queue));
    sealed.clear();
    std::vector<int> tasks;
    std::vector<std::vector<int>> after;
    planJob(m_started, first, false, tasks, after);
    const size_t firstStep = m_jobSteps - tasks.size();
    if (m_pool->extend(tasks, after)) {
        g_stepsAppended += static_cast<int64_t>(tasks.size());
        return true;
    }
    // No room in the pool's job after all: the steps run here, in order,
    // after the job.
    m_pool->finish();
    for (size_t step = 0; step < tasks.size(); ++step) {
        for (int index = 0; index < tasks[step]; ++index) runStepTask(m_steps[firstStep + step], index);
    }
    return true;
}

void CJobPlanner::finishStarted()
{
    if (m_started.empty()) return;
    m_pool->finish();
    endJob();
    for (SSealedQueue& queue : m_started) m_recycle(queue.draws);
    m_started.clear();
}

}  // namespace Vurne
