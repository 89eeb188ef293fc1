#pragma once
// An object that saves and loads itself through a CFile (settings records).
#include "App/CObject.h"

namespace Vaskel {

class CFile;

class CSerializeObject : public CObject {
public:
    using CObject::CObject;

    virtual int save(CFile& file) = 0;  // file opened for writing
    virtual int load(CFile& file) = 0;  // file opened for reading
};

}  // namespace Vaskel
