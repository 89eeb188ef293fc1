#pragma once
// The handlers that set up a model subset's render states, by the subset's
// lighting byte. The application fills the table once at start-up.
#include <cstdint>
#include <functional>
#include <map>

namespace Vaskel {

struct SModelSubset;

using ModelSubsetHandler = std::function<void(SModelSubset&)>;

std::map<uint8_t, ModelSubsetHandler>& modelSubsetHandlers();

// Fills the table; called once by the application's initialization.
void initModelSubsetHandlers();

}  // namespace Vaskel
