#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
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
    // Only case is forgiven: the file is in sub, and the skipped directory is not searched for.
    EXPECT_FALSE(file_exists("node1\\door.sys"));
    EXPECT_FALSE(file_exists(""));
}

TEST(Files, AtomicReplaceAndTheLockFollowTheName) {
    reset_door();
    std::string why;
    ASSERT_TRUE(file_replace_atomic("COUNTS.TXT", "one", why));
    EXPECT_EQ(fake::read_file("COUNTS.TXT"), "one");
    FileLock lock;
    ASSERT_TRUE(file_lock_exclusive("counts.txt", lock, 0));
    // The save goes through while the lock is held, as the lock is on a file of its own.
    ASSERT_TRUE(file_replace_atomic("counts.txt", "two", why));
    file_unlock(lock);
    EXPECT_EQ(fake::read_file("COUNTS.TXT"), "two");
    // the lock file beside the name found; no temporary left behind
    EXPECT_EQ(directory_entries(), (std::vector<std::string>{"COUNTS.TXT", "COUNTS.TXT.lock"}));
    // a save into a directory that cannot be written leaves nothing and says so
    EXPECT_FALSE(file_replace_atomic("no/such/dir/file", "x", why));
    EXPECT_NE(why.find("No such file or directory"), std::string::npos) << why;
}

TEST(Files, TheLockWaitsForItsHolderAndGivesUpInTime) {
    reset_door();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {  // another node, holding the lock for 300 ms
        FileLock held;
        if (!file_lock_exclusive("counts.txt", held, 0)) _exit(1);
        ssize_t ignored = write(ready[1], "x", 1);
        (void)ignored;
        usleep(300 * 1000);
        _exit(0);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    FileLock lock;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(file_lock_exclusive("counts.txt", lock, 100));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));  // waited, to the ms
    EXPECT_NE(lock.error.find("stayed locked"), std::string::npos) << lock.error;
    EXPECT_TRUE(lock.timed_out);
    // the alarm that ended the wait is gone, and SIGALRM is as it was
    struct sigaction now {};
    sigaction(SIGALRM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
    itimerval timer{};
    getitimer(ITIMER_REAL, &timer);
    EXPECT_TRUE(timer.it_value.tv_sec == 0 && timer.it_value.tv_usec == 0 && timer.it_interval.tv_usec == 0);
    EXPECT_TRUE(file_lock_exclusive("counts.txt", lock, 5000));  // waits for the holder to let go
    EXPECT_FALSE(lock.timed_out);
    file_unlock(lock);
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(ready[0]);
    close(ready[1]);
}
