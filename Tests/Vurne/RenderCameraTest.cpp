// The camera's matrices and the objects of the 3D passes, which record what
// they are given while 3D rendering is off.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "RenderTestSupport.h"
#include "Vurne/ICamera.h"
#include "Vurne/IConstantBufferSet.h"
#include "Vurne/ICustomEffect.h"
#include "Vurne/IDepthBuffer.h"
#include "Vurne/IDeviceState.h"
#include "Vurne/IMeshBuffer.h"
#include "Vurne/ISprite3DObject.h"
#include "Vurne/TestFaults.h"

using namespace Vurne;

namespace {

// Runs the camera and the recording objects on a CPU device of 64 by 32 that is made afresh for
// each test. The tests set values through the interfaces and read them back from getters, records
// or computed matrices, so nothing has to be drawn to see a result. Objects are reference counted:
// a test releases what it created before TearDown releases the device, and some tests check the
// counts themselves.
class RenderCamera : public testing::Test {
protected:
    void SetUp() override { device = CreateCpuRenderDevice(64, 32, nullptr, nullptr); }
    void TearDown() override { SafeRelease(device); }
    IRenderDevice* device = nullptr;
};

TEST_F(RenderCamera, DefaultsAndUnits)
{
    ICamera* camera = device->CreateCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_NEAR(camera->GetFov(), 45.0f, 1e-4f);
    EXPECT_EQ(camera->GetAspect(), 1.0f);
    EXPECT_EQ(camera->GetNear(), 10.0f);
    EXPECT_EQ(camera->GetFar(), 10000000.0f);
    EXPECT_EQ(camera->IsOrthographic(), 0);
    Vector3D eye, at, up;
    camera->GetLookAt(&eye, &at, &up);
    EXPECT_EQ(eye, Vector3D(0, 0, -512));
    EXPECT_EQ(up, Vector3D(0, 1, 0));
    // The view vector is eye - target.
    EXPECT_EQ(camera->GetViewVector(), Vector3D(0, 0, -512));
    // Each output is optional, so passing null for all three must be harmless.
    camera->GetLookAt(nullptr, nullptr, nullptr);
    camera->Release();
}

TEST_F(RenderCamera, ProjectsTheTargetToTheCentreAndKeepsDepthInRange)
{
    ICamera* camera = device->CreateCamera();
    camera->LookAt(Vector3D(10, 20, -100), Vector3D(10, 20, 0), Vector3D(0, 1, 0));
    // The angle goes in as radians and GetFov answers in degrees: 1 radian reads back as 57.29578
    // below.
    camera->SetPerspective(1.0f, 2.0f, 1.0f, 1000.0f);
    Vector4D centre(10, 20, 0, 1);
    // Transform leaves homogeneous coordinates, so x, y and z mean screen position and depth only
    // after division by w. The point lies 100 in front of the eye, between the near plane 1 and
    // the far plane 1000, hence a depth strictly between 0 and 1.
    centre.Transform(*camera->GetViewProjectionMatrix());
    EXPECT_NEAR(centre.x / centre.w, 0.0f, 1e-6f);
    EXPECT_NEAR(centre.y / centre.w, 0.0f, 1e-6f);
    EXPECT_GT(centre.z / centre.w, 0.0f);
    EXPECT_LT(centre.z / centre.w, 1.0f);
    // A point to the right (x grows) lands right of the centre: left-handed.
    Vector4D right(20, 20, 0, 1);
    right.Transform(*camera->GetViewProjectionMatrix());
    EXPECT_GT(right.x / right.w, 0.0f);
    // The orientation (inverse view) holds the eye in its last row.
    const Matrix4x4* orientation = camera->GetOrientationMatrix();
    EXPECT_NEAR((*orientation)[12], 10.0f, 1e-4f);
    EXPECT_NEAR((*orientation)[13], 20.0f, 1e-4f);
    EXPECT_NEAR((*orientation)[14], -100.0f, 1e-4f);
    const Matrix4x4 identity = *camera->GetViewMatrix() * *camera->GetInverseViewMatrix();
    // Indices 0, 5, 10 and 15 are the diagonal of the 4x4 matrix.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(identity[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-5f);
    EXPECT_NEAR(camera->GetFov(), 57.29578f, 1e-3f);
    camera->Release();
}

TEST_F(RenderCamera, Orthographic)
{
    ICamera* camera = device->CreateCamera();
    camera->SetOrtho(640, 480, 0, 100);
    EXPECT_EQ(camera->IsOrthographic(), 1);
    EXPECT_EQ(camera->GetOrthoWidth(), 640.0f);
    EXPECT_NEAR(camera->GetAspect(), 640.0f / 480.0f, 1e-6f);
    camera->LookAt(Vector3D(0, 0, -10), Vector3D(0, 0, 0), Vector3D(0, 1, 0));
    // Half of 640 by 480 is the edge of the view, so this point must land on (1, 1). An
    // orthographic projection keeps w at 1, so no division is needed.
    Vector4D corner(320, 240, 0, 1);
    corner.Transform(*camera->GetViewProjectionMatrix());
    EXPECT_NEAR(corner.x, 1.0f, 1e-6f);
    EXPECT_NEAR(corner.y, 1.0f, 1e-6f);
    EXPECT_EQ(corner.w, 1.0f);
    camera->Release();
}

TEST_F(RenderCamera, DeviceStatesRecordAndCanRefuseBegin)
{
    IDeviceState* state = device->CreateDeviceState();
    IConstantBufferSet* constants = device->CreateConstantBufferSet();
    state->SetProgram(44, 3);
    state->SetConstantBufferSet(constants);
    const float border[4] = {0, 0, 0, 1};
    state->SetSampler(7, 1, 1, border);
    state->SetSampler(99, 1, 1, border);  // outside the slots: ignored
    state->SetBlendStateSeparate(1, 0, 4, 5, 0, 1, 5, 1, 1, 1, 0);
    state->Finalize();
    EXPECT_EQ(state->GetConstantBufferSet(), constants);
    // One reference is the test's own and one is held by the state.
    EXPECT_EQ(constants->GetRefCount(), 2);
    // Bound as a reference, so the later Begin calls show in beginCount; it is valid only while
    // state lives.
    const SDeviceStateRecord& record = state->GetRecord();
    EXPECT_EQ(record.program, 44);
    EXPECT_EQ(record.samplers[7].border[3], 1.0f);
    EXPECT_EQ(record.blendStateSeparate[3], 5);
    EXPECT_TRUE(record.finalized);
    EXPECT_EQ(state->Begin(), 0);
    // Makes the following Begin fail. The failed call must not be counted, which leaves beginCount
    // at 1 from the successful one.
    SetBeginFailureForTests(state, 1);
    EXPECT_LT(state->Begin(), 0);
    EXPECT_EQ(record.beginCount, 1);

    IDeviceState* copy = device->CreateDeviceState();
    copy->CopyFrom(state);
    EXPECT_EQ(copy->GetRecord().program, 44);
    EXPECT_EQ(copy->GetConstantBufferSet(), constants);
    copy->Release();
    state->Release();
    // Both states have given back their references by now; an unbalanced one in CopyFrom would
    // show here.
    EXPECT_EQ(constants->GetRefCount(), 1);
    constants->Release();
}

TEST_F(RenderCamera, ConstantBufferWritesStayInsideTheBuffer)
{
    IConstantBufferSet* set = device->CreateConstantBufferSet();
    EXPECT_EQ(set->GetBuffer(0), nullptr);
    EXPECT_EQ(set->CreateBuffer(1, 128), 0);
    // Slot 1 now exists in both kinds. The pixel buffer has its own 32 bytes, or two registers of
    // 16, apart from the 128 bytes above.
    EXPECT_EQ(set->CreatePixelBuffer(1, 32), 0);
    EXPECT_LT(set->CreateBuffer(-1, 16), 0);
    EXPECT_LT(set->CreateBuffer(0, 0), 0);
    IConstantBuffer* pixel = set->GetPixelBuffer(1);
    const float value = 2.5f;
    struct SCase {
        int reg, offset, bytes, result;
    };
    // A write starts at reg * 16 + offset * 4. {1, 3, 4} covers bytes 28 to 31 and just fits; {1,
    // 4, 4} would start at 32, past the end. Negative registers and offsets are refused too.
    const SCase cases[] = {{0, 3, 4, 0},  {1, 3, 4, 0},   {1, 4, 4, -1},
                           {2, 0, 4, -1}, {-1, 0, 4, -1}, {0, -1, 4, -1}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reg << "," << c.offset);
        EXPECT_EQ(pixel->Write(c.reg, c.offset, &value, c.bytes), c.result);
    }
    float stored;
    // Byte 12 is register 0, offset 3, the first case's target; the refused writes must not have
    // disturbed it.
    std::memcpy(&stored, pixel->GetData() + 12, 4);
    EXPECT_EQ(stored, 2.5f);
    // Shared buffers are seen through both sets.
    IConstantBufferSet* other = device->CreateConstantBufferSet();
    other->SetBuffer(2, set->GetBuffer(1));
    EXPECT_EQ(other->GetBuffer(2), set->GetBuffer(1));
    set->Commit();
    EXPECT_EQ(set->GetCommitCount(), 1);
    other->Release();
    set->Release();
}

