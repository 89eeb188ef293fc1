#pragma once
// CRasterizer: draws the quads of one draw into its target. Each quad is two
// triangles (top-left, top-right, bottom-left and top-right, bottom-right,
// bottom-left), clipped in clip space against w > 0 and a guard band,
// divided by w and mapped to target pixels (TriangleSetUp.h). A pixel is
// drawn when its centre (x + 0.5, y + 0.5) lies inside, with left and top
// edges inclusive, so the two triangles of a quad never overlap or leave a
// gap (TriangleSpans.h). Texture coordinates and corner colours are
// interpolated perspective-correctly.
//
// Rows are split into bands of at most kBandRows (RasterBands.h); a band
// is drawn by one thread, in quad order. Each row's spans depend on that
// row alone, so the result never depends on the thread count or on how
// rows form bands: a queue whose rows make few bands for the threads at
// hand is cut into thinner bands (down to kMinBandRows), and the bands with
// the most work are handed out first.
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
// CJobPlanner plans and runs that job.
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
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "Render/CJobPlanner.h"
#include "Render/SDrawSettings.h"
#include "Render/SPendingDraw.h"
#include "Render/SSealedQueue.h"
#include "Render/SpanPipeline.h"

namespace Vurne {

class CTexture;
class CThreadPool;

class CRasterizer {
public:
    explicit CRasterizer(CThreadPool* pool);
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
    // part, to run band by band with it (see CJobPlanner), so far.
    static int64_t partsJoined();
    // Tests: steps added to the job of the worker threads while they drew
    // (see CJobPlanner), so far.
    static int64_t stepsAppended();

    // Mapped triangles of a draw, for tests of the set-up.
    static void buildTriangles(const SDrawSettings& settings, float offsetX, float offsetY, float scale,
                               std::vector<STriangle>& out);

private:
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
    // Keeps the triangle storage of draws for the next ones.
    void recycle(std::vector<SPendingDraw>& draws);

    CThreadPool* m_pool;
    std::vector<SPendingDraw> m_pending;
    CTexture* m_target = nullptr;           // of the queued draws
    uint64_t m_targetGenerationBefore = 0;  // the target's, before the first of them
    double m_pendingArea = 0;
    std::deque<SSealedQueue> m_sealed;                     // not yet handed to the threads
    std::vector<std::vector<STriangle>> m_triangleRuns;    // setUpTriangles' runs
    std::vector<std::vector<STriangle>> m_spareTriangles;  // storage of flushed draws, for the next
    std::vector<std::vector<SRowLanes>> m_spareRowLanes;
    std::vector<std::vector<SColourLanes>> m_spareColourLanes;
    CJobPlanner m_job;  // makes the pixels of the sealed queues
};

// Runs the queued draws of every device (main thread only).
void FlushAllPendingDraws();

}  // namespace Vurne
