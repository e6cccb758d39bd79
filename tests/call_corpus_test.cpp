// The whole-call fuzz target's seeds, each call checked as the target checks
// it, so that a change which breaks one of a call's invariants fails here too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fuzz/whole_call.h"

TEST(CallCorpus, EverySeedKeepsTheCallsInvariants) {
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(GRINBOX_CALL_CORPUS)) {
        std::ifstream f(entry.path(), std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        const std::string input = s.str();
        const CallVerdict verdict = run_whole_call(reinterpret_cast<const uint8_t*>(input.data()), input.size());
        EXPECT_EQ(verdict.broken, "") << entry.path().filename();
        ++seeds;
    }
    EXPECT_GT(seeds, 20);
}
