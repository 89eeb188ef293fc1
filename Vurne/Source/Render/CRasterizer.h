#pragma once
// CRasterizer: draws the quads of one draw into its target. Each quad is two
// triangles (top-left, top-right, bottom-left and top-right, bottom-right,
// bottom-left), clipped in clip space against w > 0 and a guard band,
// divided by w and mapped to target pixels. A pixel is drawn when its centre
// (x + 0.5, y + 0.5) lies inside, with left and top edges inclusive, so the
// two triangles of a quad never overlap or leave a gap. Texture coordinates
// and corner colours are interpolated perspective-correctly.
//
// Rows are split into bands of at most kBandRows; a band is drawn by one
// thread, in quad order. Each row's spans depend on that row alone, so the
// result never depends on the thread count or on how rows form bands: a
// queue whose rows make few bands for the threads at hand is cut into
// thinner bands (down to kMinBandRows), and the bands with the most work
// are handed out first.
//
// Draws into one target are queued and run together, band by band, so a
// band of the target stays in the cache while every queued draw covers it.
// A clear of the whole target queues too, so each band is filled just
// before the draws that cover it, while it is in the cache; so does debug
// text, drawn in each band after the draws before it. The queue runs
// (flush) before anything else reads or changes pixels: clears, copies,
// locks, saving, presenting, mask coverage, and the destruction of a
// texture or mask; FlushAllPendingDraws does that for every device.
//
// A draw into another target seals the queue: what it needs is worked out
// then (the draws left out, the parts, whether it repeats the last queue),
// but its pixels are made by the next flush, after the queues sealed before
// it and before those after. The queues sealed so run as one job of the
// threads, a queue's parts as its steps, with no wake-ups between them. A
// part waits for the parts before it that write pixels it reads or writes,
// or read pixels it writes, as it would have after a flush; the others
// share the threads with it. A part that meets an earlier one only in
// pixels both write (a queue of the target again) joins its step instead,
// band by band. Nothing else reads or writes pixels before the flush, so
// the worker threads start on the queues as soon as they are sealed, while
// the main thread goes on queueing draws: the queues sealed while they draw
// join their job as further steps (a part of them joins only steps of its
// own queues), and the flush adds the rest and waits for them all. The
// workers so never wait for a job of their own between the targets of a
// frame.
//
// A copy of the target into another texture queues as well, when draws are
// queued for the target: each band is copied after the draws before the copy
// have made it, while it is in the cache. The draws after it that read the
// copy run in the same bands when each band reads only the copy's rows of
// that band (a picture drawn one texel row per target row); otherwise the
// queue runs in two parts, the copy finished before the second begins.
//
// A queue that begins with a fill of the whole target makes pixels that
// depend on the queue alone. Such a queue is described (every setting, every
// corner, the generation of every texture it reads) and the description is
// kept with the target. When the next queue for that target is described
// the same and nothing else wrote the target since, its pixels are already
// there: the queue is dropped instead of run. A render target whose picture
// stands still is so drawn once, however often its owner redraws it.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Render/SDrawSettings.h"
#include "Render/SpanPipeline.h"

namespace Vurne {

class CTexture;
class CThreadPool;

class CRasterizer {
public:
    static constexpr int kBandRows = 16;
    static constexpr int kMinBandRows = 4;
    // Bands wanted per thread, so that the last band to finish is short.
    static constexpr int kBandsPerThread = 6;
    // Rows per band for a queue of rows rows drawn by threads threads.
    static int BandRowsFor(int rows, int threads);

    explicit CRasterizer(CThreadPool* pool) : m_pool(pool) {}
    ~CRasterizer();
    CRasterizer(const CRasterizer&) = delete;
    CRasterizer& operator=(const CRasterizer&) = delete;

    // Queues a draw into target, whose queuedTargetPixels the settings
    // point to; offset (target pixels) and scale apply to the mapped
    // positions. sourceCopy holds pixels the settings point into.
    void submit(CTexture& target, std::unique_ptr<SDrawSettings> settings, std::vector<uint8_t> sourceCopy,
                float offsetX, float offsetY, float scale);
    // Queues a fill of the whole target with one RGBA word.
    void submitFill(CTexture& target, uint32_t word);
    // Queues debug text at (x, y) in the colour (see DrawBuiltinTextRows).
    void submitText(CTexture& target, int x, int y, const uint8_t rgba[4], const char* text);
    // Queues a copy of source's pixels (the top-left part both textures
    // hold) into destination, made band by band after the draws queued
    // before it: source must be the target of the queued draws, and none of
    // them may read destination. False, and nothing queued, otherwise.
    bool submitCopy(CTexture& source, CTexture& destination);
    // Runs every queued draw, sealed queues first.
    void flush();
    // Runs rows(y0, y1) over the rows [0, count), band by band, on the
    // threads when the rows hold enough bytes (rowBytes each) to pay for
    // waking them. For work on pixels nothing queued touches: copies and
    // conversions made after a flush.
    void runRows(int count, size_t rowBytes, const std::function<void(int, int)>& rows);
    // True when a fill of the whole target with word, then the draw, would
    // give the pixels the target holds (as the skip of a repeated queue
    // tells); the target has nothing queued.
    static bool repeatsFillAndDraw(const CTexture& target, uint32_t word, const SDrawSettings& settings,
                                   float offsetX, float offsetY, float scale);

