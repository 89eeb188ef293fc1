/*
 * Converts between a model's rigid bodies and joints and the records of a setting file. Writing
 * gathers the bodies under one frame, builds the whole file in memory and then stores it in one
 * call. Reading parses each part into a list before creating anything from it. Bodies are made
 * before joints, because a joint finds its two bodies by name in the object map.
 */
#include "Model/CPhysicsSettingFile.h"

#include <array>
#include <cstring>
#include <vector>

#include "App/CFile.h"
#include "ByteIO/CByteReader.h"
#include "ByteIO/CByteWriter.h"
#include "Model/CModelBase.h"
#include "Model/CModelFrame.h"
#include "Model/CPhysicsObjectMap.h"
#include "Scene/CJoint.h"
#include "Scene/CRigidBody.h"
#include "Scene/SJointSetting.h"
#include "Scene/SRigidBodySetting.h"
#include "Vurne/IPhysicsBody.h"

namespace Vaskel {

namespace {

constexpr char kTag[4] = {'P', 'H', 'Y', 'S'};
constexpr std::size_t kVersionSize = 32;
constexpr Vurne::Matrix4x4 kZeroMatrix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// A null frame gives false, so a body stored without a frame is left out of the export.
bool isAtOrBelow(const CModelFrame* frame, const CModelFrame& top)
{
    for (; frame; frame = frame->getModelParent())
        if (frame == &top) return true;
    return false;
}

SRigidBodySetting zeroBodyRecord()
{
    // The matrices of a fresh record do not start as zeros, so they are cleared explicitly.
    SRigidBodySetting record;
    record.frameMatrix = kZeroMatrix;
    return record;
}

SJointSetting zeroJointRecord()
{
    SJointSetting record;
    record.frameA = kZeroMatrix;
    record.frameB = kZeroMatrix;
    record.parameters = SJointParameters{};
    return record;
}

// Reads records until count are read or the file ends; false when it
// ended first.
template <class Record>
bool readPart(ByteIO::CByteReader& reader, std::vector<Record>& records)
{
    const uint32_t count = reader.u32();
    if (!reader) return false;
    for (uint32_t i = 0; i < count; ++i) {
        Record record;
        // A record cut off by the end of the file is not added, and the false result makes the
        // caller ignore the ones before it.
        if (!record.read(reader)) return false;
        records.push_back(record);
    }
    return true;
}

void makeBodies(const std::vector<SRigidBodySetting>& records, const std::string& group, int worldId,
                CModelBase& model, CPhysicsObjectMap& objects, const Vurne::Vector3D& scale)
{
    for (const SRigidBodySetting& record : records) {
        CModelFrame* frame = model.findFrame(settingNameText(record.frameName));
        if (!frame) continue;
        const std::string name = settingNameText(record.name);
        // The reference from new passes to the object map at the end of the loop, so nothing is
        // released here.
        auto* body = new CRigidBody(name);
        body->createFromRecord(scale, record, worldId);
        body->setGroupName(group);
        // The settings need a physics body; without one the object still enters the map and can be
        // found by name.
        if (Vurne::IPhysicsBody* made = body->getBody()) {
            made->SetFriction(record.friction);
            made->SetRestitution(record.restitution);
            made->SetGravityEnabled(record.gravityEnabled);
            made->SetLinearDamping(record.linearDamping);
            made->SetAngularDamping(record.angularDamping);
        }
        objects.insert(name, frame, body);
    }
}

void makeJoints(const std::vector<SJointSetting>& records, CPhysicsObjectMap& objects,
                const Vurne::Vector3D& scale)
{
    for (const SJointSetting& record : records) {
        // The lookup covers the whole map, so a body that was there before this read can be joined
        // too.
        CRigidBody* a = objects.find(settingNameText(record.bodyNameA));
        CRigidBody* b = objects.find(settingNameText(record.bodyNameB));
        if (a && b) a->attachJointFromRecord(b, scale, record);
    }
}

}  // namespace

int CPhysicsSettingFile::write(const std::string& path, const CModelFrame& frame,
                               const CPhysicsObjectMap& objects, const Vurne::Vector3D& scale)
{
    std::vector<const SPhysicsObject*> bodies;
    for (const auto& [name, object] : objects.entries())
        if (isAtOrBelow(object.frame, frame)) bodies.push_back(&object);

    ByteIO::CByteWriter writer;
    writer.bytes(kTag, sizeof kTag);
    // The text fills 4 of the 32 bytes and the rest stay zero. With tag and body count, the first
    // body record starts at byte 4 + 32 + 4 = 40.
    std::array<char, kVersionSize> version{};
    std::memcpy(version.data(), "1.00", 4);
    writer.bytes(version.data(), version.size());
    writer.u32(static_cast<uint32_t>(bodies.size()));
    std::vector<const CJoint*> joints;
    for (const SPhysicsObject* object : bodies) {
        SRigidBodySetting record = zeroBodyRecord();
        if (object->frame) object->body->writeRecord(object->frame->rigidBodyFrame(), scale, record);
        record.write(writer);
        // Joints are collected while the bodies are written, since their count must follow the
        // last body record. A joint is included even when its other body lies outside the exported
        // frames; reading then skips it unless the map has a body of that name.
        for (const auto& [name, joint] : object->body->getJoints()) joints.push_back(joint);
    }
    writer.u32(static_cast<uint32_t>(joints.size()));
    for (const CJoint* joint : joints) {
        SJointSetting record = zeroJointRecord();
        joint->writeRecord(scale, record);
        record.write(writer);
    }

    CFile file;
    if (file.open(path, 0, 1, 0) < 0 || !file.isOpened()) return kFileError;
    const std::vector<uint8_t>& bytes = writer.buffer();
    // A short write counts as a failure, and the file is closed in either case before the result
    // is decided.
    const bool written = file.write(bytes.data(), static_cast<uint32_t>(bytes.size())) == bytes.size();
    // The file takes the path's place as it is closed, only when it is whole.
    const bool closed = file.close() == 0;
    return written && closed ? 0 : kFileError;
}

int CPhysicsSettingFile::read(const std::string& path, const std::string& group, int worldId,
                              CModelBase& model, CPhysicsObjectMap& objects, const Vurne::Vector3D& scale)
{
    CFile file;
    if (file.open(path, 0, 0, 0) < 0 || !file.isOpened()) return kFileError;
    ByteIO::CByteReader reader(
        [&file](void* buffer, std::size_t size) { return file.read(buffer, static_cast<uint32_t>(size)); });
    char tag[4] = {};
    // A file shorter than four bytes also ends here and reports a bad tag, not a file error.
    if (!reader.bytes(tag, sizeof tag) || std::memcmp(tag, kTag, sizeof tag) != 0) return kBadTag;
    reader.skip(kVersionSize);

    std::vector<SRigidBodySetting> bodies;
    std::vector<SJointSetting> joints;
    // A file that ends inside the version text makes no bodies and still returns 0.
    if (reader && readPart(reader, bodies)) {
        makeBodies(bodies, group, worldId, model, objects, scale);
        // The joint part is read after the bodies exist, so a damaged joint part leaves the bodies
        // in place.
        if (readPart(reader, joints)) makeJoints(joints, objects, scale);
    }
    file.close();
    for (const auto& [name, object] : objects.entries())
        if (Vurne::IPhysicsBody* body = object.body->getBody()) body->SetCollisionEnabled(1);
    return 0;
}

}  // namespace Vaskel
