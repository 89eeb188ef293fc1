// The transform tree: parent and child links, world matrices, and the
// refusal of links that would make a loop.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "App/CApp.h"
#include "App/CFrame.h"
#include "CTestApp.h"

using namespace Vaskel;
using Vurne::Matrix4x4;

namespace {

// Returns the list by value, so a test compares a snapshot that later link changes leave alone.
std::vector<CFrame*> children(const CFrame& frame)
{
    return frame.getChildren();
}

}  // namespace

// List order is link order. Linking again to the same parent first drops the old entry, so {a, b}
// becomes {b, a} and not {a, b, a}.
TEST(CFrame, SetParentAppendsAndMovesToTheEnd)
{
    CFrame parent("parent"), a("a"), b("b");
    EXPECT_TRUE(a.setParent(&parent));
    EXPECT_TRUE(b.setParent(&parent));
    EXPECT_EQ(children(parent), (std::vector<CFrame*>{&a, &b}));
    EXPECT_TRUE(a.setParent(&parent));  // the same parent again: to the end
    EXPECT_EQ(children(parent), (std::vector<CFrame*>{&b, &a}));
    EXPECT_TRUE(b.setParent(nullptr));
    EXPECT_EQ(b.getParent(), nullptr);
    EXPECT_EQ(children(parent), (std::vector<CFrame*>{&a}));

    CFrame other("other");
    // One call does both halves of a move: a leaves the old parent's list and joins the new one.
    EXPECT_TRUE(a.setParent(&other));
    EXPECT_TRUE(children(parent).empty());
    EXPECT_EQ(children(other), (std::vector<CFrame*>{&a}));

    // The constructor's parent argument links as setParent does, behind the children already
    // there.
    CFrame constructedUnder("child", &other);
    EXPECT_EQ(constructedUnder.getParent(), &other);
    EXPECT_EQ(children(other), (std::vector<CFrame*>{&a, &constructedUnder}));
}

// removeChild works on one side only: the list loses the entry while the child's own parent
// pointer stays, so the two disagree until setParent is called on the child.
TEST(CFrame, RemoveChildDropsEveryEntryButLeavesTheChildsParent)
{
    CFrame parent, child;
    child.setParent(&parent);
    CFrame other;
    other.setParent(&parent);
    parent.removeChild(&child);
    EXPECT_EQ(children(parent), (std::vector<CFrame*>{&other}));
    EXPECT_EQ(child.getParent(), &parent);
    child.setParent(nullptr);  // tidy: leaves nothing behind
}

TEST(CFrame, LinksThatWouldMakeALoopAreRefused)
{
    CFrame root("root"), middle("middle"), leaf("leaf"), elsewhere("elsewhere");
    middle.setParent(&root);
    leaf.setParent(&middle);
    struct Case {
        const char* name;
        CFrame* frame;
        CFrame* parent;
    };
    // The tree is root, middle, leaf from top to bottom. In each case the proposed parent is the
    // frame itself or lies below it.
    const Case cases[] = {
        {"itself", &root, &root},
        {"its child", &root, &middle},
        {"its grandchild", &root, &leaf},
        {"its own child, from the middle", &middle, &leaf},
    };
    for (const Case& c : cases) {
        // Null for root, but &root for middle: a refused move must not detach a frame from the
        // parent it has.
        CFrame* before = c.frame->getParent();
        EXPECT_FALSE(c.frame->setParent(c.parent)) << c.name;
        EXPECT_EQ(c.frame->getParent(), before) << c.name;
    }
    // The lists are checked as well as the parent pointers, since a refusal must leave both sides
    // of the link untouched.
    EXPECT_EQ(children(root), (std::vector<CFrame*>{&middle}));
    EXPECT_EQ(children(middle), (std::vector<CFrame*>{&leaf}));
    EXPECT_TRUE(children(leaf).empty());
    EXPECT_EQ(root.updateWorldMatrix(), 0);  // ends

    EXPECT_TRUE(leaf.setParent(&root));  // moving up is fine
    EXPECT_TRUE(elsewhere.setParent(&leaf));
}

TEST(CFrame, WorldIsLocalTimesParentWorldThroughTheWholeTree)
{
    CFrame root, child, grandchild;
    child.setParent(&root);
    grandchild.setParent(&child);
    root.setLocalMatrix(Matrix4x4::Translation(100, 0, 0));
    child.setLocalMatrix(Matrix4x4::RotationZ(90));
    grandchild.setLocalMatrix(Matrix4x4::Translation(10, 0, 0));

    // Called on the root alone; the child and grandchild matrices read below are brought up to
    // date by this one call.
    EXPECT_EQ(root.updateWorldMatrix(), 0);
    EXPECT_EQ(child.getParentWorldMatrix(), root.getWorldMatrix());
    // The order of the product decides the result: with the factors swapped, the point would be
    // moved by 100, turned to (0, 100) and end at (10, 100).
    const Vurne::Vector3D p = grandchild.getWorldMatrix().GetPosition();
    // (10, 0) turned by 90 degrees to (0, 10), then moved by 100 in x.
    EXPECT_NEAR(p.x, 100.0f, 1e-4f);
    EXPECT_NEAR(p.y, 10.0f, 1e-4f);
    EXPECT_EQ(root.getParentWorldMatrix(), Matrix4x4());
}

TEST(CFrame, DestroyedParentLeavesItsChildrenAsRoots)
{
    auto parent = std::make_unique<CFrame>("parent");
    CFrame a, b, grandchild;
    a.setParent(parent.get());
    b.setParent(parent.get());
    grandchild.setParent(&a);
    parent->setLocalMatrix(Matrix4x4::Translation(5, 5, 5));
    // Puts the parent's move by 5 into the children's world matrices, so that the last check can
    // show it is gone.
    parent->updateWorldMatrix();
    parent.reset();

    EXPECT_EQ(a.getParent(), nullptr);
    EXPECT_EQ(b.getParent(), nullptr);
    EXPECT_EQ(grandchild.getParent(), &a);
    a.setLocalMatrix(Matrix4x4::Scaling(2, 2, 2));
    a.updateWorldMatrix();
    // With no parent left, world equals local, with no trace of the old translation.
    EXPECT_EQ(a.getWorldMatrix(), Matrix4x4::Scaling(2, 2, 2));
}

TEST(CFrame, DestroyedChildLeavesItsParentsList)
{
    CFrame parent;
    {
        CFrame child;
        child.setParent(&parent);
    }
    EXPECT_TRUE(children(parent).empty());
    // Updating walks the child list, so an entry left for the destroyed child would be followed
    // here.
    EXPECT_EQ(parent.updateWorldMatrix(), 0);
}

TEST(CFrame, SizesComeFromTheApplicationScreen)
{
    CFrame root, child;
    child.setParent(&root);
    EXPECT_EQ(root.getSize(), Vurne::Vector2D(0, 0));  // no application yet
    {
        Harness::CTestApp app(Harness::STestAppOptions().named("size test").sized(1280, 720));
        EXPECT_EQ(root.getSize(), Vurne::Vector2D(1280, 720));
        // A frame without a parent takes the screen as its parent's size.
        EXPECT_EQ(root.getParentSize(), Vurne::Vector2D(1280, 720));
        EXPECT_EQ(child.getParentSize(), Vurne::Vector2D(1280, 720));
        EXPECT_EQ(root.getScale(), Vurne::Vector3D(1, 1, 1));
    }
    // The application ends with its block; other tests in the process may rely on finding none.
    EXPECT_EQ(CApp::instance, nullptr);
}
