#include "Render/CConstantBuffer.h"

#include <cstring>

namespace Vurne {

// Register, offset and size may come from script tables: anything outside
// the buffer is refused whole.
int CConstantBuffer::Write(int reg, int offset, const void* data, int bytes)
{
    if (data == nullptr || bytes < 0 || reg < 0 || offset < 0) return -1;
    const int64_t position = static_cast<int64_t>(reg) * 16 + static_cast<int64_t>(offset) * 4;
    if (position + bytes > static_cast<int64_t>(m_bytes.size())) return -1;
    std::memcpy(m_bytes.data() + position, data, static_cast<size_t>(bytes));
    return 0;
}

}  // namespace Vurne