TEST_F(RenderCamera, RecordingObjects)
{
    ISprite3DObject* sprite = device->CreateSprite3DObject(1, nullptr);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    sprite->BeginEdit(0, 1);
    sprite->SetIndices(indices, 6);
    sprite->EndEdit();
    const float rect[4] = {1, 2, 3, 4};
    sprite->SetQuad(Matrix4x4::Translation(5, 0, 0), Vector2D(3, 4), 0xFF00FF00, rect);
    sprite->Draw();
    EXPECT_EQ(sprite->GetRecord().indices.size(), 6u);
    // Element 12 starts the last row, where a translation keeps its x.
    EXPECT_EQ(sprite->GetRecord().matrix[12], 5.0f);
    EXPECT_EQ(sprite->GetRecord().drawCount, 1);
    sprite->Release();

    IMeshBuffer* mesh = device->CreateMeshBuffer();
    EXPECT_EQ(mesh->GetMaxInfluences(), 4);
    EXPECT_EQ(mesh->GetMaxBones(), 256);
    EXPECT_EQ(mesh->GetMorphStreamSize(), 0u);
    mesh->EnableMorph();
    // The stream has no size until morphing is enabled.
    EXPECT_GT(mesh->GetMorphStreamSize(), 0u);
    const float normals[6] = {0, 1, 0, 1, 0, 0};
    mesh->SetNormals(normals, 2);
    // The count is in normals, not floats, so index 3 is the x of the second one.
    EXPECT_EQ(mesh->GetNormals()[3], 1.0f);
    // Null data with a count of 5 must store nothing rather than read from it.
    mesh->SetPositions(nullptr, 5, 16);
    EXPECT_TRUE(mesh->GetPositionBytes().empty());
    mesh->Release();

    // A zero width gives no buffer, so there is nothing to release.
    EXPECT_EQ(device->CreateDepthBuffer(0, 10), nullptr);
    IDepthBuffer* depth = device->CreateDepthBuffer(64, 32);
    EXPECT_EQ(depth->GetSize()[1], 32);
    depth->Release();
    EXPECT_EQ(device->LoadEffect("no/such/effect.fx"), nullptr);
    IInterface* light = device->CreatePointLight();
    EXPECT_EQ(light->GetRefCount(), 1);
    light->Release();
}

}  // namespace
