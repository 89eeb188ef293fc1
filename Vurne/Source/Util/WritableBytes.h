#pragma once
// How many more bytes every plain file (CFile) together may write before a
// write is cut short as on a full disk; negative: no limit. Only the test
// hooks set it (TestSupport/Include/Vurne/TestFaults.h).
#include <atomic>
#include <cstdint>

namespace Vurne {

extern std::atomic<int64_t> g_writableBytes;

}  // namespace Vurne
