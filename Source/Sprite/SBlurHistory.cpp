#include "Sprite/SBlurHistory.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "App/CFile.h"
#include "App/IntVectorField.h"
#include "App/SStateRecord.h"
#include "App/StateValues.h"
#include "ByteIO/CByteReader.h"
#include "ByteIO/CByteWriter.h"

namespace Vaskel {

namespace {

constexpr float kFramesPerMs = 0.06f;
constexpr uint32_t kInstanceBytes = sizeof(SDrawInstance);
// Bytes one stored instance takes: its check word and the instance.
constexpr uint32_t kStoredInstanceBytes = 4 + kInstanceBytes;

// One instance as 112 bytes: the four matrix rows (x, y, z, w), the four
// colours, then the four texture coordinates (x, y), all little-endian.
bool writeInstance(CFile& file, const SDrawInstance& instance)
{
    ByteIO::CByteWriter out;
    for (const Vurne::Vector4D& row : instance.rows)
        for (float value : {row.x, row.y, row.z, row.w}) out.f32(value);
    for (uint32_t colour : instance.colours) out.u32(colour);
    for (const Vurne::Vector2D& uv : instance.uvs) {
        out.f32(uv.x);
        out.f32(uv.y);
    }
    return file.write(out.buffer().data(), kInstanceBytes) == kInstanceBytes;
}

bool readInstance(CFile& file, SDrawInstance& instance)
{
    uint8_t bytes[kInstanceBytes];
    if (file.read(bytes, kInstanceBytes) != kInstanceBytes) return false;
    ByteIO::CByteReader in(bytes, kInstanceBytes);
    for (Vurne::Vector4D& row : instance.rows)
        for (float* value : {&row.x, &row.y, &row.z, &row.w}) *value = in.f32();
    for (uint32_t& colour : instance.colours) colour = in.u32();
    for (Vurne::Vector2D& uv : instance.uvs) {
        uv.x = in.f32();
        uv.y = in.f32();
    }
    return in.ok();
}
// Bytes one stored frame takes at least: its check word and its count.
constexpr uint32_t kStoredFrameBytes = 8;

// Float to unsigned, saturating: a huge interval gives the largest count
// instead of undefined behaviour.
uint32_t toFrameCount(float frames)
{
    if (!(frames > 0.0f)) return 0;
    if (frames >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(frames);
}

// Bytes between the stream position and the record's end, never past the
// end of the file: a damaged end word cannot make room that is not there.
uint32_t bytesLeft(CFile& file, uint32_t endPosition)
{
    const uint32_t position = file.getPosition();
    const uint32_t size = file.getSize();
    const uint32_t end = endPosition < size ? endPosition : size;
    return end > position ? end - position : 0;
}

}  // namespace

uint32_t SBlurHistory::limitCount(uint32_t requested)
{
    return std::min(requested, kMaxLoadedCount);
}

uint32_t SBlurHistory::keepCount() const
{
    const uint32_t frames = (mode == 0 ? 1u : 0u) + count;
    const float product = static_cast<float>(frames) * static_cast<float>(intervalMs) * kFramesPerMs;
    return toFrameCount(product);
}

uint32_t SBlurHistory::ageOf(uint32_t i) const
{
    return toFrameCount(static_cast<float>(count - i) * static_cast<float>(intervalMs) * kFramesPerMs);
}

void SBlurHistory::beginFrame(uint32_t instanceCount)
{
    if (count == 0) {
        // Only the current frame is held: reuse it and its memory.
        if (frames.size() != 1) {
            frames.clear();
            frames.emplace_back();
        }
        frames.back().clear();
        frames.back().reserve(instanceCount);
        return;
    }
    frames.emplace_back().reserve(instanceCount);
    const uint32_t keep = keepCount();
    if (frames.size() > keep && frames.size() > 1) frames.pop_front();
}

int SBlurHistory::pushTexturedInstance(const Vurne::Vector4D rows[4], const uint32_t colours[4],
                                       const Vurne::Vector2D uvs[4])
{
    SDrawInstance instance;
    for (int i = 0; i < 4; ++i) {
        instance.rows[i] = rows[i];
        instance.colours[i] = colours[i];
        instance.uvs[i] = uvs[i];
    }
    return pushInstance(instance);
}

int SBlurHistory::pushColorInstance(const Vurne::Vector4D rows[4], const uint32_t colours[4])
{
    SDrawInstance instance;
    for (int i = 0; i < 4; ++i) {
        instance.rows[i] = rows[i];
        instance.colours[i] = colours[i];
    }
    return pushInstance(instance);
}

int SBlurHistory::pushInstance(const SDrawInstance& instance)
{
    if (frames.empty()) frames.emplace_back();
    frames.back().push_back(instance);
    return 0;
}

bool SBlurHistory::sameFrame(size_t a, size_t b) const
{
    const std::vector<SDrawInstance>& first = frames[a];
    const std::vector<SDrawInstance>& second = frames[b];
    if (first.size() != second.size()) return false;
    return first.empty() || std::memcmp(first.data(), second.data(), first.size() * kInstanceBytes) == 0;
}

void SBlurHistory::buildFrameList()
{
    drawList.clear();
    if (count == 0) {
        drawList.push_back(0);
        return;
    }
    const size_t frameCount = frames.size();
    const int newest = static_cast<int>(frameCount) - 1;
    std::vector<bool> dropped;
    if (mode == 1) {
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t age = ageOf(i);
            drawList.push_back(age < frameCount ? newest - static_cast<int>(age) : 0);
        }
        dropped.resize(drawList.size());
        for (size_t j = 0; j < drawList.size(); ++j)
            dropped[j] = sameFrame(static_cast<size_t>(drawList[j]), static_cast<size_t>(newest));
    } else {
        // Ages fall as i rises, so the afterimages that exist are the last
        // ones: walk back from the youngest and stop at the first too old.
        size_t firstKept = count;
        while (firstKept > 0 && ageOf(static_cast<uint32_t>(firstKept - 1)) < frameCount) --firstKept;
        for (size_t i = firstKept; i < count; ++i)
            drawList.push_back(newest - static_cast<int>(ageOf(static_cast<uint32_t>(i))));
        if (!drawList.empty()) {
            if (drawList.size() < count && drawList.front() != 0) drawList.insert(drawList.begin(), 0);
            dropped.resize(drawList.size());
            for (size_t j = 0; j + 1 < drawList.size(); ++j)
                dropped[j] =
                    sameFrame(static_cast<size_t>(drawList[j]), static_cast<size_t>(drawList[j + 1]));
        }
    }
    size_t kept = 0;
    for (size_t j = 0; j < drawList.size(); ++j) {
        if (!dropped[j]) drawList[kept++] = drawList[j];
    }
    drawList.resize(kept);
    if (order != 0) {
        drawList.push_back(newest);
    } else {
        std::reverse(drawList.begin(), drawList.end());
        drawList.insert(drawList.begin(), newest);
    }
}

float SBlurHistory::weightAt(uint32_t i, uint32_t n) const
{
    if (fade == 0) return alpha;
    const float total = static_cast<float>(n);
    // Without the order flag the position is taken one back as an unsigned
    // number: the first listed frame (the current picture) gets a negative
    // weight, which the owner only uses for older frames.
    const float x = order != 0 ? 1.0f - static_cast<float>(n - i - 1) / total
                               : 1.0f - static_cast<float>(static_cast<uint32_t>(i - 1)) / total;
    return alpha * x;
}

int SBlurHistory::serialize(CFile& file) const
{
    const uint32_t start = SStateRecord::begin(file);
    bool ok = true;
    auto putWord = [&](uint32_t value) {
        SStateRecord::putCheckWord(file);
        ok = ok && writeU32(file, value);
        return ok;
    };
    uint32_t alphaBits = 0;
    std::memcpy(&alphaBits, &alpha, sizeof(alphaBits));
    putWord(limitCount(count)) && putWord(intervalMs) && putWord(alphaBits) &&
        putWord(static_cast<uint32_t>(order)) && putWord(static_cast<uint32_t>(fade)) &&
        putWord(static_cast<uint32_t>(frames.size()));
    for (size_t f = 0; ok && f < frames.size(); ++f) {
        const std::vector<SDrawInstance>& frame = frames[f];
        if (!putWord(static_cast<uint32_t>(frame.size()))) break;
        for (const SDrawInstance& instance : frame) {
            SStateRecord::putCheckWord(file);
            if (!writeInstance(file, instance)) {
                ok = false;
                break;
            }
        }
    }
    if (ok) {
        SStateRecord::putCheckWord(file);
        ok = writeIntVector(file, drawList) == 1;
    }
    SStateRecord::end(file, start);
    return ok ? 1 : 0;
}

int SBlurHistory::deserialize(CFile& file)
{
    const uint32_t endPosition = SStateRecord::open(file);
    if (endPosition == 0) return 0;
    auto getWord = [&](uint32_t& value) {
        return SStateRecord::expectCheckWord(file) && readU32(file, value);
    };
    // Each field is kept as soon as it is read, so a failure keeps those
    // before it. A count above the limit (an older save) is cut to it.
    uint32_t value = 0;
    bool ok = getWord(value);
    if (ok) count = limitCount(value);
    ok = ok && getWord(intervalMs);
    if (ok && (ok = getWord(value))) std::memcpy(&alpha, &value, sizeof(alpha));
    if (ok && (ok = getWord(value))) order = static_cast<int>(value);
    if (ok && (ok = getWord(value))) fade = static_cast<int>(value);
    uint32_t frameCount = 0;
    ok = ok && getWord(frameCount) &&
         static_cast<uint64_t>(frameCount) * kStoredFrameBytes <= bytesLeft(file, endPosition);
    if (ok) frames.assign(frameCount, {});
    for (uint32_t f = 0; ok && f < frameCount; ++f) {
        uint32_t instanceCount = 0;
        ok = getWord(instanceCount) &&
             static_cast<uint64_t>(instanceCount) * kStoredInstanceBytes <= bytesLeft(file, endPosition);
        if (!ok) break;
        frames[f].resize(instanceCount);
        for (SDrawInstance& instance : frames[f]) {
            ok = SStateRecord::expectCheckWord(file) && readInstance(file, instance);
            if (!ok) break;
        }
    }
    ok = ok && SStateRecord::expectCheckWord(file) && readIntVector(file, drawList, endPosition) == 1;
    return SStateRecord::close(file, endPosition, !ok);
}

}  // namespace Vaskel
