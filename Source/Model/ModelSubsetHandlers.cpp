#include "Model/ModelSubsetHandlers.h"

namespace Vaskel {

std::map<uint8_t, ModelSubsetHandler>& modelSubsetHandlers()
{
    static std::map<uint8_t, ModelSubsetHandler> handlers;
    return handlers;
}

void initModelSubsetHandlers()
{
    // The model subsystem registers its lighting handlers here; until then
    // the table stays empty and no subset has a render-state handler.
    modelSubsetHandlers();
}

}  // namespace Vaskel
