// Reference counting and names of the root engine class.
#include <gtest/gtest.h>

#include "App/CObject.h"

using Vaskel::CObject;

namespace {

// Reports its destruction through a flag.
class CTracked : public CObject {
public:
    // The flag is held by reference because the destructor writes to it when the object itself is
    // gone from the test's reach, so it must outlive the object.
    explicit CTracked(bool& destroyed) : CObject("tracked"), m_destroyed(destroyed) {}
    ~CTracked() override { m_destroyed = true; }

private:
    bool& m_destroyed;
};

}  // namespace

TEST(CObject, CountsReferencesAndDestroysAtZero)
{
    bool destroyed = false;
    // Created with new and never deleted by hand: the creator holds the first reference, and the
    // release that brings the count to 0 destroys it.
    CObject* object = new CTracked(destroyed);
    EXPECT_EQ(object->getRefCount(), 1);
    EXPECT_EQ(object->addRef(), 2);
    EXPECT_EQ(object->release(), 1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(object->release(), 0);
    EXPECT_TRUE(destroyed);
}

TEST(CObject, NameIsGivenOrEmptyAndCanBeReplaced)
{
    CObject unnamed;
    EXPECT_EQ(unnamed.getName(), "");
    CObject named("main");
    EXPECT_EQ(named.getName(), "main");
    named.setName("title");
    EXPECT_EQ(named.getName(), "title");
}