    // Tests: the rows of a triangle are worked out several at a time in
    // vector lanes, and in a draw whose spans replace pixels, each pixel is
    // written once, by the last span of the draw that covers it; such a draw
    // of few triangles is drawn row by row, that row of all its triangles
    // worked out at once, and its spans of one word filled once. Off (for
    // draws queued afterwards): every span of every row, one row at a time,
    // as a reference giving the same bytes.
    static void setMergedRowsEnabled(bool enabled);
    // Tests: a queued draw whose pixels a later draw of the same queue sets
    // again whatever they hold (an opaque rectangle, a fill) is left out.
    // Off (for flushes afterwards): every draw runs, as a reference giving
    // the same bytes. The count is of draws so far left out.
    static void setCoveredDrawsSkipped(bool skipped);
    static int64_t coveredDrawsSkipped();

    // Tests: copies queued with the draws (see submitCopy). Off (for copies
    // asked afterwards): submitCopy queues none, and the copy is made at once
    // after the queue has run, as a reference giving the same bytes. The
    // count is of copies so far queued.
    static void setCopiesQueued(bool queued);
    static int64_t copiesQueued();

    // Tests: debug text queued with the draws. Off (for text asked
    // afterwards): the queued draws run and the text is drawn at once, as a
    // reference giving the same bytes.
    static void setTextQueued(bool queued);

    // Tests: a draw into another target seals the queue (see above). Off
    // (for draws queued afterwards): it runs the queue at once, as a
    // reference giving the same bytes.
    static void setQueuesSealed(bool sealed);

    // Tests: the worker threads start on sealed queues before the flush
    // (see above). Off (for queues sealed afterwards): the flush runs them,
    // and which parts share a step does not depend on the threads' timing.
    static void setQueuesStartedEarly(bool early);

    // Tests: parts of the sealed queues that joined the step of an earlier
    // part, to run band by band with it (see runSealed), so far.
    static int64_t partsJoined();
    // Tests: steps added to the job of the worker threads while they drew
    // (see runSealed), so far.
    static int64_t stepsAppended();

    // Mapped triangles of a draw, for tests of the set-up.
    static void buildTriangles(const SDrawSettings& settings, float offsetX, float offsetY, float scale,
                               std::vector<STriangle>& out);

    // Eight triangles of a draw side by side, so that one row of each is
    // worked out at once (four at a time, or eight where the processor
    // can): their edges and rows, a lane each. Lanes past the draw's
    // triangles cover no row.
    struct alignas(32) SRowLanes {
        float x0[8], y0[8], x1[8], y1[8], x2[8], y2[8];
        float slopeLong[8], slopeUpper[8], slopeLower[8], margin[8];
        int32_t rowBegin[8], rowEnd[8];
    };
    // The colour planes of eight triangles of a draw side by side, so that
    // the first pixels of eight spans of a row are coloured at once: per
    // channel the plane's a, bx and by and the 16.16 step, a lane each.
    // A channel that is the same all over a triangle (no change across or
    // down, as the R and A of most lines) and every channel of a flat
    // triangle are in the lane's fixed bytes instead. Lanes past the
    // draw's triangles are never coloured.
    struct alignas(32) SColourLanes {
        float originX[8], originY[8];
        float planes[3][4][8];  // [a, bx, by][channel][lane]
        int32_t step[4][8];
        uint32_t fixedBytes[8];    // of the fixed channels
        uint32_t changing[8];      // 0xFF in each byte of a changing channel
        int changingChannels = 0;  // a bit per channel changing in some lane
    };

private:
    struct SPendingDraw {
        std::unique_ptr<SDrawSettings> settings;
        std::vector<uint8_t> sourceCopy;
        float offsetX = 0, offsetY = 0, scale = 1;
        std::vector<STriangle> triangles;
        // Of a draw whose spans replace pixels and whose triangles are few:
        // the triangles in lanes, drawn row by row (see DrawReplacingRows).
        std::vector<SRowLanes> rowLanes;
        std::vector<SColourLanes> colourLanes;    // with rowLanes, of a draw not in one word
        std::unique_ptr<CSpanPipeline> pipeline;  // null for a fill or a copy
        uint32_t fillWord = 0;
        uint8_t* copyTo = nullptr;  // a copy: the destination's pixels, copyWidth texels a row
        int copyWidth = 0;
        // Debug text (when not empty), drawn at textX, textY in textColour.
        std::string text;
        int textX = 0, textY = 0;
        uint8_t textColour[4] = {0, 0, 0, 0};
        int rowBegin, rowEnd;
        int columnBegin = 0, columnEnd = 0;  // with rowBegin, rowEnd: every pixel the draw may write
        bool replacesPixels = false;
        // Of a draw whose spans all replace pixels with this one word.
        bool oneWord = false;
        uint32_t word = 0;
        // Pixels the draw sets whatever they held, a rectangle (see
        // OpaqueCover); empty for most draws.
        int coverX0 = 0, coverY0 = 0, coverX1 = 0, coverY1 = 0;
    };

