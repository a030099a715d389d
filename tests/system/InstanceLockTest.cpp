#include "system/InstanceLock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/TempFolder.h"

namespace nivlet::instance_lock_test {
namespace {

TEST(InstanceLockTest, OneHolderAtATimeAndFreedWhenItGoes) {
    test::TempFolder folder;
    const auto file = folder.path() / "app.lock";
    {
        std::optional<InstanceLock> first = InstanceLock::claim(file);
        ASSERT_TRUE(first.has_value());
        EXPECT_FALSE(InstanceLock::claim(file).has_value());
        struct stat status {};
        ASSERT_EQ(::stat(file.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
    }
    EXPECT_TRUE(InstanceLock::claim(file).has_value());
}

TEST(InstanceLockTest, AnUnopenableFileIsAnError) {
    test::TempFolder folder;
    EXPECT_THROW(InstanceLock::claim(folder.path() / "missing" / "app.lock"), std::system_error);
}

}  // namespace
}  // namespace nivlet::instance_lock_test
