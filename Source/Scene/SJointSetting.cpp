/*
 * Copies a joint record to and from a byte stream field by field. read and write must list the
 * fields in the same order, and success is asked of the stream once, at the end.
 */
#include "Scene/SJointSetting.h"

#include "ByteIO/CByteReader.h"
#include "ByteIO/CByteWriter.h"

namespace Vaskel {

bool SJointSetting::read(ByteIO::CByteReader& reader)
{
    reader.bytes(name.data(), name.size());
    reader.bytes(bodyNameA.data(), bodyNameA.size());
    reader.bytes(bodyNameB.data(), bodyNameB.size());
    for (float& value : frameA.m) reader.read(value);
    for (float& value : frameB.m) reader.read(value);
    reader.read(setupFlag);
    reader.read(erp);
    reader.read(cfm);
    reader.read(breakingImpulseThreshold);
    reader.read(kind);
    // The parameters close the record: 384 bytes of names, 128 of matrices, 20 of single values
    // and these 120 make 652.
    parameters.read(reader);
    return reader.ok();
}

bool SJointSetting::write(ByteIO::CByteWriter& writer) const
{
    writer.bytes(name.data(), name.size());
    writer.bytes(bodyNameA.data(), bodyNameA.size());
    writer.bytes(bodyNameB.data(), bodyNameB.size());
    for (float value : frameA.m) writer.write(value);
    for (float value : frameB.m) writer.write(value);
    writer.write(setupFlag);
    writer.write(erp);
    writer.write(cfm);
    writer.write(breakingImpulseThreshold);
    writer.write(kind);
    parameters.write(writer);
    return writer.ok();
}

}  // namespace Vaskel