    // A queue sealed (see above): its draws, those left out, and its parts.
    struct SSealedQueue {
        std::vector<SPendingDraw> draws;
        std::vector<char> covered;
        std::vector<size_t> partEnds;
        double area = 0;
    };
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
    // bands that run band by band (see runSealed). Its bands are handed out
    // heaviest first when it is shared out (see orderBands).
    struct SStepPlan {
        std::vector<size_t> parts;  // in queue order
        std::vector<int> after;     // the steps it waits for
        int bandRows = 0, firstBand = 0, bandCount = 0;
        bool threaded = false;
        std::vector<int> bandOrder;
    };

    void enqueue(CTexture& target, SPendingDraw&& draw);
    // buildTriangles, shared out among the threads for a draw of many quads.
    void setUpTriangles(const SDrawSettings& settings, float offsetX, float offsetY, float scale,
                        std::vector<STriangle>& out);
    // The queue's description, or nothing when its pixels depend on more
    // than the queue (it does not begin with a fill, or a draw reads a copy
    // of the target).
    static std::vector<uint64_t> describe(const std::vector<SPendingDraw>& draws);
    // Per draw: true when a later draw covers all of it (see setCoveredDrawsSkipped).
    static std::vector<char> coveredDraws(const std::vector<SPendingDraw>& draws);
    static bool holds(const SPendingDraw& cover, const SPendingDraw& draw);
    // Where the queue splits into parts run one after the other: the end
    // of each part (see the copies above).
    static std::vector<size_t> partEnds(const std::vector<SPendingDraw>& draws);
    // Seals the queue (see above); a queue that repeats the target's last is dropped.
    void seal();
    // Makes the pixels of every sealed queue, in order.
    void runSealed();
    // Plans the steps of queues from first on (see planJob): their task
    // counts and the steps each waits for.
    bool planJob(const std::deque<SSealedQueue>& queues, size_t first, bool mayGrow, std::vector<int>& tasks,
                 std::vector<std::vector<int>>& after);
    // Forgets the plans of the job run or started.
    void endJob();
    // Hands the sealed queues to the worker threads, when they are worth it
    // (see enqueue).
    void startSealed();
    // Adds the sealed queues to the job the workers were handed, if any;
    // false when they do not fit in it.
    bool appendSealed();
    // Waits for the queues the workers were handed, if any.
    void finishStarted();
    void planPart(const SSealedQueue& queue, size_t begin, size_t end, SPartPlan& plan);
    // Groups the planned parts from firstPart on into steps from firstStep
    // on (see runSealed); returns the count of steps.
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
    // Keeps the triangle storage of draws for the next ones.
    void recycle(std::vector<SPendingDraw>& draws);

    CThreadPool* m_pool;
    std::vector<SPendingDraw> m_pending;
    CTexture* m_target = nullptr;           // of the queued draws
    uint64_t m_targetGenerationBefore = 0;  // the target's, before the first of them
    double m_pendingArea = 0;
    std::deque<SSealedQueue> m_sealed;
    std::deque<SSealedQueue> m_started;  // handed to the workers (startSealed)
    // The plans of the job run or started: its parts and steps so far. The
    // storage grows only while no worker reads it.
    static constexpr size_t kJobRoom = 64;
    std::vector<SPartPlan> m_plans;
    std::vector<SStepPlan> m_steps;
    size_t m_jobParts = 0, m_jobSteps = 0;
    std::vector<double> m_bandWork;
    std::vector<std::vector<STriangle>> m_triangleRuns;    // setUpTriangles' runs
    std::vector<std::vector<STriangle>> m_spareTriangles;  // storage of flushed draws, for the next
    std::vector<std::vector<SRowLanes>> m_spareRowLanes;
    std::vector<std::vector<SColourLanes>> m_spareColourLanes;
};

// Runs the queued draws of every device (main thread only).
void FlushAllPendingDraws();

}  // namespace Vurne
