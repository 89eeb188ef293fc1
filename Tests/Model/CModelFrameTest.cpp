// The model frame tree: its links are separate from the transform tree,
// refuse loops, and are cut on either side's destruction.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Model/CModelFrame.h"

using namespace Vaskel;

// Builds small trees of frames and compares the child's parent pointer with the parent's ordered
// child list after links are made, moved, refused or destroyed. A link comes from the
// constructor's second argument or from setModelParent, whose result tells an accepted link from a
// refused one. The last test turns to the matrices a frame carries.
TEST(CModelFrame, ModelParentLinksAreKeptApartFromTheTransformTree)
{
    CModelFrame root("root");
    CModelFrame a("a", &root);
    CModelFrame b("b");
    EXPECT_TRUE(b.setModelParent(&root));
    EXPECT_EQ(root.getModelChildren(), (std::vector<CModelFrame*>{&a, &b}));
    EXPECT_EQ(a.getModelParent(), &root);
    EXPECT_EQ(a.getParent(), nullptr);
    EXPECT_TRUE(root.getChildren().empty());

    EXPECT_TRUE(a.setModelParent(&root));  // the same parent again: to the end
    EXPECT_EQ(root.getModelChildren(), (std::vector<CModelFrame*>{&b, &a}));
    EXPECT_TRUE(a.setModelParent(&b));
    EXPECT_EQ(root.getModelChildren(), (std::vector<CModelFrame*>{&b}));
    EXPECT_EQ(b.getModelChildren(), (std::vector<CModelFrame*>{&a}));
    EXPECT_TRUE(a.setModelParent(nullptr));
    EXPECT_TRUE(b.getModelChildren().empty());
}

TEST(CModelFrame, LoopsAreRefusedAndLeaveTheTreeAsItWas)
{
    CModelFrame root("root");
    CModelFrame middle("middle", &root);
    CModelFrame leaf("leaf", &middle);
    // leaf hangs under middle and middle under root, so this would close a ring. A look at leaf's
    // direct parent alone would miss it.
    EXPECT_FALSE(root.setModelParent(&leaf));
    EXPECT_FALSE(middle.setModelParent(&middle));
    EXPECT_EQ(root.getModelParent(), nullptr);
    EXPECT_EQ(middle.getModelParent(), &root);
    EXPECT_EQ(middle.getModelChildren(), (std::vector<CModelFrame*>{&leaf}));
}

TEST(CModelFrame, DestroyingEitherEndCutsTheLink)
{
    // Locals die in reverse order of declaration, so a plain parent declared before its child
    // would outlive it. The pointer lets the parent go first.
    auto parent = std::make_unique<CModelFrame>("parent");
    CModelFrame child("child", parent.get());
    parent.reset();
    EXPECT_EQ(child.getModelParent(), nullptr);

    CModelFrame keeper("keeper");
    {
        CModelFrame shortLived("shortLived", &keeper);
    }
    EXPECT_TRUE(keeper.getModelChildren().empty());
}

TEST(CModelFrame, TheModelSetsTheWorldMatrixNotTheTransformTree)
{
    CModelFrame frame("frame");
    frame.setLocalMatrix(Vurne::Matrix4x4::Translation(1, 2, 3));
    // The local translation must not leak through: the world matrix stays as constructed until
    // setWorldMatrix is called.
    EXPECT_EQ(frame.updateWorldMatrix(), 0);
    EXPECT_EQ(frame.getWorldMatrix(), Vurne::Matrix4x4());
    frame.setWorldMatrix(Vurne::Matrix4x4::Translation(4, 5, 6));
    EXPECT_EQ(frame.getWorldMatrix(), Vurne::Matrix4x4::Translation(4, 5, 6));
    EXPECT_EQ(frame.getPhysicsMatrix(), Vurne::Matrix4x4());
    for (auto word : frame.getPhysicsReserved()) EXPECT_EQ(word, 0u);
}
