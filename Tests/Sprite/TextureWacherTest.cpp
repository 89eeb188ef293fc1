// The surface registry: names, watcher slots, notices and references.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Sprite/CTextureWacher.h"

using Vaskel::CTextureWacher;

namespace {

// A watcher that counts its notices and may run an action inside one.
class CCountingWatcher : public CTextureWacher::ICallback {
public:
    void onSurfaceDeleted() override
    {
        // Counted before the action runs, so an action that reads the count already sees its own
        // notice.
        ++notices;
        // Most watchers here set no action, and calling an empty std::function would throw.
        if (onNotice) onNotice();
    }
    int notices = 0;
    // Runs inside the registry's call, so it may call back into the registry while the notices are
    // going out.
    std::function<void()> onNotice;
};

TEST(TextureWacherTest, NamesAndSlots)
{
    CTextureWacher registry;
    CCountingWatcher a, b, c;

    registry.registerSurface("");
    EXPECT_FALSE(registry.addCallback("", &a)) << "the empty name is never a surface";
    EXPECT_FALSE(registry.addCallback("suf://missing", &a));
    // The 1 is the watcher's own reference, which it has from the start.
    EXPECT_EQ(a.getRefCount(), 1) << "a refused watcher takes no reference";
    EXPECT_FALSE(registry.addCallback("suf://x", nullptr));

    registry.registerSurface("suf://x");
    ASSERT_TRUE(registry.addCallback("suf://x", &a));
    ASSERT_TRUE(registry.addCallback("suf://x", &b));
    EXPECT_EQ(a.getRefCount(), 2);
    registry.registerSurface("suf://x");
    EXPECT_EQ(registry.slotCount("suf://x"), 2u) << "registering twice keeps the watchers";
    EXPECT_FALSE(registry.addCallback("SUF://X", &c)) << "names compare exactly";

    registry.removeCallback(&a);
    EXPECT_EQ(a.getRefCount(), 1);
    EXPECT_TRUE(registry.isRegistered("suf://x")) << "removing a watcher keeps the name";
    ASSERT_TRUE(registry.addCallback("suf://x", &c));
    // Still two slots: the third watcher took the place the first one left.
    EXPECT_EQ(registry.slotCount("suf://x"), 2u) << "the nulled slot is reused";

    registry.unregisterSurface("suf://x");
    EXPECT_EQ(a.notices, 0);
    EXPECT_EQ(b.notices, 1);
    EXPECT_EQ(c.notices, 1);
    EXPECT_EQ(b.getRefCount(), 1);
    EXPECT_EQ(c.getRefCount(), 1);
    EXPECT_FALSE(registry.isRegistered("suf://x"));
    registry.unregisterSurface("suf://x");  // a missing name is ignored
}

TEST(TextureWacherTest, OneWatcherUnderTwoNamesIsRemovedFromBoth)
{
    CTextureWacher registry;
    CCountingWatcher a;
    registry.registerSurface("one");
    registry.registerSurface("two");
    ASSERT_TRUE(registry.addCallback("one", &a));
    ASSERT_TRUE(registry.addCallback("two", &a));
    ASSERT_TRUE(registry.addCallback("two", &a));
    // One reference of its own plus one per slot: 1 + 1 + 2 = 4. Adding the same watcher twice
    // under a name fills two slots.
    EXPECT_EQ(a.getRefCount(), 4);
    // A single call clears the watcher from each slot under both names and gives back three
    // references.
    registry.removeCallback(&a);
    EXPECT_EQ(a.getRefCount(), 1);
}

TEST(TextureWacherTest, AWatcherThatRemovesAndReleasesItselfDuringItsNoticeIsReleasedOnce)
{
    CTextureWacher registry;
    registry.registerSurface("suf://mask");
    // Owned by its owner and by the registry; the owner lets go inside the notice.
    auto* self = new CCountingWatcher();
    auto* other = new CCountingWatcher();
    // Stays -1 if the notice never runs, which tells that apart from a count of 0.
    int otherNoticesSeen = -1;
    self->onNotice = [&] {
        registry.removeCallback(self);
        // Both known references are now gone, yet the lambda stored in the watcher is still
        // running. The registry has to hold the watcher until the notice returns.
        self->release();  // the owner's reference
        otherNoticesSeen = other->notices;
    };
    ASSERT_TRUE(registry.addCallback("suf://mask", self));
    ASSERT_TRUE(registry.addCallback("suf://mask", other));
    registry.unregisterSurface("suf://mask");  // the sanitizers catch a second release
    // The first watcher was told before the second, so notices follow the order of the slots.
    EXPECT_EQ(otherNoticesSeen, 0);
    EXPECT_EQ(other->notices, 1);
    EXPECT_EQ(other->getRefCount(), 1);
    other->release();
}

TEST(TextureWacherTest, DestructionReleasesWithoutNotices)
{
    // Declared outside the block, so it outlives the registry and can be checked afterwards.
    CCountingWatcher a;
    {
        CTextureWacher registry;
        registry.registerSurface("suf://s");
        ASSERT_TRUE(registry.addCallback("suf://s", &a));
    }
    EXPECT_EQ(a.notices, 0);
    EXPECT_EQ(a.getRefCount(), 1);
}

}  // namespace
