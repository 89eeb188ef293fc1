/*
 * Supplies the parsing and model-building steps shared by the concrete readers. beginEntry loads
 * the file into m_bytes, and from there the readers move one shared position: the tokenizer leaves
 * its result in m_token, the block readers act on it, and broken data ends the load with a thrown
 * integer. Chunks that depend on others are noted by position and read later through
 * readDeferredChunks, which ends with finalize. finalize builds the vertex buffers and device
 * objects, so the mesh data has to be in the model before it runs.
 */
#include "Model/CMdlLoader.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "App/CApp.h"
#include "Model/CModelBase.h"
#include "Model/CModelFrame.h"
#include "Vurne/CFileAccessCash.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/IMeshBuffer.h"
#include "Vurne/IRenderDevice.h"

namespace Vaskel {

namespace {

constexpr size_t kMessageSize = 1024;

// The quote counts as a separator here, so a quoted word comes out of nextToken bare.
bool isTokenSeparator(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';' || c == '"';
}

// Leaves out the quote, which nextString has to see to find where a name starts and ends.
bool isStringSeparator(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';';
}

bool isBrace(int c)
{
    return c == '{' || c == '}';
}

// The keys of a material entry that carry nothing: each must be an empty block.
bool isEmptyMaterialKey(const std::string& key)
{
    static const char* const keys[] = {"DFSE", "ABNT", "EMSV", "SPCR", "TXFL", "BUMP", "TOON",
                                       "CLNG", "ALPH", "BLND", "ABZW", "BBTX", "TECH"};
    for (const char* name : keys)
        if (key == name) return true;
    return false;
}

// The leading part of text that has the shape of a decimal number: sign,
// digits, fraction, exponent.
size_t numberPrefix(const std::string& text, bool allowFraction)
{
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const size_t digitsStart = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    size_t mantissaDigits = i - digitsStart;
    if (allowFraction && i < text.size() && text[i] == '.') {
        const size_t fractionStart = ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        mantissaDigits += i - fractionStart;
    }
    // Text without a digit, such as "-" or ".", has length 0, which readFloat and readInt turn
    // into the value 0.
    if (mantissaDigits == 0) return 0;
    if (allowFraction && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        const size_t exponentStart = j;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
        // An exponent counts only when digits follow: "1.5e+2" has length 6, while "1.5e+" falls
        // back to the 3 characters of "1.5".
        if (j > exponentStart) i = j;
    }
    return i;
}

}  // namespace

CMdlLoader::CMdlLoader(Vurne::IFile* file, CModelBase* model)
    : reader(new Vurne::CFileAccessCash(file)), model(model)
{
    // The loader keeps the model alive for its own lifetime; the destructor gives this reference
    // back.
    if (model) model->addRef();
    CApp* app = CApp::instance;
    // Without an application there is no device, and finalizeMesh then stops after building the
    // vertex buffer.
    device = app ? app->renderDevice : nullptr;
}

CMdlLoader::~CMdlLoader()
{
    if (model) model->release();
    delete reader;
}

void CMdlLoader::raiseError(const std::string&)
{
    throw 1;
}

void CMdlLoader::raiseFormatError(const std::string&)
{
    throw 0;
}

void CMdlLoader::beginEntry()
{
    // The readers step through the file a byte or a tag at a time and come
    // back to noted chunks, so the entry is read into memory once; the size
    // is what could be read.
    size = reader->GetFileSize();
    position = 0;
    m_bytes.resize(size);
    // An empty file or a failed seek leaves size at 0, so later reads meet the end of the data at
    // once.
    size = size > 0 && reader->SeekStart(0) == 0 ? reader->Read(m_bytes.data(), size) : 0;
    m_bytes.resize(size);
}

ByteIO::CByteReader CMdlLoader::fieldReader()
{
    // A position past the end is clamped to size, so the reader starts at the end with 0 bytes
    // left instead of pointing outside the buffer.
    return ByteIO::CByteReader(m_bytes.data() + (position < size ? position : size), bytesLeft());
}

uint32_t CMdlLoader::readTag()
{
    if (bytesLeft() < 4) {
        position = size;
        return 0;
    }
    ByteIO::CByteReader fields = fieldReader();
    const uint32_t value = fields.u32();
    commit(fields);
    return value;
}

// Gives a single brace or a run of characters up to the next separator or brace, so "MTRL{" needs
// no blank and comes as "MTRL" and then "{". An empty token means that the data has ended; the
// loops of the block readers rely on this to stop.
void CMdlLoader::nextToken()
{
    m_token.clear();
    while (position < size && isTokenSeparator(m_bytes[position])) ++position;
    if (position >= size) return;
    if (isBrace(m_bytes[position])) {
        m_token.push_back(static_cast<char>(m_bytes[position++]));
        return;
    }
    // A token longer than the buffer is consumed whole and cut.
    const uint32_t start = position;
    while (position < size && !isTokenSeparator(m_bytes[position]) && !isBrace(m_bytes[position])) ++position;
    const uint32_t length = position - start < kMaxTokenLength ? position - start : kMaxTokenLength;
    m_token.assign(reinterpret_cast<const char*>(m_bytes.data() + start), length);
}

// Reads a name that may contain blanks: both "Left Arm" in quotes and Left Arm before a brace give
// the same string, as trailing blanks are cut. A brace met first is returned as a string of its
// own.
std::string CMdlLoader::nextString()
{
    m_token.clear();
    int c = peekByte();
    while (c >= 0 && isStringSeparator(c)) {
        ++position;
        c = peekByte();
    }
    if (c >= 0 && isBrace(c)) {
        m_token.push_back(static_cast<char>(c));
        ++position;
        return m_token;
    }
    if (c == '"') {
        ++position;
        c = peekByte();
    }
    // Only the blank is let through among the separators, so a comma, semicolon, tab or line break
    // ends the name. A closing quote is left unread; a following nextToken skips it as a
    // separator.
    while (c >= 0 && c != '"' && !isBrace(c) && (c == ' ' || !isStringSeparator(c))) {
        if (m_token.size() < kMaxTokenLength) m_token.push_back(static_cast<char>(c));
        ++position;
        c = peekByte();
    }
    while (!m_token.empty() && m_token.back() == ' ') m_token.pop_back();
    return m_token;
}

float CMdlLoader::readFloat()
{
    nextToken();
    const size_t length = numberPrefix(m_token, true);
    if (length == 0) return 0.0f;
    const char* first = m_token.data();
    // std::from_chars accepts a leading minus but not a plus.
    if (*first == '+') ++first;
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, m_token.data() + length, value);
    if (error == std::errc::result_out_of_range) {
        // Too large or too small for a double: infinity or zero with the sign.
        const bool tiny = m_token.find_first_of("eE") != std::string::npos &&
                          m_token.find('-', m_token.find_first_of("eE")) != std::string::npos;
        const bool negative = m_token[0] == '-';
        const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return static_cast<float>(negative ? -magnitude : magnitude);
    }
    return error == std::errc() ? static_cast<float>(value) : 0.0f;
}

