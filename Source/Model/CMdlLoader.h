#pragma once
// CMdlLoader: the common base of the two model file readers (binary and
// text). It owns the reading position over the file, the tag reader, the
// text tokenizer both formats share, the block skipper and keyword check,
// the readers of the material list, effect and collision blocks, and the
// final step that prepares every mesh for the render device.
//
// A model file is outside input: every count and length is checked against
// the bytes left before anything is read or allocated for it, and a reader
// that meets broken data stops by throwing an integer (1 for a content
// error, 0 for a grammar error), which the model operation catches. What was
// added to the model before that stays there.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "App/CObject.h"
#include "ByteIO/CByteReader.h"
#include "Model/SModelMesh.h"
#include "Model/SSkinInfluence.h"

namespace Vurne {
class CFileAccessCash;
class IFile;
class IRenderDevice;
}  // namespace Vurne

namespace Vaskel {

class CModelBase;
class CModelFrame;

class CMdlLoader : public CObject {
public:
    static constexpr uint32_t kMaxTokenLength = 1023;
    // Deeper frame nesting than this is taken as broken data (it would
    // otherwise recurse without bound).
    static constexpr int kMaxFrameDepth = 256;

    // Reads the open file (taking a reference to it) into the model (taking
    // a reference to it too).
    CMdlLoader(Vurne::IFile* file, CModelBase* model);
    ~CMdlLoader() override;

    // The name every mesh read gets as its source name.
    void setFileName(const std::string& name) { fileName = name; }

    // Builds every mesh for the render device and hangs the first frame
    // under the model; 0.
    virtual int finalize();
    // End the load: throw 1 (content error) or 0 (grammar error). The
    // message is neither shown nor kept.
    [[noreturn]] virtual void raiseError(const std::string& message);
    [[noreturn]] virtual void raiseFormatError(const std::string& message);
    // Skips text tokens up to a "{", then up to its matching "}".
    virtual void skipBlock();
    // The 4 bytes at the position as a little-endian word; 0 (and the
    // position at the end) when fewer than 4 bytes are left.
    virtual uint32_t readTag();
    // The next token must be exactly the keyword.
    virtual void expectKeyword(const char* keyword);
    virtual void nextToken();
    virtual std::string nextString();
    virtual float readFloat();
    virtual int32_t readInt();

    virtual void readVersion() = 0;
    virtual CModelFrame* readFrame(CModelFrame* parent) = 0;
    virtual int readMesh() = 0;
    virtual int readBone(SModelMesh& mesh) = 0;
    virtual int readAnimation() = 0;
    virtual int readMorph() = 0;
    // One mesh chunk of a morph-target file, stored as a morph of target.
    virtual int readMorphTarget(SModelMesh& target) = 0;
    // The MTRL entries of a mesh's material list, up to and including the
    // "}" that closes the list; entry k names subset k.
    virtual int readMaterial(SModelMesh& mesh);
    virtual int readEffect();
    virtual int readCollision();

    // The three entries: a whole model, the motions of a motion file, and
    // another file's mesh as morph target of the model's mesh of that name.
    // 0 when they run to the end; failures throw.
    virtual int load() = 0;
    virtual int loadAnimation() = 0;
    int loadMorphTarget(const std::string& meshName);

    const std::string& token() const { return m_token; }

protected:
    static constexpr uint32_t tag(const char (&text)[5])
    {
        return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
               static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
    }

