// The counter file loader over any content: both counters come out 0 or
// more and finite, and what the door would then write reads back as the
// same line (saving what was loaded changes nothing more).
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/scratch.h"
#include "jokes/counters.h"
#include "platform/fake/fake.h"

namespace {

[[noreturn]] void broken(const char* what, const std::string& line) {
    std::fprintf(stderr, "counters: %s: [%s]\n", what, line.c_str());
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_scratch::make("counters", "grinbox.ptr");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_scratch::enter();
    int fd = open("grinbox.ptr", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, data, size) != ssize_t(size)) abort();
    close(fd);

    Machine& machine = fake::test_machine();
    ReadCounters counters;
    counters.joke_pointer = 77;
    counters.jokes_total = 77;
    load_counters(machine, counters);
    fake::state.sysop_notices.clear();  // told of a file that holds no counts: not kept across inputs
    const int16_t pointer = counters.joke_pointer;
    const float total = counters.jokes_total;
    std::string line = counter_line(pointer, total);
    if (pointer < 0) broken("negative pointer", line);
    if (!std::isfinite(total) || total < 0) broken("total not a count", line);

    int16_t p2 = -1;
    float t2 = -1;
    if (parse_counter_line(line, p2, t2) != CounterText::COUNTS) broken("its own line does not read back", line);
    if (p2 != pointer) broken("pointer changed on reading back", line);
    if (counter_line(p2, t2) != line) broken("the line changed on a second save", line);
    fuzz_scratch::leave();
    return 0;
}
