/*
 * Moves a rigid-body record between its fields and a byte stream. read and write go through the
 * same fields in the same order, so that order is the file layout and a change to one must be
 * matched in the other. No single transfer is checked; the stream's ok() after the last field
 * decides the result.
 */
#include "Scene/SRigidBodySetting.h"

#include "ByteIO/CByteReader.h"
#include "ByteIO/CByteWriter.h"

namespace Vaskel {

bool SRigidBodySetting::read(ByteIO::CByteReader& reader)
{
    // Both names are transferred as whole 128-byte fields, so the matrix starts at byte 256
    // whatever the length of the texts.
    reader.bytes(name.data(), name.size());
    reader.bytes(frameName.data(), frameName.size());
    for (float& value : frameMatrix.m) reader.read(value);
    reader.read(mass);
    reader.read(friction);
    reader.read(restitution);
    reader.read(linearDamping);
    reader.read(angularDamping);
    reader.read(gravityEnabled);
    for (auto& word : reserved) reader.read(word);
    reader.read(bodyState);
    reader.read(shapeKind);
    reader.read(shapeSize.x);
    reader.read(shapeSize.y);
    reader.read(shapeSize.z);
    return reader.ok();
}

bool SRigidBodySetting::write(ByteIO::CByteWriter& writer) const
{
    writer.bytes(name.data(), name.size());
    writer.bytes(frameName.data(), frameName.size());
    for (float value : frameMatrix.m) writer.write(value);
    writer.write(mass);
    writer.write(friction);
    writer.write(restitution);
    writer.write(linearDamping);
    writer.write(angularDamping);
    writer.write(gravityEnabled);
    for (auto word : reserved) writer.write(word);
    writer.write(bodyState);
    writer.write(shapeKind);
    writer.write(shapeSize.x);
    writer.write(shapeSize.y);
    writer.write(shapeSize.z);
    return writer.ok();
}

}  // namespace Vaskel
