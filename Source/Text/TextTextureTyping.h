#pragma once
// Hands the settings of SQApp.loadTextTexture to a typesetter.
namespace Vaskel {
class CTextTyping;
}

namespace Vaskel::Squirrel {

struct STextTextureParameters;

// Initializes the typesetter with the settings: area, sizes, spacing,
// colours and the shadow displacement of the shadow type.
void configureTyping(CTextTyping& typing, const STextTextureParameters& settings);

}  // namespace Vaskel::Squirrel
