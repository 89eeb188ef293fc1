/*
 * Builds frames, meshes, skins, morphs and motions of the model from tagged binary chunks that
 * share one read position. The entry methods load and loadAnimation scan for known tags and pass
 * control to a reader, which works through nested tags until a closing brace or the end of the
 * data. Runs of binary numbers go through a local reader from fieldReader, and commit then moves
 * the shared position past them. The version selects the layout of material lists and motions, so
 * it has to be set before those are read.
 */
#include "Model/CMdlLoaderBin.h"

#include <cstring>
#include <memory>

#include "Model/CModelAnimation.h"
#include "Model/CModelBase.h"
#include "Model/CModelFrame.h"
#include "Vurne/IMeshBuffer.h"
#include "Vurne/IRenderDevice.h"

namespace Vaskel {

namespace {

constexpr uint32_t kMaxIndexName = 259;
// A track table entry without its name: key index, name length, two matrices.
constexpr uint64_t kTrackEntryBytes = 4 + 4 + 64 + 64;

struct SReleaseObject {
    void operator()(CObject* object) const { object->release(); }
};

}  // namespace

std::string CMdlLoaderBin::readCString()
{
    int c = peekByte();
    while (c == ' ' || c == '\t') {
        ++position;
        c = peekByte();
    }
    std::string text;
    while (c > 0) {
        // Bytes past the limit are still stepped over, so the position ends behind the terminator
        // and not inside an overlong name.
        if (text.size() < kMaxTokenLength) text.push_back(static_cast<char>(c));
        ++position;
        c = peekByte();
    }
    if (c == 0) ++position;
    return text;
}

void CMdlLoaderBin::skipNewlines()
{
    for (int c = peekByte(); c == '\r' || c == '\n'; c = peekByte()) ++position;
}

void CMdlLoaderBin::skipTextSeparators()
{
    for (int c = peekByte(); c == ' ' || c == '\t' || c == '\r' || c == '\n'; c = peekByte()) ++position;
}

// One call takes at most one brace, which matters in front of binary numbers: a count of 123
// starts with byte 0x7B, the same as '{', and has to be left for the reader. Line breaks are
// skipped only on request for the same reason, as a count of 10 starts with byte 0x0A, a line
// feed.
int CMdlLoaderBin::skipBrace(bool skipLines)
{
    if (skipLines) skipNewlines();
    const int c = peekByte();
    if (c != '{' && c != '}') return 0;
    ++position;
    if (skipLines) skipNewlines();
    return c;
}

void CMdlLoaderBin::readVersion()
{
    skipBrace();
    version = static_cast<uint32_t>(readInt());
    skipBrace();
}

bool CMdlLoaderBin::readMatrix(Vurne::Matrix4x4& matrix)
{
    ByteIO::CByteReader fields = fieldReader();
    for (float& value : matrix.m) value = fields.f32();
    if (!fields) {
        // Jumping to the end stops the loop of each enclosing readFrame too, so the recursion
        // unwinds instead of taking leftover matrix bytes for tags.
        position = size;
        return false;
    }
    commit(fields);
    return true;
}

// A nested FRME recurses with this frame as parent; its result can be ignored because makeFrame
// has already been given the parent. Both ways out of the loop reach leaveFrame, which has to pair
// with enterFrame.
CModelFrame* CMdlLoaderBin::readFrame(CModelFrame* parent)
{
    enterFrame();
    CModelFrame* frame = makeFrame(readCString(), parent);
    skipBrace();
    while (!atEnd()) {
        if (skipBrace() == '}') break;
        const uint32_t found = readTag();
        if (found == tag("FRME")) {
            readFrame(frame);
        } else if (found == tag("TRNS")) {
            skipBrace();
            Vurne::Matrix4x4 matrix;
            if (!readMatrix(matrix)) break;
            skipBrace();
            frame->setLocalMatrix(matrix);
            frame->bindMatrix = matrix;
            frame->blendSourceMatrix = matrix;
        } else {
            position = position < size ? position + 1 : size;
        }
    }
    leaveFrame();
    return frame;
}

// Each vertex is a 16-byte record, three floats and four colour bytes, handed to the buffer as
// stored. The count is kept even without a buffer, because readVertexArray compares against it and
// readBone sizes its table by it. VRTX therefore has to come before those chunks.
bool CMdlLoaderBin::readPositions(SModelMesh& mesh)
{
    skipBrace();
    ByteIO::CByteReader fields = fieldReader();
    const uint32_t count = fields.u32();
    std::vector<uint8_t> records = fields.bytes(static_cast<size_t>(count) * 16);
    if (!fields) return false;
    commit(fields);
    skipBrace();
    if (Vurne::IMeshBuffer* buffer = mesh.vertexBuffer) {
        // Normals of another vertex count no longer fit.
        if (count != mesh.vertexCount) buffer->SetNormals(nullptr, 0);
        buffer->SetVertexCount(static_cast<int>(count));
        buffer->SetPositions(records.data(), static_cast<int>(count), 16);
    }
    mesh.vertexCount = count;
    return true;
}

bool CMdlLoaderBin::readFaces(SModelMesh& mesh, uint32_t& maxIndex)
{
    skipBrace();
    ByteIO::CByteReader fields = fieldReader();
    const uint32_t faces = fields.u32();
    // The product needs 64 bits: 1431655766 faces times 3 would wrap to 2 in 32 bits and pass the
    // size test.
    const uint64_t indexCount = uint64_t{faces} * 3;
    // The index width follows from the number of indices, not of vertices: 21844 faces give 65532
    // indices of 2 bytes, 21845 faces give 65535 indices of 4 bytes.
    const uint32_t width = indexCount < 65535 ? 2 : 4;
    if (!fields.fits(indexCount, width)) return false;
    std::vector<uint8_t> indices = fields.bytes(static_cast<size_t>(indexCount * width));
    if (!fields) return false;
    commit(fields);
    skipBrace();
    // Starts afresh with each FACE chunk, since a later one replaces the indices and the old
    // maximum no longer applies.
    maxIndex = 0;
    for (size_t i = 0; i < indexCount; ++i) {
        uint32_t index = 0;
        if (width == 2)
            index = static_cast<uint32_t>(indices[i * 2] | indices[i * 2 + 1] << 8);
        else
            std::memcpy(&index, &indices[i * 4], 4);
        if (index > maxIndex) maxIndex = index;
    }
    mesh.faceCount = faces;
    if (Vurne::IMeshBuffer* buffer = mesh.vertexBuffer) {
        buffer->SetIndexCount(static_cast<int>(indexCount));
        buffer->SetIndices(indices.data(), static_cast<int>(indexCount), static_cast<int>(width));
    }
    return true;
}

// The strides passed by readMesh, 12, 24 and 8 bytes, stand for 3, 6 and 2 floats per vertex. On
// false the position has not moved past the array, and readMesh drops the mesh.
bool CMdlLoaderBin::readVertexArray(SModelMesh& mesh, uint32_t stride, std::vector<uint8_t>& out)
{
    skipBrace();
    ByteIO::CByteReader fields = fieldReader();
    const uint32_t count = fields.u32();
    if (!fields || count != mesh.vertexCount) return false;
    out = fields.bytes(static_cast<size_t>(count) * stride);
    if (!fields) return false;
    commit(fields);
    skipBrace();
    return true;
}

bool CMdlLoaderBin::readSubsets(SModelMesh& mesh)
{
    skipBrace();
    ByteIO::CByteReader fields = fieldReader();
    std::vector<bool> invalid;
    uint32_t materialCount = 0;
    if (version == 0) {
        const uint32_t count = fields.u32();
        // Version 0 stores one material number per face, so FACE has to come before MLST.
        if (!fields || count != mesh.faceCount || !fields.fits(count, 4)) return false;
        std::vector<uint32_t> numbers(count);
        for (uint32_t& number : numbers) number = fields.u32();
        materialCount = fields.u32();
        if (!fields) return false;
        mesh.subsets = subsetsFromMaterialNumbers(numbers);
    } else {
        materialCount = fields.u32();
        // Each material has a pair of 4-byte numbers here. The size test stands before the
        // allocation, as a count of 0xFFFFFFFF would otherwise ask for about 32 GiB.
        if (!fields || !fields.fits(materialCount, 8)) return false;
        std::vector<std::pair<uint32_t, uint32_t>> ranges(materialCount);
        for (auto& [s, e] : ranges) {
            s = fields.u32();
            e = fields.u32();
        }
        if (!fields) return false;
        mesh.subsets = subsetsFromRanges(ranges, mesh.faceCount, invalid);
    }
    // The position has to be moved on before readMaterial, which continues from it.
    commit(fields);
    if (materialCount != 0) {
        readMaterial(mesh);
        // The material list is text: the separators after its closing brace
        // belong to it, not to the binary chunk that follows.
        skipTextSeparators();
    }
    dropSubsets(mesh, invalid);
    return true;
}

// The chunks are gathered in a local mesh that joins the model only at the end, so an early return
// leaves no half-read mesh there. The result is 0 for a kept and a dropped mesh alike.
int CMdlLoaderBin::readMesh()
{
    SModelMesh mesh;
    mesh.sourceName = fileName;
    mesh.name = readCString();
    mesh.vertexBuffer = device ? device->CreateMeshBuffer() : nullptr;
    skipBrace();
    uint32_t maxIndex = 0;
    while (!atEnd()) {
        if (skipBrace() == '}') break;
        const uint32_t found = readTag();
        // Set anew for each chunk. The result of readBone is not looked at, so a rejected skin
        // does not by itself drop the mesh.
        bool whole = true;
        std::vector<uint8_t> values;
        if (found == tag("VRTX")) {
            whole = readPositions(mesh);
        } else if (found == tag("FACE")) {
            whole = readFaces(mesh, maxIndex);
        } else if (found == tag("NRML")) {
            whole = readVertexArray(mesh, 12, values);
            if (whole && mesh.vertexBuffer)
                mesh.vertexBuffer->SetNormals(reinterpret_cast<const float*>(values.data()),
                                              static_cast<int>(mesh.vertexCount));
        } else if (found == tag("TSPC")) {
            whole = readVertexArray(mesh, 24, values);
            if (whole && mesh.vertexBuffer)
                mesh.vertexBuffer->SetTangents(reinterpret_cast<const float*>(values.data()),
                                               static_cast<int>(mesh.vertexCount));
        } else if (found == tag("TXUV")) {
            whole = readVertexArray(mesh, 8, values);
            if (whole && mesh.vertexBuffer)
                mesh.vertexBuffer->SetTexCoords(reinterpret_cast<const float*>(values.data()),
                                                static_cast<int>(mesh.vertexCount));
        } else if (found == tag("MLST")) {
            whole = readSubsets(mesh);
        } else if (found == tag("SKIN")) {
            readBone(mesh);
        } else if (!atEnd()) {
            skipBlock();
        }
        // A chunk that does not match the mesh drops the mesh (and its buffer).
        if (!whole) return 0;
    }
    // Checked after the loop and not in readFaces, since a VRTX chunk may follow FACE and change
    // the vertex count.
    if (!checkMeshRanges(mesh, maxIndex)) return 0;
    mesh.frame = model->findFrame(mesh.name);
    model->getMeshes().push_back(std::move(mesh));
    return 0;
}

// Influences are gathered per vertex and reach applySkin only at the closing brace. Data that ends
// early, a vertex number out of range or a refused influence returns before that, so a partial
// table is not applied.
int CMdlLoaderBin::readBone(SModelMesh& mesh)
{
    std::vector<SSkinInfluence> influences(mesh.vertexCount);
    std::vector<std::string> boneNames;
    int32_t maxInfluences = 0;
    const int limit = influenceLimit(mesh);
    skipBrace();
    while (!atEnd()) {
        if (skipBrace() == '}') {
            applySkin(mesh, influences, boneNames, maxInfluences);
            return 0;
        }
        const uint32_t found = readTag();
        if (found != tag("BONE")) {
            if (!atEnd()) skipBlock();
            continue;
        }
        skipBrace();
        const std::string name = readCString();
        ByteIO::CByteReader fields = fieldReader();
        const uint32_t count = fields.u32();
        // Per influence 4 bytes of vertex number and 4 of weight, stored as two separate runs. The
        // matrix behind them is covered by the reader test further down.
        if (!fields.fits(count, 8)) return 0;
        std::vector<uint32_t> vertices(count);
        std::vector<float> weights(count);
        for (uint32_t& v : vertices) v = fields.u32();
        for (float& w : weights) w = fields.f32();
        Vurne::Matrix4x4 offset;
        for (float& value : offset.m) value = fields.f32();
        if (!fields) return 0;
        commit(fields);
        skipBrace();
        // Bone index 255 marks a free slot, so a 256th bone cannot be named.
        const size_t bone = boneNames.size();
        for (uint32_t i = 0; i < count; ++i) {
            // The bone test has to stand before the cast to uint8_t, which would turn 256 into 0
            // and credit the weights to the first bone.
            if (vertices[i] >= influences.size() || bone >= SSkinInfluence::kFreeSlot) return 0;
            if (!placeInfluence(influences[vertices[i]], weights[i], static_cast<uint8_t>(bone), limit,
                                maxInfluences))
                return 0;
        }
        storeBoneOffset(mesh, name, offset);
        // Added last, because the size of this list is the index of the next bone: with two names
        // stored, the third bone gets index 2.
        boneNames.push_back(name);
    }
    return 0;
}

// BASE has to come before VRTX and NRML: it finds the mesh and sizes the list by its vertex count.
// Without it those chunks end the morph, and nothing is stored.
int CMdlLoaderBin::readMorph()
{
    const std::string name = readCString();
    skipBrace();
    SModelMesh* base = nullptr;
    std::vector<SMorphVertex> list;
    bool haveVertices = false;
    bool haveNormals = false;
    while (!atEnd()) {
        if (skipBrace() == '}') break;
        const uint32_t found = readTag();
        if (found == tag("BASE")) {
            skipBrace();
            base = model->findSourceMesh(fileName, readCString());
            skipBrace();
            if (!base) return 0;
            list.assign(base->vertexCount, SMorphVertex{});
        } else if (found == tag("STRM")) {
            skipBrace();
            ByteIO::CByteReader fields = fieldReader();
            fields.u32();
            commit(fields);
            skipBrace();
        } else if (found == tag("VRTX") || found == tag("NRML")) {
            const bool normals = found == tag("NRML");
            skipBrace();
            ByteIO::CByteReader fields = fieldReader();
            const uint32_t count = fields.u32();
            if (!base || count != base->vertexCount || !fields.fits(count, 12)) return 0;
            for (SMorphVertex& vertex : list) {
                Vurne::Vector3D& to = normals ? vertex.normal : vertex.position;
                // A braced list evaluates its elements from left to right, so the three reads land
                // in x, y, z order; plain function arguments would not guarantee that.
                to = {fields.f32(), fields.f32(), fields.f32()};
            }
            if (!fields) return 0;
            commit(fields);
            skipBrace();
            (normals ? haveNormals : haveVertices) = true;
        } else if (!atEnd()) {
            skipBlock();
        }
    }
    // A morph without target positions would collapse the mesh: it is not kept.
    if (base && haveVertices) storeMorph(*base, name, std::move(list), haveNormals);
    return 0;
}

// A version above 2 reads nothing. As version is unsigned, a negative number in the file ends up
// here too: -1 becomes 4294967295.
int CMdlLoaderBin::readAnimation()
{
    if (version <= 1) return readAnimationSet();
    if (version == 2) return readAnimationV2();
    return 0;
}

int CMdlLoaderBin::readAnimationSet()
{
    skipBrace();
    while (!atEnd()) {
        if (skipBrace() == '}') break;
        const uint32_t found = readTag();
        if (found == tag("ANIM")) {
            skipBrace();
            while (!atEnd()) {
                if (skipBrace() == '}') break;
                const uint32_t item = readTag();
                if (item == tag("FRME") || item == tag("AKEY") || item == tag("SAME")) {
                    skipBrace();
                    skipBrace();
                }
            }
        } else if (found == tag("LOOP") || found == tag("OFST")) {
            skipBrace();
            skipBrace();
        }
    }
    return 0;
}

// Fills a motion from the header, the optional INDX table and the required AKEY matrices.
// Registering it is the last step, so an earlier return leaves the library as it was; the local
// reference is released on each way out, after registration too.
int CMdlLoaderBin::readAnimationV2()
{
    const std::string name = readCString();
    skipBrace();
    ByteIO::CByteReader header = fieldReader();
    // The sign has to survive the conversion: taken as unsigned, -30 would become 4294967266 and
    // count as playable.
    const auto speed = static_cast<float>(static_cast<int32_t>(header.u32()));
    const uint32_t frameCount = header.u32();
    const uint32_t trackCount = header.u32();
    if (!header) return 0;
    commit(header);

    std::unique_ptr<CModelAnimation, SReleaseObject> motion(new CModelAnimation(name));
    motion->loaded = 1;
    motion->speed = speed;
    motion->originalSpeed = speed;
    motion->lengthMs = static_cast<float>(frameCount) / speed * 1000.0f;
    // A motion that cannot be played as stored is read to its end and dropped.
    bool playable = speed >= 0.0f;

    uint32_t found = readTag();
    if (found == tag("INDX")) {
        skipBrace();
        // An entry takes at least 136 bytes even with an empty name, so 10 tracks need 1360. An
        // impossible track count is refused before the loop.
        if (uint64_t{trackCount} * kTrackEntryBytes > bytesLeft()) return 0;
        for (uint32_t t = 0; t < trackCount; ++t) {
            ByteIO::CByteReader fields = fieldReader();
            const uint32_t keyIndex = fields.u32();
            const uint32_t nameLength = fields.u32();
            if (!fields || nameLength > kMaxIndexName) return 0;
            const std::string frameName = fields.text(nameLength);
            Vurne::Matrix4x4 first, second;
            for (float& value : first.m) value = fields.f32();
            for (float& value : second.m) value = fields.f32();
            if (!fields) return 0;
            commit(fields);
            if (keyIndex >= trackCount) playable = false;
            // An entry whose frame is not found adds no track, but its bytes are consumed and its
            // keys still count in the AKEY block.
            if (CModelFrame* frame = model->findFrame(frameName))
                motion->addTrack(frame, first, second, keyIndex);
        }
        skipBrace();
        found = readTag();
    }
    if (found != tag("AKEY")) return 0;
    skipBrace();
    // In 32 bits, 65536 frames times 65536 tracks would wrap to 0, and the size test would accept
    // a block without keys.
    const uint64_t keyCount = uint64_t{frameCount} * trackCount;
    ByteIO::CByteReader fields = fieldReader();
    if (!fields.fits(keyCount, sizeof(Vurne::Matrix4x4))) return 0;
    motion->keys.resize(static_cast<size_t>(keyCount));
    for (Vurne::Matrix4x4& key : motion->keys)
        for (float& value : key.m) value = fields.f32();
    if (!fields) return 0;
    commit(fields);
    skipBrace();
    if (!playable) return 0;
    motion->trackCount = trackCount;
    motion->frameCount = frameCount;
    motion->lengthMs = static_cast<float>(frameCount) / speed * 1000.0f;
    model->registerMotion(name, motion.get());
    return 0;
}

// Here a wrong vertex count raises an error, while the other count checks in this class return
// quietly. NRML is compared with the list that VRTX filled, so it has to come second.
int CMdlLoaderBin::readMorphTarget(SModelMesh& target)
{
    const std::string name = readCString();
    skipBrace();
    std::vector<SMorphVertex> list;
    bool haveVertices = false;
    while (!atEnd()) {
        if (skipBrace() == '}') break;
        const uint32_t found = readTag();
        if (found == tag("VRTX")) {
            skipBrace();
            ByteIO::CByteReader fields = fieldReader();
            const uint32_t count = fields.u32();
            if (fields && count != target.vertexCount) raiseError("頂点数が対象メッシュと不一致");
            if (!fields.fits(count, 16)) return 0;
            list.assign(count, SMorphVertex{});
            for (SMorphVertex& vertex : list) {
                vertex.position = {fields.f32(), fields.f32(), fields.f32()};
                fields.u32();  // the colour bytes
            }
            if (!fields) return 0;
            commit(fields);
            skipBrace();
            haveVertices = true;
        } else if (found == tag("NRML")) {
            skipBrace();
            ByteIO::CByteReader fields = fieldReader();
            const uint32_t count = fields.u32();
            if (!fields || count != list.size() || !fields.fits(count, 12)) return 0;
            for (SMorphVertex& vertex : list) vertex.normal = {fields.f32(), fields.f32(), fields.f32()};
            if (!fields) return 0;
            commit(fields);
            skipBrace();
        } else if (!atEnd()) {
            skipBlock();
        }
    }
    if (haveVertices) applyMorphTarget(target, name, std::move(list));
    return 0;
}

// Versions and root frames are read during the scan. MESH, MRPH, AMST, EFCT and CLSN have no
// branch of their own and depend on deferChunk; they are read afterwards, when the frames that
// meshes look up by name are already in the model.
int CMdlLoaderBin::load()
{
    beginEntry();
    SDeferredChunks chunks;
    scan({tag("MESH"), tag("MRPH"), tag("AMST"), tag("EFCT"), tag("CLSN"), tag("VRSN"), tag("FRME"),
          tag("TXFL"), tag("PHSX")},
         [&](uint32_t found) {
             if (deferChunk(found, chunks)) return true;
             if (found == tag("VRSN")) {
                 readVersion();
             } else if (found == tag("FRME")) {
                 // "FRME{" stands inside motion chunks; it is no root frame.
                 if (peekByte() != '{') readFrame(nullptr);
             } else if (found == tag("TXFL")) {
                 skipBrace();
                 nextString();
                 skipBrace();
             } else if (found != tag("PHSX")) {
                 return false;
             }
             return true;
         });
    return readDeferredChunks(chunks);
}

int CMdlLoaderBin::loadAnimation()
{
    beginEntry();
    // Nothing is deferred here, so the version known when a chunk is found decides, and VRSN has
    // to come first. In versions 0 and 1 ANIM is accepted only inside AMST, where readAnimationSet
    // walks over it.
    scan({tag("VRSN"), tag("ANIM"), tag("AMST")}, [&](uint32_t found) {
        if (found == tag("VRSN"))
            readVersion();
        else if (found == tag("ANIM") && version == 2)
            readAnimationV2();
        else if (found == tag("AMST") && version <= 1)
            readAnimationSet();
        else
            return false;
        return true;
    });
    return 0;
}

}  // namespace Vaskel
