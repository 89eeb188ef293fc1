#include "Font/CFontLoader.h"

namespace Vurne {

void CFontLoader::AddFontFile(const char* path)
{
    if (path && *path) m_addedFiles.emplace_back(path);
}

void CFontLoader::CommitFontFiles()
{
    m_committed = true;
}

}  // namespace Vurne
