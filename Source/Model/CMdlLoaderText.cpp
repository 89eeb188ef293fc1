/*
 * Builds frames, meshes, skins and morphs of the model from a stream of text tokens. A block
 * reader passes the opening brace with expectKeyword, then loops over nextToken, compares token()
 * with the tags it knows, and stops at a token holding '}' or at an empty one, which marks the end
 * of the data. token() is shared state, so it has to be used or copied before more is read. The
 * version selects the layout of vertices and material lists and has to be set before them. Counts
 * that contradict the mesh raise errors.
 */
#include "Model/CMdlLoaderText.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "Model/CModelBase.h"
#include "Model/CModelFrame.h"
#include "Vurne/IMeshBuffer.h"
#include "Vurne/IRenderDevice.h"

namespace Vaskel {

namespace {

// A colour value 0..1 as a byte: value x 255 as a float, truncated toward
// zero through a saturating 64-bit conversion (NaN gives 0), low 8 bits.
uint8_t colourByte(float value)
{
    // 0.5 gives 127.5 and so 127; 1.0 gives 255. Values outside 0..1 wrap and are not clamped: 2.0
    // gives 510, whose low byte is 254, and -1.0 gives -255, whose low byte is 1.
    const auto scaled = static_cast<float>(static_cast<double>(value) * 255.0);
    int64_t whole = 0;
    // Converting NaN or a value beyond the int64_t range to an integer is undefined in C++, so
    // these cases are settled before the cast. Positive infinity ends as 255, negative infinity as
    // 0.
    if (std::isnan(scaled))
        whole = 0;
    else if (scaled >= 9.2233720368547758e18f)
        whole = std::numeric_limits<int64_t>::max();
    else if (scaled <= -9.2233720368547758e18f)
        whole = std::numeric_limits<int64_t>::min();
    else
        whole = static_cast<int64_t>(scaled);
    return static_cast<uint8_t>(static_cast<uint64_t>(whole) & 0xFF);
}

}  // namespace

void CMdlLoaderText::readVersion()
{
    expectKeyword("{");
    version = static_cast<uint32_t>(readInt());
    expectKeyword("}");
}

// The name is taken before the brace, then nested FRME blocks recurse with this frame as their
// parent. Data that ends early leaves the loop like a closing brace does, so leaveFrame still
// pairs with enterFrame.
CModelFrame* CMdlLoaderText::readFrame(CModelFrame* parent)
{
    enterFrame();
    const std::string name = nextString();
    expectKeyword("{");
    CModelFrame* frame = makeFrame(name, parent);
    for (;;) {
        nextToken();
        if (token().empty() || tokenHas('}')) break;
        if (token() == "FRME") {
            readFrame(frame);
        } else if (token() == "TRNS") {
            expectKeyword("{");
            Vurne::Matrix4x4 matrix;
            for (float& value : matrix.m) value = readFloat();
            expectKeyword("}");
            frame->setLocalMatrix(matrix);
            frame->bindMatrix = matrix;
            frame->blendSourceMatrix = matrix;
        } else {
            skipBlock();
        }
    }
    leaveFrame();
    return frame;
}

void CMdlLoaderText::readPositions(SModelMesh& mesh)
{
    expectKeyword("{");
    // From version 1 on a vertex has three coordinates and four colour values, before that only
    // the coordinates. A wrong number here would put every later token out of step.
    const uint32_t valuesEach = version >= 1 ? 7 : 3;
    const auto count = static_cast<uint32_t>(readTextCount(valuesEach));
    std::vector<uint8_t> records(static_cast<size_t>(count) * 16);
    for (uint32_t v = 0; v < count; ++v) {
        float xyz[3];
        for (float& value : xyz) value = readFloat();
        // Opaque white stands in when the text has no colours, so the buffer gets full 16-byte
        // records in either case.
        uint8_t colour[4] = {255, 255, 255, 255};
        if (version >= 1)
            for (uint8_t& byte : colour) byte = colourByte(readFloat());
        // Coordinates fill bytes 0 to 11 of a record and the colour bytes 12 to 15, so vertex 2
        // starts at byte 32 and its colour at byte 44.
        std::memcpy(&records[v * 16], xyz, 12);
        std::memcpy(&records[v * 16 + 12], colour, 4);
    }
    expectKeyword("}");
    if (Vurne::IMeshBuffer* buffer = mesh.vertexBuffer) {
        if (count != mesh.vertexCount) buffer->SetNormals(nullptr, 0);
        buffer->SetVertexCount(static_cast<int>(count));
        buffer->SetPositions(records.data(), static_cast<int>(count), 16);
    }
    mesh.vertexCount = count;
}

void CMdlLoaderText::readFaces(SModelMesh& mesh, uint32_t& maxIndex)
{
    expectKeyword("{");
    const auto faces = static_cast<uint32_t>(readTextCount(3));
    const uint64_t indexCount = uint64_t{faces} * 3;
    // Same width rule as in the binary loader: 21844 faces, or 65532 indices, are narrow; 21845
    // faces, or 65535 indices, are wide.
    const bool narrow = indexCount < 65535;
    std::vector<uint8_t> indices(static_cast<size_t>(indexCount) * (narrow ? 2 : 4));
    maxIndex = 0;
    for (size_t i = 0; i < indexCount; ++i) {
        const int32_t value = readInt();
        // Narrow indices keep the low 16 bits, as stored.
        const uint32_t index = narrow ? static_cast<uint16_t>(value) : static_cast<uint32_t>(value);
        if (narrow)
            std::memcpy(&indices[i * 2], &index, 2);
        else
            std::memcpy(&indices[i * 4], &index, 4);
        // Taken from the narrowed value, so the later check judges what the buffer really holds:
        // in narrow mode 70000 is stored and compared as 4464, and -1 as 65535.
        if (index > maxIndex) maxIndex = index;
    }
    expectKeyword("}");
    mesh.faceCount = faces;
    if (Vurne::IMeshBuffer* buffer = mesh.vertexBuffer) {
        buffer->SetIndexCount(static_cast<int>(indexCount));
        buffer->SetIndices(indices.data(), static_cast<int>(indexCount), narrow ? 2 : 4);
    }
}

// Returns count times valuesEach floats in file order. The count has to equal the vertex count
// that readPositions set, so VRTX must come first; the caller supplies the error text, which tells
// normals, tangents and texture coordinates apart.
std::vector<float> CMdlLoaderText::readVertexFloats(SModelMesh& mesh, uint32_t valuesEach,
                                                    const char* mismatch)
{
    expectKeyword("{");
    const auto count = static_cast<uint32_t>(readTextCount(valuesEach));
    if (count != mesh.vertexCount) raiseError(mismatch);
    std::vector<float> values(static_cast<size_t>(count) * valuesEach);
    for (float& value : values) value = readFloat();
    expectKeyword("}");
    return values;
}

void CMdlLoaderText::readSubsets(SModelMesh& mesh)
{
    expectKeyword("{");
    std::vector<bool> invalid;
    int32_t materialCount = 0;
    if (version == 0) {
        // One material number per face, checked against the faces already read, so FACE has to
        // come before MLST. The number of materials follows the list here, while later versions
        // put it in front.
        const int32_t count = readTextCount(1);
        if (static_cast<uint32_t>(count) != mesh.faceCount) raiseError("面数とマテリアルリスト数の不一致");
        std::vector<uint32_t> numbers(static_cast<size_t>(count));
        for (uint32_t& number : numbers) number = static_cast<uint32_t>(readInt());
        materialCount = readInt();
        mesh.subsets = subsetsFromMaterialNumbers(numbers);
    } else {
        materialCount = readTextCount(2);
        std::vector<std::pair<uint32_t, uint32_t>> ranges(static_cast<size_t>(materialCount));
        for (auto& [s, e] : ranges) {
            s = static_cast<uint32_t>(readInt());
            e = static_cast<uint32_t>(readInt());
        }
        mesh.subsets = subsetsFromRanges(ranges, mesh.faceCount, invalid);
    }
    if (materialCount != 0) readMaterial(mesh);
    // The flags come from subsetsFromRanges and stay empty in version 0. They are applied after
    // readMaterial, once the material list has been read.
    dropSubsets(mesh, invalid);
}

// The mesh stays local until the last step, so it is not added to the model when a reader raises
// an error. Skipping unknown chunks as whole blocks keeps their inner tokens from being taken for
// tags of the mesh.
int CMdlLoaderText::readMesh()
{
    SModelMesh mesh;
    mesh.sourceName = fileName;
    nextToken();
    mesh.name = token();
    mesh.vertexBuffer = device ? device->CreateMeshBuffer() : nullptr;
    expectKeyword("{");
    uint32_t maxIndex = 0;
    for (;;) {
        nextToken();
        if (token().empty() || tokenHas('}')) break;
        if (token() == "VRTX") {
            readPositions(mesh);
        } else if (token() == "FACE") {
            readFaces(mesh, maxIndex);
        } else if (token() == "NRML") {
            const std::vector<float> normals = readVertexFloats(mesh, 3, "頂点数と法線数が不一致");
            if (mesh.vertexBuffer)
                mesh.vertexBuffer->SetNormals(normals.data(), static_cast<int>(mesh.vertexCount));
        } else if (token() == "TSPC") {
            const std::vector<float> frames = readVertexFloats(mesh, 6, "頂点数と接空間座標が不一致");
            if (mesh.vertexBuffer)
                mesh.vertexBuffer->SetTangents(frames.data(), static_cast<int>(mesh.vertexCount));
        } else if (token() == "TXUV") {
            const std::vector<float> uv = readVertexFloats(mesh, 2, "頂点数とテクスチャ座標数が不一致");
            if (mesh.vertexBuffer)
                mesh.vertexBuffer->SetTexCoords(uv.data(), static_cast<int>(mesh.vertexCount));
        } else if (token() == "MLST") {
            readSubsets(mesh);
        } else if (token() == "SKIN") {
            readBone(mesh);
        } else {
            skipBlock();
        }
    }
    // Waits for the end of the block, since a later VRTX chunk can still change the vertex count.
    if (!checkMeshRanges(mesh, maxIndex)) raiseError("face index past the vertices");
    mesh.frame = model->findFrame(mesh.name);
    model->getMeshes().push_back(std::move(mesh));
    return 0;
}

// Reads one bone: name, count, all vertex numbers, all weights, then the offset matrix. The whole
// record is read before the first influence is placed. The tables belong to readBone and grow from
// record to record.
void CMdlLoaderText::readBoneRecord(SModelMesh& mesh, std::vector<SSkinInfluence>& influences,
                                    std::vector<std::string>& boneNames, int32_t& maxInfluences, int limit)
{
    expectKeyword("{");
    const std::string name = nextString();
    const auto count = static_cast<uint32_t>(readTextCount(2));
    std::vector<int32_t> vertices(count);
    for (int32_t& v : vertices) v = readInt();
    std::vector<float> weights(count);
    for (float& w : weights) w = readFloat();
    Vurne::Matrix4x4 offset;
    for (float& value : offset.m) value = readFloat();
    expectKeyword("}");
    const size_t bone = boneNames.size();
    for (uint32_t i = 0; i < count; ++i) {
        // The negative test comes first, because the cast would turn -1 into 4294967295. An index
        // equal to the table size is already out of range.
        if (vertices[i] < 0 || static_cast<uint32_t>(vertices[i]) >= influences.size())
            raiseError("bone vertex past the vertices");
        // Bone index 255 marks a free slot, so a 256th bone cannot be named.
        if (bone >= SSkinInfluence::kFreeSlot ||
            !placeInfluence(influences[static_cast<size_t>(vertices[i])], weights[i],
                            static_cast<uint8_t>(bone), limit, maxInfluences))
            raiseError("ブレンディング数オーバー");
    }
    storeBoneOffset(mesh, name, offset);
    // Has to come after the loop above, since the size of this list before the addition is the
    // index of the current bone.
    boneNames.push_back(name);
}

// Collects all BONE records before anything is applied, because the number of bones can be
// compared with the buffer's limit only at the end. Without a buffer the limit is 256.
int CMdlLoaderText::readBone(SModelMesh& mesh)
{
    std::vector<SSkinInfluence> influences(mesh.vertexCount);
    std::vector<std::string> boneNames;
    int32_t maxInfluences = 0;
    const int limit = influenceLimit(mesh);
    expectKeyword("{");
    for (;;) {
        nextToken();
        if (token().empty()) return 0;  // the data ended: no skin
        if (tokenHas('}')) break;
        if (token() == "BONE")
            readBoneRecord(mesh, influences, boneNames, maxInfluences, limit);
        else
            skipBlock();
    }
    const int maxBones = mesh.vertexBuffer ? mesh.vertexBuffer->GetMaxBones() : 256;
    if (boneNames.size() > static_cast<size_t>(maxBones))
        raiseError("頂点に影響しているボーン数が限界値を超えています（" + std::to_string(boneNames.size()) +
                   "）");
    applySkin(mesh, influences, boneNames, maxInfluences);
    return 0;
}

// Target positions and normals share one list, sized by BASE, so either can come first after it.
// Normals are optional: storeMorph is told through haveNormals whether they were read.
int CMdlLoaderText::readMorph()
{
    static const char* const kNoBase = "モーフ情報の対象メッシュが不明";
    const std::string name = nextString();
    expectKeyword("{");
    SModelMesh* base = nullptr;
    std::vector<SMorphVertex> list;
    bool haveVertices = false;
    bool haveNormals = false;
    for (;;) {
        nextToken();
        if (token().empty() || tokenHas('}')) break;
        if (token() == "BASE") {
            expectKeyword("{");
            base = model->findSourceMesh(fileName, nextString());
            expectKeyword("}");
            // The next line dereferences base, so this relies on raiseFormatError not returning.
            if (!base) raiseFormatError(kNoBase);
            list.assign(base->vertexCount, SMorphVertex{});
        } else if (token() == "STRM") {
            expectKeyword("{");
            readInt();
            expectKeyword("}");
        } else if (token() == "VRTX" || token() == "NRML") {
            // Kept in a flag because the calls below read on and the current token is then a
            // different one.
            const bool normals = token() == "NRML";
            expectKeyword("{");
            const auto count = static_cast<uint32_t>(readTextCount(3));
            if (!base) raiseFormatError(kNoBase);
            if (count != base->vertexCount)
                raiseError(normals ? "モーフ法線数が不一致" : "モーフ頂点数が不一致");
            for (SMorphVertex& vertex : list) {
                Vurne::Vector3D& to = normals ? vertex.normal : vertex.position;
                to.x = readFloat();
                to.y = readFloat();
                to.z = readFloat();
            }
            expectKeyword("}");
            (normals ? haveNormals : haveVertices) = true;
        } else {
            skipBlock();
        }
    }
    // A morph without target positions would collapse the mesh: it is not kept.
    if (base && haveVertices) storeMorph(*base, name, std::move(list), haveNormals);
    return 0;
}

// Walks the block without keeping anything. The empty test on the token comes before the look at
// its first character, which needs a token of at least one character. Reaching the closing brace
// or the end of the data is the only way out.
int CMdlLoaderText::readAnimation()
{
    expectKeyword("{");
    for (;;) {
        nextToken();
        if (token().empty() || tokenHas('}')) return 0;
        if (token() == "ANIM") {
            expectKeyword("{");
            for (;;) {
                nextToken();
                if (token().empty() || tokenHas('}')) break;
                if (token()[0] == '{') {
                    nextString();
                    expectKeyword("}");
                } else if (token() == "AKEY" || token() == "SAME") {
                    expectKeyword("{");
                    expectKeyword("}");
                }
            }
        } else if (token() == "LOOP") {
            expectKeyword("{");
            expectKeyword("}");
        }
    }
}

// A target without VRTX changes nothing. NRML is compared with the list that VRTX filled, so
// placed before it only a count of 0 would match.
int CMdlLoaderText::readMorphTarget(SModelMesh& target)
{
    nextToken();
    const std::string name = token();
    expectKeyword("{");
    std::vector<SMorphVertex> list;
    bool haveVertices = false;
    for (;;) {
        nextToken();
        if (token().empty() || tokenHas('}')) break;
        if (token() == "VRTX") {
            expectKeyword("{");
            const auto count = static_cast<uint32_t>(readTextCount(version >= 1 ? 7 : 3));
            if (count != target.vertexCount) raiseError("頂点数が対象メッシュと不一致");
            list.assign(count, SMorphVertex{});
            for (SMorphVertex& vertex : list) {
                vertex.position.x = readFloat();
                vertex.position.y = readFloat();
                vertex.position.z = readFloat();
                // The four colour values are read and dropped; left in place, they would be taken
                // for the coordinates of the next vertex.
                if (version >= 1)
                    for (int dropped = 0; dropped < 4; ++dropped) readFloat();
            }
            expectKeyword("}");
            haveVertices = true;
        } else if (token() == "NRML") {
            expectKeyword("{");
            const auto count = static_cast<uint32_t>(readTextCount(3));
            if (count != list.size()) raiseError("頂点数と法線数が不一致");
            for (SMorphVertex& vertex : list) {
                vertex.normal.x = readFloat();
                vertex.normal.y = readFloat();
                vertex.normal.z = readFloat();
            }
            expectKeyword("}");
        } else {
            skipBlock();
        }
    }
    if (haveVertices) applyMorphTarget(target, name, std::move(list));
    return 0;
}

// The scan reads the version and the frame trees directly, each FRME it reports as a root without
// parent. Chunks taken by deferChunk wait until the scan is over, so they are read with the
// version and frames already in place.
int CMdlLoaderText::load()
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
                 readFrame(nullptr);
             } else if (found == tag("TXFL")) {
                 expectKeyword("{");
                 nextString();
                 expectKeyword("}");
             } else if (found != tag("PHSX")) {
                 // PHSX counts as handled though nothing is read from it; false is left for tags
                 // that no branch took.
                 return false;
             }
             return true;
         });
    return readDeferredChunks(chunks);
}

// Chunks are handled in the order the scan finds them, with no deferred pass. Unlike in the binary
// loader, the version does not decide whether AMST is read.
int CMdlLoaderText::loadAnimation()
{
    beginEntry();
    scan({tag("VRSN"), tag("AMST")}, [&](uint32_t found) {
        if (found == tag("VRSN"))
            readVersion();
        else if (found == tag("AMST"))
            readAnimation();
        else
            return false;
        return true;
    });
    return 0;
}

}  // namespace Vaskel
