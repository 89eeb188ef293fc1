/*
 * Builds model, motion and morph-target files in memory, as binary or as text, from the caller's
 * structures. Each builder writes a version header, then walks the frames, meshes, morphs or
 * motions and hands one CBytes or CText down through the helpers, which append in file order. The
 * optional "Written" counts replace real ones without changing the data that follows, so a file
 * can claim more or fewer items than it holds. The binary builders also record the offset of every
 * tag written through CBytes::tag, in a list kept per thread; strayTags compares such a list with
 * the tags it finds in the bytes.
 */
#include "CModelFileWriter.h"

#include <cstring>
#include <iomanip>
#include <sstream>

#include "Platform/CFileReplacement.h"

namespace ModelFixture {

namespace {

// Each thread has its own list, so builds on different threads do not mix. The binary builders
// clear it before they start and CBytes::tag fills it. The text builders leave it alone, so after
// a text build it still describes the last binary one.
thread_local std::vector<size_t> chunkOffsets;

// Little-endian byte output with the chunk offsets recorded.
class CBytes {
public:
    void text(const std::string& value) { bytes.insert(bytes.end(), value.begin(), value.end()); }
    // The offset is taken before the tag is appended, so it points at the tag's first letter:
    // after the three bytes of "BIN", VRSN is recorded at 3. Inner blocks such as VRTX or TRNS go
    // through text() and are not recorded.
    void tag(const char* name)
    {
        chunkOffsets.push_back(bytes.size());
        text(name);
    }
    // Shifting puts the lowest byte first whatever the machine's own order: 0x01020304 becomes 04
    // 03 02 01.
    void u32(uint32_t value)
    {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    void f32(float value)
    {
        uint32_t raw = 0;
        std::memcpy(&raw, &value, 4);
        u32(raw);
    }
    // Ends the string with a zero byte and writes no length; track names in binaryMotionBody do
    // the opposite.
    void name(const std::string& value)
    {
        text(value);
        bytes.push_back(0);
    }
    void matrix(const Matrix& m)
    {
        for (float value : m) f32(value);
    }
    std::vector<uint8_t> bytes;
};

// Text output: directives and numbers separated by spaces.
class CText {
public:
    // The space after each word keeps tokens apart, so callers chain words, braces and numbers
    // without adding separators.
    CText& operator<<(const std::string& word)
    {
        out << word << ' ';
        return *this;
    }
    CText& operator<<(const char* word) { return *this << std::string(word); }
    CText& number(float value)
    {
        // Nine significant digits are enough for a float to read back as the same value.
        out << std::setprecision(9) << value << ' ';
        return *this;
    }
    CText& integer(int64_t value)
    {
        out << value << ' ';
        return *this;
    }
    CText& quoted(const std::string& value)
    {
        out << '"' << value << "\" ";
        return *this;
    }
    void newline() { out << '\n'; }
    std::string str() const { return out.str(); }

private:
    std::ostringstream out;
};

// Scales 0 to 1 onto 0 to 255 and drops the fraction: 0.5 gives 127.5, so 127. The negated
// comparison sends NaN to 0 along with negative values. Both limits are tested before the cast, as
// converting a float outside the byte's range is undefined.
uint8_t colourByte(float value)
{
    const float scaled = value * 255.0f;
    if (!(scaled > 0.0f)) return 0;
    return scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
}

std::string version(uint32_t value)
{
    return "{" + std::to_string(value) + "}";
}

// The material list as text: shared by both formats (the binary files write
// it as text tokens too).
void materialText(CText& out, const std::vector<SMaterial>& materials, uint32_t formatVersion)
{
    // After the entries comes the brace that closes the MLST block the caller opened, so the
    // caller must not close it again. An empty list leaves just that brace.
    for (const SMaterial& material : materials) {
        out << "MTRL";
        out.quoted(material.name) << "{";
        for (const std::string& key : material.emptyKeys)
            out << key << "{"
                << "}";
        // The count sets the number of pairs, while each bound still gets its BUND block. A count
        // of 3 with one bound gives one real pair, two pairs of zeros and one BUND; a count of 1
        // with two bounds gives one pair and two BUNDs. Without a count the bounds are not written
        // at all.
        if (material.boundCount) {
            out << "SBST"
                << "{";
            out.integer(*material.boundCount);
            for (int32_t i = 0; i < *material.boundCount && static_cast<size_t>(i) < material.bounds.size();
                 ++i)
                out.integer(material.bounds[static_cast<size_t>(i)].first)
                    .integer(material.bounds[static_cast<size_t>(i)].second);
            // Starts where the real pairs end, so a count no larger than the number of bounds adds
            // no zeros.
            for (int32_t i = static_cast<int32_t>(material.bounds.size()); i < *material.boundCount; ++i)
                out.integer(0).integer(0);
            for (const SBound& bound : material.bounds) {
                out << "BUND"
                    << "{";
                out.integer(bound.shape);
                for (float value : bound.values) out.number(value);
                out.quoted(bound.frame) << "}";
            }
            out << "}";
        }
        (void)formatVersion;
        out << "}";
    }
    out << "}";
}

// Children are written by recursion inside the parent's braces. Each one goes through tag() as
// well, so strayTags can tell nested frames from chance matches. A frame without a transform gets
// no TRNS block, not an identity matrix.
void binaryFrame(CBytes& out, const SFrame& frame)
{
    out.tag("FRME");
    out.name(frame.name);
    out.text("{");
    if (frame.transform) {
        out.text("TRNS{");
        out.matrix(*frame.transform);
        out.text("}");
    }
    for (const SFrame& child : frame.children) binaryFrame(out, child);
    out.text("}");
}

// Three indices make a face, so 36 give 12. Besides being the default count, the result decides
// the index width in binaryMesh.
uint32_t faceCount(const SMesh& mesh)
{
    return static_cast<uint32_t>(mesh.indices.size() / 3);
}

// Version 0 writes the material numbers and then the number of materials; other versions write the
// pairs from ranges and no number of materials.
void binarySubsets(CBytes& out, const SMesh& mesh, uint32_t formatVersion)
{
    out.text("MLST{");
    const uint32_t materialCount = static_cast<uint32_t>(mesh.materials.size());
    if (formatVersion == 0) {
        out.u32(mesh.materialListCountWritten.value_or(static_cast<uint32_t>(mesh.materialNumbers.size())));
        for (uint32_t number : mesh.materialNumbers) out.u32(number);
        out.u32(materialCount);
    } else {
        out.u32(mesh.materialListCountWritten.value_or(static_cast<uint32_t>(mesh.ranges.size())));
        for (const auto& [s, e] : mesh.ranges) {
            out.u32(s);
            out.u32(e);
        }
    }
    // Materials decide in version 0, ranges in the others, so a version 2 mesh with materials but
    // no ranges writes none of its materials. Without a list the block is closed here; with one,
    // materialText closes it.
    const bool hasList = formatVersion == 0 ? materialCount != 0 : !mesh.ranges.empty();
    if (!hasList) {
        out.text("}");
        return;
    }
    CText text;
    text << "";
    materialText(text, mesh.materials, formatVersion);
    out.text(text.str());
}

// One count serves both vertices and weights, which follow as two separate runs, so a bone needs
// as many weights as vertices. A mesh with skin set but no bones gets an empty SKIN block.
void binarySkin(CBytes& out, const SMesh& mesh)
{
    out.text("SKIN{");
    for (const SBone& bone : mesh.bones) {
        out.text("BONE{");
        out.name(bone.name);
        out.u32(static_cast<uint32_t>(bone.vertices.size()));
        for (uint32_t v : bone.vertices) out.u32(v);
        for (float w : bone.weights) out.f32(w);
        out.matrix(bone.offset);
        out.text("}");
    }
    out.text("}");
}

// VRTX and FACE are written for every mesh, the other blocks only when there is something for
// them. A normalCountWritten therefore has no effect on a mesh without normals.
void binaryMesh(CBytes& out, const SMesh& mesh, uint32_t formatVersion)
{
    out.tag("MESH");
    out.name(mesh.name);
    out.text("{VRTX{");
    out.u32(mesh.vertexCountWritten.value_or(static_cast<uint32_t>(mesh.positions.size())));
    for (size_t v = 0; v < mesh.positions.size(); ++v) {
        for (float value : mesh.positions[v]) out.f32(value);
        // Colour bytes follow each position in every format version. Colours may be fewer than
        // positions: the remaining vertices get 255 in all four bytes.
        for (int c = 0; c < 4; ++c)
            out.bytes.push_back(v < mesh.colours.size() ? colourByte(mesh.colours[v][static_cast<size_t>(c)])
                                                        : 255);
    }
    out.text("}FACE{");
    const uint32_t faces = faceCount(mesh);
    out.u32(mesh.faceCountWritten.value_or(faces));
    // The number of indices picks their width: 21844 faces have 65532 and take two bytes each,
    // 21845 have 65535 and take four. The real face count is used, not faceCountWritten, and index
    // values are not looked at, so in a narrow mesh they must fit in 16 bits. The 64-bit product
    // cannot wrap.
    const bool narrow = uint64_t{faces} * 3 < 65535;
    for (uint32_t index : mesh.indices) {
        out.bytes.push_back(static_cast<uint8_t>(index));
        out.bytes.push_back(static_cast<uint8_t>(index >> 8));
        if (!narrow) {
            out.bytes.push_back(static_cast<uint8_t>(index >> 16));
            out.bytes.push_back(static_cast<uint8_t>(index >> 24));
        }
    }
    out.text("}");
    if (!mesh.normals.empty()) {
        out.text("NRML{");
        out.u32(mesh.normalCountWritten.value_or(static_cast<uint32_t>(mesh.normals.size())));
        for (const auto& n : mesh.normals)
            for (float value : n) out.f32(value);
        out.text("}");
    }
    if (!mesh.tangents.empty()) {
        out.text("TSPC{");
        out.u32(static_cast<uint32_t>(mesh.tangents.size()));
        for (const auto& t : mesh.tangents)
            for (float value : t) out.f32(value);
        out.text("}");
    }
    if (!mesh.texCoords.empty()) {
        out.text("TXUV{");
        out.u32(static_cast<uint32_t>(mesh.texCoords.size()));
        for (const auto& uv : mesh.texCoords)
            for (float value : uv) out.f32(value);
        out.text("}");
    }
    if (mesh.skin || !mesh.bones.empty()) binarySkin(out, mesh);
    // A material list of no entries leaves its closing brace to end the mesh,
    // so the list comes last.
    if (!mesh.materialNumbers.empty() || !mesh.ranges.empty() || !mesh.materials.empty())
        binarySubsets(out, mesh, formatVersion);
    out.text("}");
}

// Positions stand alone here, without the colour bytes that binaryMesh puts after each one.
void binaryMorph(CBytes& out, const SMorph& morph)
{
    out.tag("MRPH");
    out.name(morph.name);
    out.text("{BASE{");
    out.name(morph.baseMesh);
    out.text("}VRTX{");
    out.u32(morph.vertexCountWritten.value_or(static_cast<uint32_t>(morph.positions.size())));
    for (const auto& p : morph.positions)
        for (float value : p) out.f32(value);
    out.text("}");
    if (!morph.normals.empty()) {
        out.text("NRML{");
        out.u32(static_cast<uint32_t>(morph.normals.size()));
        for (const auto& n : morph.normals)
            for (float value : n) out.f32(value);
        out.text("}");
    }
    out.text("}");
}

// The body of a version-2 motion, after its tag.
void binaryMotionBody(CBytes& out, const SMotion& motion)
{
    out.name(motion.name);
    out.text("{");
    out.u32(static_cast<uint32_t>(motion.speed));
    // Changes the claimed count only; the AKEY block below is still sized by frameCount.
    out.u32(motion.keyCountWritten.value_or(motion.frameCount));
    out.u32(static_cast<uint32_t>(motion.tracks.size()));
    out.text("INDX{");
    for (const STrack& track : motion.tracks) {
        out.u32(track.keyIndex);
        // The length stands before the name and no zero byte ends it, so nameLengthWritten can
        // make it disagree with the bytes that follow.
        out.u32(track.nameLengthWritten.value_or(static_cast<uint32_t>(track.frame.size())));
        out.text(track.frame);
        out.matrix(kIdentity);
        out.matrix(kIdentity);
    }
    out.text("}");
    if (motion.writeKeys) {
        out.text("AKEY{");
        // One matrix per frame and track, with identity where keys run out: 10 frames and 3 tracks
        // make 30 matrices, so 4 given keys are followed by 26 identities. Keys beyond the product
        // are left out.
        const size_t keyCount = static_cast<size_t>(motion.frameCount) * motion.tracks.size();
        for (size_t k = 0; k < keyCount; ++k) out.matrix(k < motion.keys.size() ? motion.keys[k] : kIdentity);
        out.text("}");
    }
    out.text("}");
}

// Nests like binaryFrame, but with the name in quotes, so it may hold spaces. Inner frames end
// with a newline too.
void textFrame(CText& out, const SFrame& frame)
{
    out << "FRME";
    out.quoted(frame.name) << "{";
    if (frame.transform) {
        out << "TRNS"
            << "{";
        for (float value : *frame.transform) out.number(value);
        out << "}";
    }
    for (const SFrame& child : frame.children) textFrame(out, child);
    out << "}";
    out.newline();
}

// The mesh name is a bare word, unlike the quoted names of frames, bones and morphs, so a name
// with a space comes out as two tokens. The blocks and the conditions for them match binaryMesh
// and must be changed together with it.
void textMesh(CText& out, const SMesh& mesh, uint32_t formatVersion)
{
    out << "MESH" << mesh.name << "{";
    out << "VRTX"
        << "{";
    out.integer(mesh.vertexCountWritten.value_or(static_cast<uint32_t>(mesh.positions.size())));
    for (size_t v = 0; v < mesh.positions.size(); ++v) {
        for (float value : mesh.positions[v]) out.number(value);
        // Text has colours only from version 1 on, and as unclamped floats, while binaryMesh
        // writes its bytes in version 0 too.
        if (formatVersion >= 1)
            for (int c = 0; c < 4; ++c)
                out.number(v < mesh.colours.size() ? mesh.colours[v][static_cast<size_t>(c)] : 1.0f);
    }
    out << "}"
        << "FACE"
        << "{";
    out.integer(mesh.faceCountWritten.value_or(faceCount(mesh)));
    for (uint32_t index : mesh.indices) out.integer(index);
    out << "}";
    if (!mesh.normals.empty()) {
        out << "NRML"
            << "{";
        out.integer(mesh.normalCountWritten.value_or(static_cast<uint32_t>(mesh.normals.size())));
        for (const auto& n : mesh.normals)
            for (float value : n) out.number(value);
        out << "}";
    }
    if (!mesh.tangents.empty()) {
        out << "TSPC"
            << "{";
        out.integer(static_cast<int64_t>(mesh.tangents.size()));
        for (const auto& t : mesh.tangents)
            for (float value : t) out.number(value);
        out << "}";
    }
    if (!mesh.texCoords.empty()) {
        out << "TXUV"
            << "{";
        out.integer(static_cast<int64_t>(mesh.texCoords.size()));
        for (const auto& uv : mesh.texCoords)
            for (float value : uv) out.number(value);
        out << "}";
    }
    if (mesh.skin || !mesh.bones.empty()) {
        out << "SKIN"
            << "{";
        for (const SBone& bone : mesh.bones) {
            out << "BONE"
                << "{";
            out.quoted(bone.name);
            out.integer(static_cast<int64_t>(bone.vertices.size()));
            for (uint32_t v : bone.vertices) out.integer(v);
            for (float w : bone.weights) out.number(w);
            for (float value : bone.offset) out.number(value);
            out << "}";
        }
        out << "}";
    }
    if (!mesh.materialNumbers.empty() || !mesh.ranges.empty() || !mesh.materials.empty()) {
        out << "MLST"
            << "{";
        if (formatVersion == 0) {
            out.integer(
                mesh.materialListCountWritten.value_or(static_cast<uint32_t>(mesh.materialNumbers.size())));
            for (uint32_t number : mesh.materialNumbers) out.integer(number);
            out.integer(static_cast<int64_t>(mesh.materials.size()));
        } else {
            out.integer(mesh.materialListCountWritten.value_or(static_cast<uint32_t>(mesh.ranges.size())));
            for (const auto& [s, e] : mesh.ranges) out.integer(s).integer(e);
        }
        // The same choice as in binarySubsets, so both formats leave out materials in the same
        // cases.
        const bool hasList = formatVersion == 0 ? !mesh.materials.empty() : !mesh.ranges.empty();
        if (hasList)
            materialText(out, mesh.materials, formatVersion);
        else
            out << "}";
    }
    out << "}";
    out.newline();
}

void textMorph(CText& out, const SMorph& morph)
{
    out << "MRPH";
    out.quoted(morph.name) << "{"
                           << "BASE"
                           << "{";
    out.quoted(morph.baseMesh) << "}"
                               << "VRTX"
                               << "{";
    out.integer(morph.vertexCountWritten.value_or(static_cast<uint32_t>(morph.positions.size())));
    for (const auto& p : morph.positions)
        for (float value : p) out.number(value);
    out << "}";
    if (!morph.normals.empty()) {
        out << "NRML"
            << "{";
        out.integer(static_cast<int64_t>(morph.normals.size()));
        for (const auto& n : morph.normals)
            for (float value : n) out.number(value);
        out << "}";
    }
    out << "}";
    out.newline();
}

// Reads four bytes from `at`, so the caller must have that many left; the loop bound in strayTags
// sees to it.
bool isTopLevelTag(const uint8_t* at)
{
    static const char* const tags[] = {"VRSN", "FRME", "MESH", "MRPH", "AMST",
                                       "EFCT", "CLSN", "TXFL", "PHSX", "ANIM"};
    for (const char* name : tags)
        if (std::memcmp(at, name, 4) == 0) return true;
    return false;
}

}  // namespace

std::vector<uint8_t> CModelFileWriter::binaryModel(const SModel& model)
{
    // Without this, offsets from an earlier build on this thread would pass as intended tags of
    // this model.
    chunkOffsets.clear();
    CBytes out;
    out.text("BIN");
    out.tag("VRSN");
    out.text(version(model.version));
    for (const SFrame& frame : model.frames) binaryFrame(out, frame);
    for (const SMesh& mesh : model.meshes) binaryMesh(out, mesh, model.version);
    for (const SMorph& morph : model.morphs) binaryMorph(out, morph);
    // The body keeps its version-2 layout whatever model.version says.
    for (const SMotion& motion : model.motions) {
        out.tag("AMST");
        binaryMotionBody(out, motion);
    }
    if (model.effect) {
        out.tag("EFCT");
        // The TXFL in this text is not written through tag(), so strayTags reports it when given
        // this model's own offsets.
        out.text(" fx { DESC { NAME { } MTRL { } } TXFL { } }");
        out.tag("CLSN");
        out.text(" hit { }");
    }
    return out.bytes;
}

// Motions of the model are not written in text form, and no offsets are recorded.
std::string CModelFileWriter::textModel(const SModel& model)
{
    CText out;
    out << "VRSN" << version(model.version);
    out.newline();
    for (const SFrame& frame : model.frames) textFrame(out, frame);
    for (const SMesh& mesh : model.meshes) textMesh(out, mesh, model.version);
    for (const SMorph& morph : model.morphs) textMorph(out, morph);
    if (model.effect) {
        out << "EFCT"
            << "fx { DESC { NAME { } MTRL { } } TXFL { } }";
        out.newline();
        out << "CLSN"
            << "hit { }";
        out.newline();
    }
    return out.str();
}

// The version is fixed at 2 to match binaryMotionBody. The motions differ from those in
// binaryModel by their tag alone: ANIM here, AMST there.
std::vector<uint8_t> CModelFileWriter::binaryMotions(const std::vector<SMotion>& motions)
{
    chunkOffsets.clear();
    CBytes out;
    out.text("BIN");
    out.tag("VRSN");
    out.text(version(2));
    for (const SMotion& motion : motions) {
        out.tag("ANIM");
        binaryMotionBody(out, motion);
    }
    return out.bytes;
}

// Each target becomes a MESH with vertices and, if it has them, normals, but no FACE block. Its
// baseMesh is not written.
std::vector<uint8_t> CModelFileWriter::binaryMorphTarget(uint32_t formatVersion,
                                                         const std::vector<SMorph>& targets)
{
    chunkOffsets.clear();
    CBytes out;
    out.text("BIN");
    out.tag("VRSN");
    out.text(version(formatVersion));
    for (const SMorph& target : targets) {
        out.tag("MESH");
        out.name(target.name);
        out.text("{VRTX{");
        out.u32(target.vertexCountWritten.value_or(static_cast<uint32_t>(target.positions.size())));
        for (const auto& p : target.positions) {
            for (float value : p) out.f32(value);
            // Takes the place of the four colour bytes, with the 255 that binaryMesh uses for
            // missing colours.
            out.u32(0xFFFFFFFFu);
        }
        out.text("}");
        if (!target.normals.empty()) {
            out.text("NRML{");
            out.u32(static_cast<uint32_t>(target.normals.size()));
            for (const auto& n : target.normals)
                for (float value : n) out.f32(value);
            out.text("}");
        }
        out.text("}");
    }
    return out.bytes;
}

std::string CModelFileWriter::textMorphTarget(uint32_t formatVersion, const std::vector<SMorph>& targets)
{
    CText out;
    out << "VRSN" << version(formatVersion);
    for (const SMorph& target : targets) {
        out << "MESH" << target.name << "{"
            << "VRTX"
            << "{";
        out.integer(target.vertexCountWritten.value_or(static_cast<uint32_t>(target.positions.size())));
        for (const auto& p : target.positions) {
            for (float value : p) out.number(value);
            // Keeps the vertex layout of textMesh, where colours also start at version 1.
            if (formatVersion >= 1)
                for (int c = 0; c < 4; ++c) out.number(1.0f);
        }
        out << "}";
        if (!target.normals.empty()) {
            out << "NRML"
                << "{";
            out.integer(static_cast<int64_t>(target.normals.size()));
            for (const auto& n : target.normals)
                for (float value : n) out.number(value);
            out << "}";
        }
        out << "}";
    }
    return out.str();
}

// Finds places where names or numbers happen to spell a top-level tag. In a version 0 model with a
// single mesh named "MESHA" and no frames, the header fills bytes 0 to 9, the real tag is at 10
// and the name at 14: only 14 is reported. The offsets must come from the build that made the
// data.
std::vector<size_t> CModelFileWriter::strayTags(const std::vector<uint8_t>& data,
                                                const std::vector<size_t>& chunkOffsets)
{
    std::vector<size_t> stray;
    // Stops while a fifth byte is left, which the brace test below reads; 10 bytes are searched
    // from 0 to 5. Adding to `at` rather than subtracting from the size keeps data shorter than
    // four bytes from wrapping.
    for (size_t at = 0; at + 4 < data.size(); ++at) {
        if (!isTopLevelTag(&data[at])) continue;
        // "FRME{" inside motion chunks is no frame.
        if (std::memcmp(&data[at], "FRME", 4) == 0 && data[at + 4] == '{') continue;
        bool intended = false;
        // This is the parameter, which hides the thread's own list of the same name.
        for (size_t offset : chunkOffsets) intended = intended || offset == at;
        if (!intended) stray.push_back(at);
    }
    return stray;
}

// Refers to the calling thread's live list, which the next binary build on that thread clears;
// copy it to keep it longer.
const std::vector<size_t>& CModelFileWriter::lastChunkOffsets()
{
    return chunkOffsets;
}

// True when the replacement returns an empty answer; the text of any other answer is dropped.
bool CModelFileWriter::save(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    return Platform::replaceFileContents(path, bytes.data(), bytes.size()).empty();
}

bool CModelFileWriter::save(const std::filesystem::path& path, const std::string& text)
{
    return Platform::replaceFileContents(path, text.data(), text.size()).empty();
}

}  // namespace ModelFixture
