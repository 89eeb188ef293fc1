#pragma once
// CModelFileWriter: writes model files (binary and text), binary motion
// files and morph-target files from a description, for tests, fuzz seeds,
// benchmarks and the sample game. It can also write broken files on
// purpose: counts that do not match, oversized lengths, cut data and stray
// tags, and it scans its own output for tag words standing where it did not
// put a chunk (a reader would take them for one).
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ModelFixture {

using Matrix = std::array<float, 16>;
inline constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct SFrame {
    std::string name;
    std::optional<Matrix> transform;
    std::vector<SFrame> children;
};

struct SBound {
    int32_t first = 0;
    int32_t second = 0;
    int32_t shape = 0;
    std::vector<float> values;  // 4, 6 or 15 by shape
    std::string frame;
};

struct SMaterial {
    std::string name;
    std::vector<std::string> emptyKeys;  // keys written as empty blocks, e.g. "DFSE"
    std::optional<int32_t> boundCount;   // the SBST count; none writes no SBST
    std::vector<SBound> bounds;
};

struct SBone {
    std::string name;
    std::vector<uint32_t> vertices;
    std::vector<float> weights;
    Matrix offset = kIdentity;
};

struct SMesh {
    std::string name;
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 4>> colours;  // 0..1 per channel; empty: white
    std::vector<uint32_t> indices;              // three per face
    std::vector<std::array<float, 3>> normals;
    std::vector<std::array<float, 6>> tangents;
    std::vector<std::array<float, 2>> texCoords;
    // Version 0: one material number per face. Version 1 and later:
    // inclusive face ranges.
    std::vector<uint32_t> materialNumbers;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    std::vector<SMaterial> materials;
    std::vector<SBone> bones;
    bool skin = false;  // write a SKIN block (even without bones)

    // Faults: counts written in place of the true ones.
    std::optional<uint32_t> vertexCountWritten;
    std::optional<uint32_t> normalCountWritten;
    std::optional<uint32_t> faceCountWritten;
    std::optional<uint32_t> materialListCountWritten;
};

struct SMorph {
    std::string name;
    std::string baseMesh;
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 3>> normals;
    std::optional<uint32_t> vertexCountWritten;
};

struct STrack {
    uint32_t keyIndex = 0;
    std::string frame;
    std::optional<uint32_t> nameLengthWritten;
};

struct SMotion {
    std::string name;
    int32_t speed = 30;
    uint32_t frameCount = 0;
    std::vector<STrack> tracks;
    std::vector<Matrix> keys;                 // frameCount x tracks; empty: identity keys
    bool writeKeys = true;                    // false leaves out the AKEY block
    std::optional<uint32_t> keyCountWritten;  // frames written in place of frameCount (keys as given)
};

struct SModel {
    uint32_t version = 1;
    std::vector<SFrame> frames;
    std::vector<SMesh> meshes;
    std::vector<SMorph> morphs;
    std::vector<SMotion> motions;  // binary version 2: AMST chunks of the model file
    bool effect = false;           // write an EFCT and a CLSN block
};

class CModelFileWriter {
public:
    static std::vector<uint8_t> binaryModel(const SModel& model);
    static std::string textModel(const SModel& model);
    // A binary motion file: version 2, one ANIM chunk per motion.
    static std::vector<uint8_t> binaryMotions(const std::vector<SMotion>& motions);
    // A morph-target file: one mesh block per morph, positions (and normals).
    static std::vector<uint8_t> binaryMorphTarget(uint32_t version, const std::vector<SMorph>& targets);
    static std::string textMorphTarget(uint32_t version, const std::vector<SMorph>& targets);

    // Offsets in data where a top-level tag word stands that the writer did
    // not put there as a chunk: the reader's byte-by-byte scan would take it
    // for one. chunkOffsets are the offsets of the chunks written on purpose.
    static std::vector<size_t> strayTags(const std::vector<uint8_t>& data,
                                         const std::vector<size_t>& chunkOffsets);
    // The offsets of the chunk tags of the last file written by this thread.
    static const std::vector<size_t>& lastChunkOffsets();

    // Replaces the file at path with the bytes or text once they are written
    // whole beside it; false, with the old file kept, when they could not be.
    static bool save(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
    static bool save(const std::filesystem::path& path, const std::string& text);
};

}  // namespace ModelFixture
