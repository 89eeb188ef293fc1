#pragma once
// CMdlLoaderBin: the reader of binary model files ("BIN" at the start): a
// byte stream of chunks, each introduced by a 4-byte tag, holding raw
// little-endian numbers and zero-terminated names, with the version, the
// material lists and the effect and collision blocks written as text tokens.
//
// A chunk whose counts do not fit the data is dropped on its own (a mesh,
// a skin, a morph, a motion), and the load goes on with the next chunk.
#include <cstdint>
#include <string>
#include <vector>

#include "Model/CMdlLoader.h"

namespace Vaskel {

class CMdlLoaderBin : public CMdlLoader {
public:
    using CMdlLoader::CMdlLoader;

    void readVersion() override;
    CModelFrame* readFrame(CModelFrame* parent) override;
    int readMesh() override;
    int readBone(SModelMesh& mesh) override;
    int readAnimation() override;
    int readMorph() override;
    int readMorphTarget(SModelMesh& target) override;
    int load() override;
    int loadAnimation() override;

    // Skips spaces and tabs, then takes the bytes up to a zero byte (which
    // is consumed); at most 1023 are kept.
    std::string readCString();
    // With skipLines, CR and LF bytes around the brace are passed over. A "{"
    // or "}" at the position is consumed and returned; otherwise 0.
    int skipBrace(bool skipLines = false);
    void skipNewlines();
    void skipTextSeparators();
    // The AMST chunk of versions 0 and 1: walked, nothing kept.
    int readAnimationSet();
    // The motion chunk of version 2: registered in the model's library when
    // it is whole and consistent.
    int readAnimationV2();

private:
    bool readMatrix(Vurne::Matrix4x4& matrix);
    bool readPositions(SModelMesh& mesh);
    bool readFaces(SModelMesh& mesh, uint32_t& maxIndex);
    bool readVertexArray(SModelMesh& mesh, uint32_t stride, std::vector<uint8_t>& out);
    bool readSubsets(SModelMesh& mesh);
};

}  // namespace Vaskel
