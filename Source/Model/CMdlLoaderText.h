#pragma once
// CMdlLoaderText: the reader of text model files: the chunks of the binary
// format written as 4-letter directives with brace blocks of text tokens.
// Unlike the binary reader, a count that does not match fails the whole
// load; text files carry no motions.
#include <string>

#include "Model/CMdlLoader.h"

namespace Vaskel {

class CMdlLoaderText : public CMdlLoader {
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

private:
    void readPositions(SModelMesh& mesh);
    void readFaces(SModelMesh& mesh, uint32_t& maxIndex);
    std::vector<float> readVertexFloats(SModelMesh& mesh, uint32_t valuesEach, const char* mismatch);
    void readSubsets(SModelMesh& mesh);
    void readBoneRecord(SModelMesh& mesh, std::vector<SSkinInfluence>& influences,
                        std::vector<std::string>& boneNames, int32_t& maxInfluences, int limit);
};

}  // namespace Vaskel
