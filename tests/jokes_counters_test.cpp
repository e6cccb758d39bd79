/*
 * Tests the counter file grinbox.ptr, which carries a joke pointer and a running total from one
 * call to the next. Typically a test writes the file, lets load_counters fill
 * door.reader.counters, sets joke_pointer and jokes_read as a call would, and has save_counters
 * put the pointer and the enlarged total back. The door and fake::state are shared, so tests that
 * touch them start with reset_door, and file names are relative to the current directory. Child
 * processes play other nodes at the lock, and permissions, ownership and symlinks are real ones on
 * disk, which is why some steps run through as_unprivileged.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "jokes/counters.h"
#include "platform/files.h"
#include "tests/harness.h"

// The pointer, with a leading blank as its sign column, is padded to 14 columns, and the total
// follows with its own sign column and a trailing blank. A total keeps at most seven significant
// digits: 9999999 still prints in full, 10000000 turns to 1E+07 and 12345678 is rounded to
// 1.234568E+07.
TEST(Counters, FileLineBytes) {
    struct Case {
        int16_t pointer;
        float total;
        std::string line;
    } cases[] = {
        {5, 123, " 5" + std::string(12, ' ') + " 123 \r\n"},
        {0, 0, " 0             0 \r\n"},
        {32767, 7, " 32767         7 \r\n"},
        {1, 9999999, " 1             9999999 \r\n"},
        {1, 10000000, " 1             1E+07 \r\n"},
        {1, 12345678, " 1             1.234568E+07 \r\n"},
        {1, 16777216, " 1             1.677722E+07 \r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(counter_line(c.pointer, c.total), c.line);
    // 14 columns for the pointer, 5 for " 123 " and 2 for CR LF make 21.
    EXPECT_EQ(counter_line(5, 123).size(), 21u);
    // A minus sign takes the column that a positive number leaves blank.
    EXPECT_EQ(single_text(-3), "-3");
    EXPECT_EQ(single_text(2.5f), " 2.5");
}

// A float holds whole numbers exactly up to 2^24 = 16777216. One more would be 16777217, which
// lies halfway between two floats and rounds back to 16777216, so a total that grows by ones stays
// there.
TEST(Counters, SinglePrecisionStopsGrowing) {
    EXPECT_EQ(add_jokes(16777216.0f, 1), 16777216.0f);
    // Shows that the jokes are added one at a time: 16777214 goes to 16777215, then 16777216, and
    // sticks. A single addition of 5 would give 16777219, which rounds to 16777220.
    EXPECT_EQ(add_jokes(16777214.0f, 5), 16777216.0f);
    EXPECT_EQ(add_jokes(41, 7), 48.0f);
    Door& door = reset_door();
    door.reader.counters.jokes_total = 16777216.0f;
    door.reader.counters.counting_on = true;
    count_joke_start(door.reader.counters);
    // The total is stuck but this call's own count is still small, so it goes from 0 to 1.
    EXPECT_EQ(door.reader.counters.jokes_total, 16777216.0f);
    EXPECT_EQ(door.reader.counters.jokes_read, 1.0f);
}

// The first start takes the pointer from 32766 to 32767, the most an int16_t holds, and the second
// must leave it there rather than wrap to a negative number.
TEST(Counters, PointerStopsAt16BitLimit) {
    Door& door = reset_door();
    door.reader.counters.joke_pointer = 32766;
    count_joke_start(door.reader.counters);
    count_joke_start(door.reader.counters);
    EXPECT_EQ(door.reader.counters.joke_pointer, 32767);
    EXPECT_EQ(door.reader.counters.jokes_read, 0.0f);  // counting off: the pointer only
}

// The two numbers are judged separately once both can be read: a negative or too large pointer
// becomes 0 while the total is kept, as "40000 9" gives 0 and 9, and a negative total becomes 0
// while the pointer is kept. Text that does not yield two usable numbers resets both and is
// reported, whereas a missing or blank file resets both silently.
TEST(Counters, LoadAcceptsTheSeparatorsAndRejectsTheRest) {
    // Well-formed counts behind 5000 blanks, so the case turns on how far the load reads and not
    // on the format.
    static const std::string far_counts = std::string(5000, ' ') + "5 1000\r\n";
    struct Case {
        const char* content;  // nullptr: no file
        int16_t pointer;
        float total;
        bool told;  // the sysop hears of a file that holds no counts
    } cases[] = {
        {nullptr, 0, 0, false},
        {"", 0, 0, false},
        {" 5             123 \r\n", 5, 123, false},
        {"5,9", 5, 9, false},
        {"5 , 9\r\n", 5, 9, false},
        {"5\r\n9\r\n", 5, 9, false},
        {"   5     9", 5, 9, false},
        {"-3 -7", 0, 0, false},
        {"3 -7", 3, 0, false},
        {"40000 9", 0, 9, false},  // no room in 16 bits: from the top
        {"-40000 9", 0, 9, false},
        {" 2 1.234568E+07 \r\n", 2, 12345680, false},
        // what an editor leaves in a file a sysop touched up
        {"5\t1000\r\n", 5, 1000, false},
        {"\t5 \t 1000\t\r\n", 5, 1000, false},
        {"\xEF\xBB\xBF 5             1000 \r\n", 5, 1000, false},
        {"\r\n\r\n 5             1000 \r\n", 5, 1000, false},
        {"\n 5\n\n1000\n", 5, 1000, false},
        {"\xEF\xBB\xBF\r\n \t\r\n", 0, 0, false},  // nothing but blanks: no counts yet
        // no counts in it
        {"7\r\n", 0, 0, true},  // a single number
        {"5,,9", 0, 0, true},
        {"abc 9", 0, 0, true},
        {"5 nine", 0, 0, true},
        {"\xEF\xBB\xBF\xEF\xBB\xBF 5 9", 0, 0, true},
        {"7 3.5e38", 0, 0, true},  // no single-precision total
        {"7 1e39\r\n", 0, 0, true},
        {"7 3.4e38", 7, 3.4e38f, false},
        {far_counts.c_str(), 0, 0, true},  // past what the door reads of a counter file
    };
    for (const Case& c : cases) {
        Door& door = reset_door();
        // Start from values no case expects, so that a 0 afterwards proves the load set it and did
        // not just leave the field alone.
        door.reader.counters.joke_pointer = 99;
        door.reader.counters.jokes_total = 99;
        // A null content leaves the file absent, which is a different case from the empty string,
        // where a file of zero bytes exists.
        if (c.content) fake::write_file("grinbox.ptr", c.content);
        load_counters(door.io.machine, door.reader.counters);
        const std::string name = c.content ? c.content : "(none)";
        EXPECT_EQ(door.reader.counters.joke_pointer, c.pointer) << name;
        EXPECT_EQ(door.reader.counters.jokes_total, c.total) << name;
        EXPECT_EQ(fake::state.sysop_notices.size(), c.told ? 1u : 0u) << name;
    }
}

// jokes_saved remembers how much of jokes_read is already in the file, so a save adds only the
// difference: 7 - 0 the first time, 7 - 7 the second.
TEST(Counters, SaveWritesTheLineAndAddsOnlyOnce) {
    Door& door = reset_door();
    load_counters(door.io.machine, door.reader.counters);  // first run: no file
    door.reader.counters.joke_pointer = 12;
    door.reader.counters.jokes_read = 7;
    ASSERT_TRUE(save_counters(door.io.machine, door.reader.counters));
    EXPECT_EQ(fake::read_file("grinbox.ptr"), " 12            7 \r\n");
    ASSERT_TRUE(save_counters(door.io.machine, door.reader.counters));  // a second save adds nothing again
    EXPECT_EQ(fake::read_file("grinbox.ptr"), " 12            7 \r\n");
    // The lock file stays behind after a save, but no temporary file does.
    EXPECT_EQ(directory_entries(), (std::vector<std::string>{"grinbox.ptr", "grinbox.ptr.lock"}));
    load_counters(door.io.machine, door.reader.counters);
    EXPECT_EQ(door.reader.counters.joke_pointer, 12);
    EXPECT_EQ(door.reader.counters.jokes_total, 7.0f);
    // a tab, a byte-order mark and a blank first line are the sysop's edits, not a reset
    fake::write_file("grinbox.ptr", "\xEF\xBB\xBF\r\n5\t1000\r\n");
    load_counters(door.io.machine, door.reader.counters);
    // Makes the 7 jokes due again, so this save has to add them to the edited total: 1000 + 7 =
    // 1007. The pointer 5 comes from the load.
    door.reader.counters.jokes_saved = 0;
    ASSERT_TRUE(save_counters(door.io.machine, door.reader.counters));
    EXPECT_EQ(fake::read_file("grinbox.ptr"), " 5             1007 \r\n");
    EXPECT_TRUE(fake::state.sysop_notices.empty());
}

TEST(Counters, ASaveThatFailsHalfWayLeavesTheOldFile) {
    Door& door = reset_door();
    fake::write_file("grinbox.ptr", " 3             41 \r\n");
    load_counters(door.io.machine, door.reader.counters);
    door.reader.counters.jokes_read = 2;
    door.reader.counters.joke_pointer = 5;
    // the disk fills after 5 bytes of the new file
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // Going past the size limit raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored, the write fails with EFBIG instead, the "File too large" looked for below.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be put
    // back without privileges.
    small.rlim_cur = 5;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = save_counters(door.io.machine, door.reader.counters);
    // The limit holds for the whole process, so it is lifted before the first check: a failure
    // message going to a log file would run into it too.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(fake::read_file("grinbox.ptr"), " 3             41 \r\n");
    EXPECT_EQ(directory_entries(), (std::vector<std::string>{"grinbox.ptr", "grinbox.ptr.lock"}));
    ASSERT_EQ(fake::state.sysop_notices.size(), 1u);
    EXPECT_NE(fake::state.sysop_notices[0].find("grinbox.ptr: this call's counts were not saved: cannot write"),
              std::string::npos)
        << fake::state.sysop_notices[0];
    EXPECT_NE(fake::state.sysop_notices[0].find("File too large"), std::string::npos);
    // The failed save must not have advanced jokes_saved, so the retry still adds both jokes: 41 +
    // 2 = 43.
    ASSERT_TRUE(save_counters(door.io.machine, door.reader.counters));  // the jokes are still this call's to add
    EXPECT_EQ(fake::read_file("grinbox.ptr"), " 5             43 \r\n");
}

// What calls that could not have the lock left beside the file: the next
// save adds the jokes and removes the files; one that is not counts is kept
// aside, once, and adds nothing.
TEST(Counters, TheNextSaveAddsThePendingFiles) {
    Door& door = reset_door();
    fake::write_file("grinbox.ptr", " 3             41 \r\n");
    fake::write_file("grinbox.ptr.pending-100", " 9             5 \r\n");
    fake::write_file("grinbox.ptr.pending-200.1", " 2             4 \r\n");
    // Neither a number nor a pair, so this one must end up under a .bad name while the two others
    // are added and removed.
    fake::write_file("grinbox.ptr.pending-300", "five\r\n");
    load_counters(door.io.machine, door.reader.counters);
    door.reader.counters.joke_pointer = 6;
    door.reader.counters.jokes_read = 2;
    ASSERT_TRUE(save_counters(door.io.machine, door.reader.counters));
    // 41 in the file, 5 and 4 from the pending files and 2 of this call make 52. The pointers 9
    // and 2 in the pending files are ignored: this call's 6 is written.
    EXPECT_EQ(fake::read_file("grinbox.ptr"), " 6             52 \r\n");
    EXPECT_EQ(door.reader.counters.jokes_total, 52.0f);
    EXPECT_EQ(directory_entries(),
              (std::vector<std::string>{"grinbox.ptr", "grinbox.ptr.lock", "grinbox.ptr.pending-300.bad"}));
    ASSERT_EQ(fake::state.sysop_notices.size(), 1u);
    EXPECT_NE(fake::state.sysop_notices[0].find("left out of the total and kept as"), std::string::npos)
        << fake::state.sysop_notices[0];
    // jokes_read is the call's running count, so going from 2 to 3 adds one joke, 52 to 53. The
    // .bad file is not taken up again, hence still one notice.
    door.reader.counters.jokes_read = 3;
    ASSERT_TRUE(save_counters(door.io.machine, door.reader.counters));
    EXPECT_EQ(fake::read_file("grinbox.ptr"), " 6             53 \r\n");
    EXPECT_EQ(fake::state.sysop_notices.size(), 1u);
}

// Both nodes load before they take the lock to save, so a total seen at the load may be stale by
// then. The count comes out right only if each save adds to what the file holds at that moment.
TEST(Counters, TwoNodesSavingAtOnceLoseNoCount) {
    Door& door = reset_door();
    fake::write_file("grinbox.ptr", " 1             1000 \r\n");
    constexpr int SAVES = 40;
    pid_t nodes[2];
    for (int n = 0; n < 2; ++n) {
        nodes[n] = fork();
        ASSERT_GE(nodes[n], 0);
        if (nodes[n] == 0) {
            bool ok = true;
            for (int i = 0; i < SAVES; ++i) {
                // Clears jokes_saved with the rest, so every round has its full count to add.
                door.reader.counters = ReadCounters{};
                load_counters(door.io.machine, door.reader.counters);
                door.reader.counters.joke_pointer = int16_t(n + 1);
                door.reader.counters.jokes_read = float(n + 1);
                // The save stands left of the && so that it runs even after an earlier one failed;
                // the other way round, the remaining rounds would be skipped.
                ok = save_counters(door.io.machine, door.reader.counters) && ok;
            }
            // Leaves the child here without running the parent's exit handlers or flushing its
            // copied output buffers, and keeps it from going on with the tests.
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t pid : nodes) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    load_counters(door.io.machine, door.reader.counters);
    // Node 0 adds 1 and node 1 adds 2 in each of 40 rounds: 1000 + 40 + 80 = 1120. The parent
    // loads anew because the children changed only their own copies of the door.
    EXPECT_EQ(door.reader.counters.jokes_total, 1000.0f + SAVES * 1 + SAVES * 2);
}

namespace {
// A call that read jokes saves: what the sysop hears, one notice a line.
std::string call_saves(Door& door, int16_t pointer, float read) {
    ReadCounters& counters = door.reader.counters;
    counters = ReadCounters{};
    // Drops notices from before this call. Those of the load below stay, so they appear after the
    // "saved" line together with those of the save.
    fake::state.sysop_notices.clear();
    load_counters(door.io.machine, counters);
    counters.joke_pointer = pointer;
    counters.jokes_read = read;
    std::string told = save_counters(door.io.machine, counters) ? "saved\n" : "not saved\n";
    for (const std::string& n : fake::state.sysop_notices) told += n + "\n";
    return told;
}

mode_t mode_of(const char* path) {
    struct stat st;
    // Keeps the permission, set-id and sticky bits. A failed stat gives mode_t(-1), which no
    // masked mode can equal.
    return stat(path, &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}
}  // namespace

// Replacing a file by rename needs write permission on the directory, not on the file, so a 0444
// counter file can be updated, but the lock still has to be respected. The child holds that lock
// while the parent saves.
TEST(CounterFile, AReadOnlyFileIsStillLockedAndKeepsItsMode) {
    Door& door = reset_door();
    const std::string old = " 5             1000 \r\n";
    fake::write_file("grinbox.ptr", old);
    ASSERT_EQ(chmod("grinbox.ptr", 0444), 0);  // root's, when the tests run as root
    ASSERT_EQ(chmod(".", 0777), 0);            // a directory the door's user may write
    // another node holds the lock, and looks whether the file changed under it
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        FileLock held;
        if (!file_lock_exclusive("grinbox.ptr", held, 0)) _exit(2);
        // Sent only once the lock is held, so the parent cannot start its save too early.
        ssize_t ignored = write(ready[1], "x", 1);
        (void)ignored;
        usleep(300 * 1000);
        // The file is compared while the lock is still held, since _exit runs no destructor and
        // the lock ends with the process. A save that did not wait would have changed the content
        // within the 300 ms, giving status 1; status 2 means the lock was not obtained.
        _exit(fake::read_file("grinbox.ptr") == old ? 0 : 1);
    }
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    const std::string told = as_unprivileged([&] { return call_saves(door, 9, 7); });
    int status = 0;
    waitpid(holder, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save went ahead under another node's lock";
    EXPECT_EQ(told, "saved\n");
    EXPECT_EQ(fake::read_file("grinbox.ptr"), " 9             1007 \r\n");
    EXPECT_EQ(mode_of("grinbox.ptr"), 0444u);
    close(ready[0]);
    close(ready[1]);
}

TEST(CounterFile, TheReplacedFileKeepsItsOwnerWhereAllowed) {
    Door& door = reset_door();
    fake::write_file("grinbox.ptr", " 5             1000 \r\n");
    ASSERT_EQ(chmod("grinbox.ptr", 0640), 0);
    const passwd* nobody = getpwnam("nobody");
    // Only root can give a file to another user. Otherwise, or where there is no user nobody, the
    // test still checks the mode and expects the caller's own ids.
    const bool root = geteuid() == 0 && nobody;
    if (root) {
        ASSERT_EQ(chown("grinbox.ptr", nobody->pw_uid, nobody->pw_gid), 0);
    }
    EXPECT_EQ(call_saves(door, 6, 1), "saved\n");
    struct stat st;
    ASSERT_EQ(stat("grinbox.ptr", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_uid, root ? nobody->pw_uid : geteuid());
    EXPECT_EQ(st.st_gid, root ? nobody->pw_gid : getegid());
}

TEST(CounterFile, OneThatCannotBeReadAsCountersIsKeptAsideNeverOverwritten) {
    struct Case {
        const char* name;
        std::string content;
        mode_t mode;
    } cases[] = {
        {"garbage", "one thousand and five\r\n", 0644},
        {"private garbage", "one thousand and five\r\n", 0600},
        {"a total past single precision", " 5             3.5e38 \r\n", 0640},
        {"a single number", " 1000 \r\n", 0644},
        {"unreadable", " 5             1000 \r\n", 0000},
    };
    for (const Case& c : cases) {
        Door& door = reset_door();
        fake::write_file("grinbox.ptr", c.content);
        // Occupies the first name for a file kept aside, so the save has to pick .bad.1 and leave
        // this one alone.
        fake::write_file("grinbox.ptr.bad", "an older one");
        ASSERT_EQ(chmod("grinbox.ptr", c.mode), 0);
        ASSERT_EQ(chmod(".", 0777), 0);
        // Root reads a file whatever its mode, so the 0000 case means something only without
        // root's rights.
        const std::string told = as_unprivileged([&] {
            door.reader.counters = ReadCounters{};
            load_counters(door.io.machine, door.reader.counters);
            std::string loaded = std::to_string(door.reader.counters.joke_pointer) + " " +
                                 std::to_string(int(door.reader.counters.jokes_total)) + "\n";
            for (const std::string& n : fake::state.sysop_notices) loaded += n + "\n";
            // The first load's notices are copied into the text beforehand, because call_saves
            // clears the list and then loads the same bad file again.
            return loaded + call_saves(door, 9, 7);
        });
        // at the load: told, and the reading starts over
        EXPECT_EQ(told.substr(0, 4), "0 0\n") << c.name << ": " << told;
        EXPECT_TRUE(has(told, "this call starts at the top with a total of 0")) << c.name << ": " << told;
        // at the save, under the lock: kept aside beside the older one, and the new file holds this call
        EXPECT_TRUE(has(told, "saved\n" + fake::directory() + "/grinbox.ptr")) << c.name << ": " << told;
        EXPECT_TRUE(has(told, "kept as " + fake::directory() + "/grinbox.ptr.bad.1; the total starts again from 0"))
            << c.name << ": " << told;
        // both keep the old file's mode; the new one stays the door's to read and write
        EXPECT_EQ(mode_of("grinbox.ptr.bad.1"), c.mode) << c.name;
        // The owner's read and write bits are added to the old mode: 0000 becomes 0600, while 0644
        // and 0640 stay as they are.
        EXPECT_EQ(mode_of("grinbox.ptr"), c.mode | 0600) << c.name;
        // Lets the test read back the file of mode 0000 when it does not run as root.
        chmod("grinbox.ptr.bad.1", 0644);
        EXPECT_EQ(fake::read_file("grinbox.ptr.bad.1"), c.content) << c.name;
        EXPECT_EQ(fake::read_file("grinbox.ptr.bad"), "an older one") << c.name;
        EXPECT_EQ(fake::read_file("grinbox.ptr"), " 9             7 \r\n") << c.name;
    }
    // bad at the load, mended by another node before the save: its total counts
    Door& door = reset_door();
    fake::write_file("grinbox.ptr", "garbage");
    load_counters(door.io.machine, door.reader.counters);
    fake::write_file("grinbox.ptr", " 3             500 \r\n");
    door.reader.counters.jokes_read = 7;
    ASSERT_TRUE(save_counters(door.io.machine, door.reader.counters));
    // The save judges the file afresh, so it adds to the mended 500 and keeps nothing aside. The
    // pointer is the 0 left by the failed load.
    EXPECT_EQ(fake::read_file("grinbox.ptr"), " 0             507 \r\n");
    EXPECT_FALSE(std::filesystem::exists("grinbox.ptr.bad"));
    // an empty file has nothing to keep
    reset_door();
    fake::write_file("grinbox.ptr", "");
    // The exact match also shows that no notice was given.
    EXPECT_EQ(call_saves(door, 2, 3), "saved\n");
    EXPECT_EQ(directory_entries(), (std::vector<std::string>{"grinbox.ptr", "grinbox.ptr.lock"}));
}

TEST(CounterFile, ASymlinkIsWrittenThroughToItsTarget) {
    Door& door = reset_door();
    std::filesystem::create_directory("shared");
    fake::write_file("shared/counts", " 5             1000 \r\n");
    std::filesystem::create_symlink("shared/counts", "grinbox.ptr");
    EXPECT_EQ(call_saves(door, 9, 7), "saved\n");
    EXPECT_TRUE(std::filesystem::is_symlink("grinbox.ptr"));
    EXPECT_EQ(fake::read_file("shared/counts"), " 9             1007 \r\n");
    // the lock and the rename live beside the target, where every node's link leads
    EXPECT_EQ(directory_entries(), (std::vector<std::string>{"grinbox.ptr", "shared"}));
    // directory_entries lists the current directory, so the test steps into the target's directory
    // to look for the lock there.
    std::filesystem::current_path("shared");
    EXPECT_EQ(directory_entries(), (std::vector<std::string>{"counts", "counts.lock"}));
    std::filesystem::current_path("..");
    // a link to a file not made yet: the save makes it
    std::filesystem::remove("grinbox.ptr");
    std::filesystem::create_symlink(fake::directory() + "/shared/new", "grinbox.ptr");
    EXPECT_EQ(call_saves(door, 2, 3), "saved\n");
    EXPECT_EQ(fake::read_file("shared/new"), " 2             3 \r\n");
    EXPECT_TRUE(std::filesystem::is_symlink("grinbox.ptr"));
}

// A link another user made, at the counter file or on the way to it through
// a trusted one, is not followed: neither read nor written, the sysop told.
TEST(CounterFile, ALinkAnotherUserMadeIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "making a link another user's needs root";
    constexpr uid_t OTHER = 43210;
    for (const bool on_the_way : {false, true}) {
        Door& door = reset_door();
        std::filesystem::create_directory("elsewhere");
        fake::write_file("elsewhere/counts", " 5             1000 \r\n");
        if (on_the_way) {
            std::filesystem::create_directory_symlink("elsewhere", "sub");
            // lchown changes the owner of the link itself; chown would follow it and change the
            // directory.
            ASSERT_EQ(lchown("sub", OTHER, OTHER), 0);
            std::filesystem::create_symlink("sub/counts", "grinbox.ptr");  // the door's user's own
        } else {
            std::filesystem::create_symlink("elsewhere/counts", "grinbox.ptr");
            ASSERT_EQ(lchown("grinbox.ptr", OTHER, OTHER), 0);
        }
        // The notice must name the link that was refused. In the second round that is sub, in the
        // middle of the path, and not grinbox.ptr, which belongs to the right user.
        const std::string link = fake::directory() + (on_the_way ? "/sub" : "/grinbox.ptr");
        const std::string told = call_saves(door, 9, 7);
        EXPECT_EQ(door.reader.counters.jokes_total, 0.0f) << "read through the link";
        EXPECT_TRUE(has(told, "not saved\n")) << told;
        EXPECT_TRUE(
            has(told, link + " is a link that user 43210 made, who is not this door's user, root or the owner of " +
                          fake::directory() + ": it is not followed"))
            << told;
        EXPECT_EQ(fake::read_file("elsewhere/counts"), " 5             1000 \r\n");
        std::filesystem::current_path("elsewhere");
        // Not even a lock file may appear beside the target.
        EXPECT_EQ(directory_entries(), (std::vector<std::string>{"counts"}));
        std::filesystem::current_path("..");
    }
}

// Each set_up blocks the save at some stage, from finding the file through taking the lock to
// creating the new one. The old content must survive, and the notice must give the reason for that
// stage.
TEST(CounterFile, ASaveThatCannotGoAheadChangesNothingAndTellsTheSysop) {
    const std::string old = " 5             1000 \r\n";
    struct Case {
        const char* name;
        std::function<void()> set_up;
        const char* why;
    } cases[] = {
        {"a directory in its place",
         [] {
             std::filesystem::remove("grinbox.ptr");
             std::filesystem::create_directory("grinbox.ptr");
         },
         "grinbox.ptr is not a file"},
        {"a read-only directory", [] { chmod(".", 0555); }, "cannot open the lock file"},
        {"a read-only directory, the lock file there",
         [] {
             // With a lock file that may be opened already there, the save gets past locking and
             // fails only when it needs a new file in the directory.
             fake::write_file("grinbox.ptr.lock", "");
             chmod("grinbox.ptr.lock", 0666);
             chmod(".", 0555);
         },
         "cannot create a file in"},
        {"a lock that cannot be taken", [] { std::filesystem::create_directory("grinbox.ptr.lock"); },
         "cannot open the lock file"},
    };
    for (const Case& c : cases) {
        Door& door = reset_door();
        fake::write_file("grinbox.ptr", old);
        ASSERT_EQ(chmod(".", 0777), 0);
        c.set_up();
        const std::string told = as_unprivileged([&] { return call_saves(door, 9, 7); });
        // Gives write permission back, so that files can be removed from the directory again even
        // when the tests do not run as root.
        chmod(".", 0777);
        EXPECT_EQ(told.substr(0, 10), "not saved\n") << c.name << ": " << told;
        EXPECT_TRUE(has(told, "grinbox.ptr: this call's counts were not saved: ")) << c.name << ": " << told;
        EXPECT_TRUE(has(told, c.why)) << c.name << ": " << told;
        // In the first case a directory stands under this name, so there is no content to compare.
        if (std::filesystem::is_regular_file("grinbox.ptr")) {
            EXPECT_EQ(fake::read_file("grinbox.ptr"), old) << c.name;
        }
        // Only the counter file and its lock may remain, so a save that gave up part way must have
        // removed its temporary file.
        for (const std::string& name : directory_entries())
            EXPECT_TRUE(name == "grinbox.ptr" || name == "grinbox.ptr.lock") << c.name << ": " << name << " left";
    }
}