    // Starts an entry operation: the size from the file, the position at 0.
    void beginEntry();
    // Where a model load found the chunks it reads once the scan is over:
    // meshes need every frame, morphs every mesh.
    struct SDeferredChunks {
        std::vector<uint32_t> meshes, morphs, animations, effects, collisions;
    };
    // Notes the position of a chunk read after the scan; false for any
    // other tag.
    bool deferChunk(uint32_t found, SDeferredChunks& chunks);
    // Reads the noted chunks, in the order meshes, morphs, motions, effects,
    // collisions, and finishes the model.
    int readDeferredChunks(const SDeferredChunks& chunks);
    // Walks the file while more than 4 bytes are left, reading a tag at each
    // step: a tag the handler takes leaves the position where the handler
    // put it; any other moves the scan on by one byte. The handler is only
    // asked about the tags listed (it takes no other), so the walk steps
    // over the bulk of the bytes, which start no listed tag, without it.
    template <class Handle>
    void scan(std::initializer_list<uint32_t> tags, Handle handle)
    {
        STagSet listed(tags);
        while (position < size && size - position > 4) {
            position = listed.nextCandidate(m_bytes.data(), position, size - 4);
            if (size - position <= 4) break;
            if (!listed.has(wordAt(position))) {
                ++position;
                continue;
            }
            const uint32_t found = readTag();
            if (!handle(found)) position -= 3;
        }
    }
    // The tags a scan looks for: their words and first bytes.
    struct STagSet {
        explicit STagSet(std::initializer_list<uint32_t> tags) : words(tags)
        {
            for (uint32_t word : tags) firstBytes[word & 0xFF] = true;
        }
        bool has(uint32_t word) const
        {
            for (uint32_t listed : words)
                if (listed == word) return true;
            return false;
        }
        // The first position from `from` below `end` whose byte starts a
        // listed tag, or `end`.
        uint32_t nextCandidate(const uint8_t* bytes, uint32_t from, uint32_t end) const
        {
            while (from < end && !firstBytes[bytes[from]]) ++from;
            return from;
        }
        std::vector<uint32_t> words;
        bool firstBytes[256] = {};
    };
    // The little-endian word at `at` (at least 4 bytes must be left there).
    uint32_t wordAt(uint32_t at) const
    {
        return static_cast<uint32_t>(m_bytes[at]) | static_cast<uint32_t>(m_bytes[at + 1]) << 8 |
               static_cast<uint32_t>(m_bytes[at + 2]) << 16 | static_cast<uint32_t>(m_bytes[at + 3]) << 24;
    }
    // The byte at the position, or -1 at the end of the data.
    int peekByte() const { return position < size ? m_bytes[position] : -1; }
    uint32_t bytesLeft() const { return position < size ? size - position : 0; }
    bool atEnd() const { return position >= size; }
    bool tokenHas(char c) const { return m_token.find(c) != std::string::npos; }
    // A bounds-checked reader of fixed-width fields from the position; the
    // position moves by what it consumed once commit is called.
    ByteIO::CByteReader fieldReader();
    void commit(const ByteIO::CByteReader& fields) { position += static_cast<uint32_t>(fields.position()); }
    // A text count must be non-negative and fit the bytes left, at two bytes
    // (a digit and a separator) for each of its valuesEach numbers.
    int32_t readTextCount(uint32_t valuesEach);
    // Frame nesting guard for the recursive frame readers.
    void enterFrame();
    void leaveFrame() { --frameDepth; }
    // Appends a new frame (in pre-order) under its model parent.
    CModelFrame* makeFrame(const std::string& name, CModelFrame* parent);
    // Applies a finished morph target to its mesh: the list is stored under
    // the name and, when the mesh had no morph stream, one is set up.
    void applyMorphTarget(SModelMesh& target, const std::string& name, std::vector<SMorphVertex> list);

    // Subsets of a version-0 list: one material number per face; a face
    // whose number differs from the previous face's starts a new subset.
    static std::vector<SModelSubset> subsetsFromMaterialNumbers(const std::vector<uint32_t>& numbers);
    // Subsets of a list of inclusive face ranges (s, e); a range that does
    // not lie inside the faces is marked in invalid, to be dropped once the
    // material names are given out.
    static std::vector<SModelSubset> subsetsFromRanges(
        const std::vector<std::pair<uint32_t, uint32_t>>& ranges, uint32_t faceCount,
        std::vector<bool>& invalid);
    static void dropSubsets(SModelMesh& mesh, const std::vector<bool>& invalid);
    // Gives vertex v weight w on bone in its first free slot below limit;
    // false when the vertex has no free slot.
    static bool placeInfluence(SSkinInfluence& vertex, float w, uint8_t bone, int limit,
                               int32_t& maxInfluences);
    // The slot limit of the mesh buffer (at most the four slots of a record).
    static int influenceLimit(const SModelMesh& mesh);
    // Hands finished skin records to the mesh: skinned, weights, bone count
    // and one skin matrix per bone record (identity for a bone without frame).
    void applySkin(SModelMesh& mesh, const std::vector<SSkinInfluence>& influences,
                   const std::vector<std::string>& boneNames, int32_t maxInfluences);
    // Stores a bone's offset matrix by name and on its frame.
    void storeBoneOffset(SModelMesh& mesh, const std::string& name, const Vurne::Matrix4x4& offset);
    // Stores a finished morph of a base mesh: normals from the base mesh
    // when the morph gave none, the morph stream enabled.
    static void storeMorph(SModelMesh& base, const std::string& name, std::vector<SMorphVertex> list,
                           bool haveNormals);
    // The mesh's faces must index its vertices and its subsets lie inside
    // its faces; subsets that do not are dropped. false when an index is out of range.
    static bool checkMeshRanges(SModelMesh& mesh, uint32_t maxIndex);

    uint32_t version = 0;
    Vurne::CFileAccessCash* reader = nullptr;
    CModelBase* model = nullptr;
    Vurne::IRenderDevice* device = nullptr;
    uint32_t position = 0;
    uint32_t size = 0;
    std::string fileName;

private:
    bool readMaterialKeys(SModelSubset* subset);
    void readBounds(SModelSubset* subset);
    void readBound(SSubsetBound& bound);
    void finalizeMesh(SModelMesh& mesh);
    void hangRootFrame();

    std::string m_token;
    int frameDepth = 0;
    // The entry's bytes, read by beginEntry.
    std::vector<uint8_t> m_bytes;
};

}  // namespace Vaskel
