#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "jokes/counters.h"
#include "tests/harness.h"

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
    EXPECT_EQ(counter_line(5, 123).size(), 21u);
    EXPECT_EQ(single_text(-3), "-3");
    EXPECT_EQ(single_text(2.5f), " 2.5");
}

TEST(Counters, SinglePrecisionStopsGrowing) {
    EXPECT_EQ(add_jokes(16777216.0f, 1), 16777216.0f);
    EXPECT_EQ(add_jokes(16777214.0f, 5), 16777216.0f);
    EXPECT_EQ(add_jokes(41, 7), 48.0f);
    reset_door();
    read_counters.jokes_total = 16777216.0f;
    read_counters.counting_on = true;
    count_joke_start();
    EXPECT_EQ(read_counters.jokes_total, 16777216.0f);
    EXPECT_EQ(read_counters.jokes_read, 1.0f);
}

TEST(Counters, PointerStopsAt16BitLimit) {
    reset_door();
    read_counters.joke_pointer = 32766;
    count_joke_start();
    count_joke_start();
    EXPECT_EQ(read_counters.joke_pointer, 32767);
    EXPECT_EQ(read_counters.jokes_read, 0.0f);  // counting off: the pointer only
}

TEST(Counters, LoadAcceptsTheSeparatorsAndRejectsTheRest) {
    struct Case {
        const char* content;  // nullptr: no file
        int16_t pointer;
        float total;
    } cases[] = {
        {nullptr, 0, 0},
        {"", 0, 0},
        {" 5             123 \r\n", 5, 123},
        {"5,9", 5, 9},
        {"5 , 9\r\n", 5, 9},
        {"5\r\n9\r\n", 5, 9},
        {"   5     9", 5, 9},
        {"-3 -7", 0, 0},
        {"3 -7", 3, 0},
        {"7\r\n", 0, 0},        // a single number
        {"5,,9", 0, 0},
        {"abc 9", 0, 0},
        {"5 nine", 0, 0},
        {"40000 9", 0, 9},      // no room in 16 bits: from the top
        {"-40000 9", 0, 9},
        {" 2 1.234568E+07 \r\n", 2, 12345680},
    };
    for (const Case& c : cases) {
        reset_door();
        read_counters.joke_pointer = 99;
        read_counters.jokes_total = 99;
        if (c.content) fake::write_file("grinbox.ptr", c.content);
        load_counters();
        EXPECT_EQ(read_counters.joke_pointer, c.pointer) << (c.content ? c.content : "(none)");
        EXPECT_EQ(read_counters.jokes_total, c.total) << (c.content ? c.content : "(none)");
    }
}

TEST(Counters, SaveWritesTheLineAndAddsOnlyOnce) {
    reset_door();
    load_counters();  // first run: no file
    read_counters.joke_pointer = 12;
    read_counters.jokes_read = 7;
    ASSERT_TRUE(save_counters());
    EXPECT_EQ(fake::read_file("grinbox.ptr"), " 12            7 \r\n");
    ASSERT_TRUE(save_counters());  // a second save adds nothing again
    EXPECT_EQ(fake::read_file("grinbox.ptr"), " 12            7 \r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
    load_counters();
    EXPECT_EQ(read_counters.joke_pointer, 12);
    EXPECT_EQ(read_counters.jokes_total, 7.0f);
}

TEST(Counters, ASaveThatFailsHalfWayLeavesTheOldFile) {
    reset_door();
    fake::write_file("grinbox.ptr", " 3             41 \r\n");
    load_counters();
    read_counters.jokes_read = 2;
    read_counters.joke_pointer = 5;
    // the disk fills after 5 bytes of the new file
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 5;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = save_counters();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(fake::read_file("grinbox.ptr"), " 3             41 \r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
    ASSERT_TRUE(save_counters());  // the jokes are still this call's to add
    EXPECT_EQ(fake::read_file("grinbox.ptr"), " 5             43 \r\n");
}

TEST(Counters, TwoNodesSavingAtOnceLoseNoCount) {
    reset_door();
    fake::write_file("grinbox.ptr", " 1             1000 \r\n");
    constexpr int SAVES = 40;
    pid_t nodes[2];
    for (int n = 0; n < 2; ++n) {
        nodes[n] = fork();
        ASSERT_GE(nodes[n], 0);
        if (nodes[n] == 0) {
            bool ok = true;
            for (int i = 0; i < SAVES; ++i) {
                read_counters = ReadCounters{};
                load_counters();
                read_counters.joke_pointer = int16_t(n + 1);
                read_counters.jokes_read = float(n + 1);
                ok = save_counters() && ok;
            }
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t pid : nodes) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    load_counters();
    EXPECT_EQ(read_counters.jokes_total, 1000.0f + SAVES * 1 + SAVES * 2);
}
