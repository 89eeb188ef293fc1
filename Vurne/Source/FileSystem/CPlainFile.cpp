/*
 * Opens the file inside a new counted object, and releases that object when opening fails.
 */
#include "FileSystem/CPlainFile.h"

namespace Vurne {

CPlainFile* CPlainFile::Open(const std::string& path, int mode)
{
    CPlainFile* file = new CPlainFile();
    if (file->m_file.Open(path.c_str(), mode) != 0) {
        file->Release();
        return nullptr;
    }
    return file;
}

}  // namespace Vurne