int32_t CMdlLoader::readInt()
{
    nextToken();
    // A fraction is not part of the number, but nextToken has consumed it: "12.7" gives 12 and the
    // next read starts behind the whole token.
    const size_t length = numberPrefix(m_token, false);
    if (length == 0) return 0;
    const bool negative = m_token[0] == '-';
    const size_t digits = m_token[0] == '-' || m_token[0] == '+' ? 1 : 0;
    // Saturate: a number past the 32-bit range gives the nearest end of it.
    int64_t value = 0;
    for (size_t i = digits; i < length; ++i) {
        value = value * 10 + (m_token[i] - '0');
        // Stopping at 2^31 keeps the 64-bit value from overflowing however many digits follow. The
        // cap is one above the largest int32_t because -2147483648 is valid; a positive 2147483648
        // is lowered to 2147483647 below.
        if (value > int64_t{1} << 31) {
            value = int64_t{1} << 31;
            break;
        }
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

void CMdlLoader::expectKeyword(const char* keyword)
{
    nextToken();
    if (m_token == keyword) return;
    char message[kMessageSize];
    // The token alone can be 1023 bytes long, so the text may not fit; snprintf cuts it and still
    // terminates it.
    std::snprintf(message, sizeof message, "%s読み込みエラー：%s", keyword, m_token.c_str());
    raiseFormatError(message);
}

void CMdlLoader::skipBlock()
{
    static const char* const kUnclosed = "モデルディレクティブエラー";
    // Tokens before the opening brace, such as the block's name, are passed over.
    do {
        nextToken();
        if (m_token.empty()) raiseFormatError(kUnclosed);
    } while (!tokenHas('{'));
    // The opening brace is already consumed, so counting starts at 1: for "{ a { b } c }" the
    // depth goes 1, 2, 1, 0.
    int depth = 1;
    while (depth > 0) {
        nextToken();
        // Without this test an unclosed block would loop forever, since nextToken keeps giving
        // empty tokens at the end.
        if (m_token.empty()) raiseFormatError(kUnclosed);
        if (tokenHas('{'))
            ++depth;
        else if (tokenHas('}'))
            --depth;
    }
}

int32_t CMdlLoader::readTextCount(uint32_t valuesEach)
{
    const int32_t count = readInt();
    // Widened to 64 bits before multiplying, so a large count cannot wrap to a small product and
    // pass the check.
    const uint64_t values = static_cast<uint64_t>(count < 0 ? 0 : count) * valuesEach;
    // n numbers take at least 2n - 1 bytes, a digit each and a separator between them. A count of
    // 10 with two values each means 20 numbers, so 39 bytes must be left. A count of 0 passes even
    // at the end of the data.
    if (count < 0 || (values > 0 && values * 2 - 1 > bytesLeft())) raiseFormatError("count past the data");
    return count;
}

void CMdlLoader::enterFrame()
{
    // Depth 256 still passes and 257 throws. The frame readers have to pair each call with
    // leaveFrame, or sibling frames would add up as if they were nested.
    if (++frameDepth > kMaxFrameDepth) raiseFormatError("frames nested too deeply");
}

CModelFrame* CMdlLoader::makeFrame(const std::string& name, CModelFrame* parent)
{
    auto* frame = new CModelFrame(name, parent);
    model->addFrame(frame);
    // Gives up the reference held since creation, after the model has been handed the frame. The
    // returned pointer carries no reference, so the caller must not release it.
    frame->release();
    return frame;
}

int CMdlLoader::readMaterial(SModelMesh& mesh)
{
    size_t k = 0;
    for (;;) {
        nextToken();
        if (m_token.empty()) return 0;  // the data ended inside the list
        if (tokenHas('}')) return 0;
        if (m_token != "MTRL") {
            // Skipping leaves k alone, so an unrelated block between two MTRL entries does not
            // shift the later names to the wrong subset.
            skipBlock();
            continue;
        }
        // Entries past the subsets are read and dropped.
        SModelSubset* subset = k < mesh.subsets.size() ? &mesh.subsets[k] : nullptr;
        const std::string name = nextString();
        if (subset) subset->materialName = name;
        expectKeyword("{");
        // False means the data ended inside the entry; what was read up to there is kept and the
        // list counts as finished.
        if (!readMaterialKeys(subset)) return 0;
        ++k;
    }
}

// Subset may be null for a surplus entry; its keys are still parsed so that the position ends up
// behind its closing brace.
bool CMdlLoader::readMaterialKeys(SModelSubset* subset)
{
    for (;;) {
        nextToken();
        if (m_token.empty()) return false;
        if (tokenHas('}')) return true;
        // From version 1 on SHDW must be an empty block; in version 0 it falls through to
        // skipBlock, which accepts content.
        if (isEmptyMaterialKey(m_token) || (m_token == "SHDW" && version >= 1)) {
            expectKeyword("{");
            expectKeyword("}");
        } else if (m_token == "SBST") {
            readBounds(subset);
        } else {
            skipBlock();
        }
    }
}

void CMdlLoader::readBounds(SModelSubset* subset)
{
    expectKeyword("{");
    // The check covers the two numbers per bound read just below, so the vector is sized only
    // after the data is known to have room for them.
    const int32_t count = readTextCount(2);
    std::vector<SSubsetBound> bounds(static_cast<size_t>(count));
    for (SSubsetBound& bound : bounds) {
        bound.first = readInt();
        bound.second = readInt();
    }
    size_t filled = 0;
    // The loop ends with the first token that is not BUND, normally the brace closing the SBST
    // block, which is consumed by that read.
    while (!atEnd()) {
        nextToken();
        if (m_token != "BUND") break;
        SSubsetBound surplus;
        // Entries beyond the count go into a throwaway bound, so their tokens are consumed without
        // writing past the vector.
        readBound(filled < bounds.size() ? bounds[filled] : surplus);
        ++filled;
    }
    // Stored only after the block was read; a throw before this leaves the subset's bounds as they
    // were.
    if (subset) subset->bounds = std::move(bounds);
}

void CMdlLoader::readBound(SSubsetBound& bound)
{
    expectKeyword("{");
    bound.shape = readInt();
    // The shape decides how many numbers stand before the frame name: 4 for shape 0, 6 for 1 and
    // 15 for 2. Reading too many or too few would mix up the numbers and the name.
    const size_t valueCount = bound.shape == 0 ? 4 : bound.shape == 1 ? 6 : bound.shape == 2 ? 15 : 0;
    if (valueCount == 0) skipBlock();
    for (size_t i = 0; i < valueCount; ++i) bound.values[i] = readFloat();
    // The frame is looked up by name, so the frames have to be in the model by now.
    bound.frame = model->findFrame(nextString());
    expectKeyword("}");
}

// Checks the grammar of an effect and moves past it; nothing of it is stored in the model. Known
// keys must be empty blocks, unknown ones are skipped whole, and data that ends between keys
// counts as the end of the effect.
int CMdlLoader::readEffect()
{
    nextString();
    expectKeyword("{");
    for (;;) {
        nextToken();
        if (m_token.empty() || tokenHas('}')) return 0;
        if (m_token == "DESC") {
            expectKeyword("{");
            for (;;) {
                nextToken();
                if (m_token.empty() || tokenHas('}')) break;
                if (m_token == "NAME" || m_token == "MTRL") {
                    expectKeyword("{");
                    expectKeyword("}");
                } else {
                    skipBlock();
                }
            }
        } else if (m_token == "MTRL" || m_token == "TXFL") {
            expectKeyword("{");
            expectKeyword("}");
        } else {
            skipBlock();
        }
    }
}

// Accepts only a name followed by an empty block; anything between the braces throws a grammar
// error.
int CMdlLoader::readCollision()
{
    nextString();
    expectKeyword("{");
    expectKeyword("}");
    return 0;
}

bool CMdlLoader::deferChunk(uint32_t found, SDeferredChunks& chunks)
{
    std::vector<uint32_t>* list = found == tag("MESH")   ? &chunks.meshes
                                  : found == tag("MRPH") ? &chunks.morphs
                                  : found == tag("AMST") ? &chunks.animations
                                  : found == tag("EFCT") ? &chunks.effects
                                  : found == tag("CLSN") ? &chunks.collisions
                                                         : nullptr;
    // When called from a scan handler the position is already 4 bytes past the tag's start, so the
    // noted offset is where the chunk's content begins.
    if (list) list->push_back(position);
    return list != nullptr;
}

int CMdlLoader::readDeferredChunks(const SDeferredChunks& chunks)
{
    // The calls go through pointers to virtual members, so the concrete reader's own versions run.
    // Their return values are not looked at; a failure leaves the loop as an exception and
    // finalize is then not reached.
    auto readEach = [this](const std::vector<uint32_t>& positions, auto read) {
        for (uint32_t at : positions) {
            position = at;
            (this->*read)();
        }
    };
    readEach(chunks.meshes, &CMdlLoader::readMesh);
    readEach(chunks.morphs, &CMdlLoader::readMorph);
    readEach(chunks.animations, &CMdlLoader::readAnimation);
    readEach(chunks.effects, &CMdlLoader::readEffect);
    readEach(chunks.collisions, &CMdlLoader::readCollision);
    finalize();
    return 0;
}

int CMdlLoader::finalize()
{
    for (SModelMesh& mesh : model->getMeshes()) finalizeMesh(mesh);
    hangRootFrame();
    return 0;
}

void CMdlLoader::finalizeMesh(SModelMesh& mesh)
{
    // A second load finalizes every mesh again: drop what the first made.
    mesh.releaseDrawObjects();
    // Done before the device test, so the vertex buffer is built even when there is no device.
    if (mesh.vertexBuffer) mesh.vertexBuffer->Build();
    if (!device) return;
    mesh.constants = device->CreateConstantBufferSet();
    if (mesh.constants) {
        mesh.constants->CreateBuffer(0, 320);
        if (mesh.skinned) mesh.constants->CreateBuffer(1, 16388);
        // Slot 2 is made only for a mesh that has morphs by now, which is why finalize follows the
        // morph chunks. A mesh that gets its first morph later has the slot created by
        // applyMorphTarget.
        if (!mesh.morphs.empty()) mesh.constants->CreateBuffer(2, 20);
        Vurne::IConstantBuffer** slots[] = {&mesh.meshConstants, &mesh.boneConstants, &mesh.morphConstants};
        for (int i = 0; i < 3; ++i) {
            *slots[i] = mesh.constants->GetBuffer(i);
            // The mesh holds its own reference to each buffer, besides the set's; applyMorphTarget
            // relies on it when it releases the old morph buffer.
            if (*slots[i]) (*slots[i])->AddRef();
        }
    }
    mesh.deviceState = device->CreateDeviceState();
    if (Vurne::IDeviceState* state = mesh.deviceState) {
        // The program is set with the combined size of both streams, so it has to be set again
        // whenever a morph stream is added.
        const uint32_t streams = mesh.vertexBuffer ? mesh.vertexBuffer->GetMorphStreamSize() +
                                                         mesh.vertexBuffer->GetBaseStreamSize()
                                                   : 0;
        state->SetProgram(72, static_cast<int>(streams));
        state->SetColorWriteMask(0, 0, 0, 0);
        state->DisableDepth();
        state->SetRasterMode(2);
        state->SetConstantBufferSet(mesh.constants);
        const float border[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        state->SetSampler(7, 1, 1, border);
    }
    for (SModelSubset& subset : mesh.subsets) {
        // Objects left from an earlier finalize are released before the pointers are overwritten,
        // otherwise they would leak.
        Vurne::SafeRelease(subset.constants);
        Vurne::SafeRelease(subset.deviceState);
        subset.constants = device->CreateConstantBufferSet();
        if (subset.constants) {
            // The subsets share the mesh's buffers instead of owning copies. When the mesh gets a
            // new morph buffer, it therefore has to be set in each subset's set again.
            subset.constants->SetBuffer(0, mesh.meshConstants);
            subset.constants->SetBuffer(1, mesh.boneConstants);
            subset.constants->SetBuffer(2, mesh.morphConstants);
        }
        subset.deviceState = device->CreateDeviceState();
        if (Vurne::IDeviceState* state = subset.deviceState) {
            state->SetColorWriteMask(0, 1, 1, 1);
            state->SetDepthState(1, 1, 3);
            state->SetRasterMode(2);
            state->SetConstantBufferSet(subset.constants);
        }
    }
}

void CMdlLoader::hangRootFrame()
{
    const std::vector<CModelFrame*>& frames = model->getFrames();
    if (frames.empty()) return;
    // makeFrame appends frames in pre-order, so the first one is the root of the hierarchy.
    CModelFrame* root = frames.front();
    // A second load finds the root already under the model and leaves it there.
    if (root->getParent() != model) root->setParent(model);
}

void CMdlLoader::applyMorphTarget(SModelMesh& target, const std::string& name, std::vector<SMorphVertex> list)
{
    // A morph already stored under this name is replaced.
    target.morphs[name] = std::move(list);
    Vurne::IMeshBuffer* buffer = target.vertexBuffer;
    // With a morph stream already present the stream sizes and buffers stay as they are, so
    // storing the list is enough.
    if (!buffer || buffer->GetMorphStreamSize() != 0) return;
    // From here on the order matters: the stream is enabled and built first, then its new size
    // goes into the program, then the constant buffer is created and passed to the subsets.
    buffer->EnableMorph();
    buffer->Build();
    if (target.deviceState)
        target.deviceState->SetProgram(
            72, static_cast<int>(buffer->GetMorphStreamSize() + buffer->GetBaseStreamSize()));
    if (!target.constants) return;
    target.constants->CreateBuffer(2, 20);
    // Drops the reference to the previous buffer before the pointer is replaced by the one just
    // created in slot 2.
    Vurne::SafeRelease(target.morphConstants);
    target.morphConstants = target.constants->GetBuffer(2);
    if (target.morphConstants) target.morphConstants->AddRef();
    for (SModelSubset& subset : target.subsets)
        if (subset.constants) subset.constants->SetBuffer(2, target.morphConstants);
}

std::vector<SModelSubset> CMdlLoader::subsetsFromMaterialNumbers(const std::vector<uint32_t>& numbers)
{
    std::vector<SModelSubset> subsets;
    for (size_t face = 0; face < numbers.size(); ++face) {
        // The numbers 5, 5, 2, 2, 2, 5 give three subsets with start indices 0, 6 and 15 and face
        // counts 2, 3 and 1. A number that returns later opens a new subset, as a subset is one
        // unbroken run of faces.
        if (face == 0 || numbers[face] != numbers[face - 1]) {
            SModelSubset subset;
            subset.startIndex = static_cast<uint32_t>(face * 3);
            subsets.push_back(std::move(subset));
        }
        // back() is valid because face 0 always opens a subset.
        ++subsets.back().faceCount;
    }
    return subsets;
}

std::vector<SModelSubset> CMdlLoader::subsetsFromRanges(
    const std::vector<std::pair<uint32_t, uint32_t>>& ranges, uint32_t faceCount, std::vector<bool>& invalid)
{
    std::vector<SModelSubset> subsets(ranges.size());
    invalid.assign(ranges.size(), false);
    for (size_t i = 0; i < ranges.size(); ++i) {
        const auto [s, e] = ranges[i];
        // A single range may name the face count as its end (exclusive then).
        const bool exclusiveEnd = ranges.size() == 1 && e == faceCount;
        if (s > e || (exclusiveEnd ? e > faceCount : e >= faceCount)) {
            // The entry keeps its place with default values, so entry k of the material list still
            // belongs to range k.
            invalid[i] = true;
            continue;
        }
        subsets[i].startIndex = s * 3;
        subsets[i].faceCount = exclusiveEnd ? e - s : e - s + 1;
    }
    return subsets;
}

void CMdlLoader::dropSubsets(SModelMesh& mesh, const std::vector<bool>& invalid)
{
    // The order of the survivors is kept, and a subset without a flag of its own counts as valid.
    std::vector<SModelSubset> kept;
    for (size_t i = 0; i < mesh.subsets.size(); ++i)
        if (i >= invalid.size() || !invalid[i]) kept.push_back(std::move(mesh.subsets[i]));
    mesh.subsets = std::move(kept);
}

bool CMdlLoader::placeInfluence(SSkinInfluence& vertex, float w, uint8_t bone, int limit,
                                int32_t& maxInfluences)
{
    // Slots fill from 0 upward, so the slot found equals the number of bones the vertex already
    // has. A third bone lands in slot 2 and raises maxInfluences to 3 if it was lower; it gathers
    // the largest number over all calls sharing it.
    for (int slot = 0; slot < limit; ++slot) {
        if (vertex.bones[slot] != SSkinInfluence::kFreeSlot) continue;
        vertex.weights[slot] = w;
        vertex.bones[slot] = bone;
        if (maxInfluences < slot + 1) maxInfluences = slot + 1;
        return true;
    }
    return false;
}

int CMdlLoader::influenceLimit(const SModelMesh& mesh)
{
    const int limit = mesh.vertexBuffer ? mesh.vertexBuffer->GetMaxInfluences() : 4;
    // A limit of 8 becomes 4 and a negative one 0; with 0, placeInfluence finds no slot and
    // returns false.
    return limit < 0 ? 0 : limit > 4 ? 4 : limit;
}

void CMdlLoader::applySkin(SModelMesh& mesh, const std::vector<SSkinInfluence>& influences,
                           const std::vector<std::string>& boneNames, int32_t maxInfluences)
{
    // Static because boneMatrices keeps its address, which has to stay valid after this call.
    static const Vurne::Matrix4x4 identity;
    mesh.skinned = 1;
    mesh.maxInfluences = maxInfluences;
    if (mesh.vertexBuffer) {
        mesh.vertexBuffer->EnableSkinning();
        mesh.vertexBuffer->SetSkinWeights(influences.data(), static_cast<int>(influences.size()),
                                          static_cast<int>(sizeof(SSkinInfluence)));
    }
    mesh.boneCount = static_cast<int32_t>(boneNames.size());
    mesh.boneMatrices.clear();
    for (const std::string& name : boneNames) {
        const CModelFrame* frame = model->findFrame(name);
        // Stores addresses, not copies, so later changes to a frame's skinMatrix show through the
        // mesh, and the frame has to outlive that use. A bone without a frame still takes an
        // entry, which keeps the positions of the following bones unchanged.
        mesh.boneMatrices.push_back(frame ? &frame->skinMatrix : &identity);
    }
}

void CMdlLoader::storeBoneOffset(SModelMesh& mesh, const std::string& name, const Vurne::Matrix4x4& offset)
{
    // The mesh keeps the offset under the bone's name even when no such frame exists. A frame
    // holds a single offset, so the last one stored for it stands there.
    mesh.boneOffsets[name] = offset;
    if (CModelFrame* frame = model->findFrame(name)) frame->offsetMatrix = offset;
}

void CMdlLoader::storeMorph(SModelMesh& base, const std::string& name, std::vector<SMorphVertex> list,
                            bool haveNormals)
{
    // A mesh without vertices has nothing to morph, so the list is dropped.
    if (base.vertexCount == 0) return;
    if (!haveNormals) {
        // The normals are a flat array of three floats per vertex: vertex 2 uses elements 6, 7 and
        // 8. Without a buffer or normals the list keeps what it came with.
        const float* normals = base.vertexBuffer ? base.vertexBuffer->GetNormals() : nullptr;
        // The buffer's normals are either none or one per vertex (a new
        // vertex count clears them).
        for (size_t v = 0; normals && v < list.size() && v < base.vertexCount; ++v)
            list[v].normal = {normals[v * 3], normals[v * 3 + 1], normals[v * 3 + 2]};
    }
    // Nothing is built here; finalizeMesh does that later and also sees from the stored morph that
    // slot 2 is needed.
    if (base.vertexBuffer) base.vertexBuffer->EnableMorph();
    base.morphs[name] = std::move(list);
}

bool CMdlLoader::checkMeshRanges(SModelMesh& mesh, uint32_t maxIndex)
{
    // maxIndex is the highest vertex index the faces use: with 4 vertices 3 passes and 4 fails. A
    // mesh without faces has no index to check.
    if (mesh.faceCount > 0 && maxIndex >= mesh.vertexCount) return false;
    std::vector<bool> outside(mesh.subsets.size(), false);
    for (size_t i = 0; i < mesh.subsets.size(); ++i) {
        const SModelSubset& subset = mesh.subsets[i];
        // Summed in 64 bits so that a huge face count cannot wrap. Start index 30 with 5 faces
        // ends at face 15, which is outside a mesh of 14 faces.
        outside[i] = static_cast<uint64_t>(subset.startIndex / 3) + subset.faceCount > mesh.faceCount;
    }
    dropSubsets(mesh, outside);
    return true;
}

int CMdlLoader::loadMorphTarget(const std::string& meshName)
{
    // A morph target needs the model's mesh of that name.
    SModelMesh* target = model->findMesh(meshName);
    if (!target) raiseFormatError("no mesh for the morph target");
    // Sets the position to 0 and loads the bytes that scan walks over, so it has to come first.
    beginEntry();
    std::vector<uint32_t> meshes;
    // The mesh positions are only noted here and read after the scan, so a version tag standing
    // behind a mesh chunk still applies to it.
    scan({tag("VRSN"), tag("MESH")}, [&](uint32_t found) {
        if (found == tag("VRSN"))
            readVersion();
        else if (found == tag("MESH"))
            meshes.push_back(position);
        else
            return false;
        return true;
    });
    // Each mesh chunk found goes to the one target looked up above.
    for (uint32_t at : meshes) {
        position = at;
        readMorphTarget(*target);
    }
    return 0;
}

}  // namespace Vaskel
