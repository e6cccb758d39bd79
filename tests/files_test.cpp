#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos.h"
#include "tests/harness.h"

TEST(Files, DosNamesFindFilesWhateverTheirCase) {
    reset_door();
    std::filesystem::create_directories("Node1/sub");
    fake::write_file("Node1/sub/door.sys", "x");
    fake::write_file("grinbox.DAT", "x");
    const std::string dir = fake::directory();
    EXPECT_TRUE(file_exists("NODE1\\SUB\\DOOR.SYS"));
    EXPECT_TRUE(file_exists("node1/Sub/DOOR.sys"));
    EXPECT_TRUE(file_exists("C:" + dir + "\\NODE1\\SUB\\DOOR.SYS"));
    EXPECT_TRUE(file_exists("grinbox.dat"));
    EXPECT_EQ(resolve_path("GRINBOX.DAT"), "grinbox.DAT");
    EXPECT_FALSE(file_exists("NODE1"));  // a directory is not a file
    EXPECT_FALSE(file_exists("node1\\door.sys"));
    EXPECT_FALSE(file_exists(""));
}

TEST(Files, AtomicReplaceAndTheLockFollowTheName) {
    reset_door();
    ASSERT_TRUE(file_replace_atomic("COUNTS.TXT", "one"));
    EXPECT_EQ(fake::read_file("COUNTS.TXT"), "one");
    FileLock lock;
    ASSERT_TRUE(file_lock_exclusive("counts.txt", lock));
    ASSERT_TRUE(file_replace_atomic("counts.txt", "two"));
    file_unlock(lock);
    EXPECT_EQ(fake::read_file("COUNTS.TXT"), "two");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);  // no temporary left behind
    // a save into a directory that cannot be written leaves nothing and says so
    EXPECT_FALSE(file_replace_atomic("no/such/dir/file", "x"));
}
