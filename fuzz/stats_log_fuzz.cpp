// grinbox --stats over any log: the input's lines are tallied as records
// (the periods nest, the endings add up to the calls), and the input is the
// live log and, gzip-compressed and cut where its first byte says, the
// rotated copy beside it, read through the whole report.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/scratch.h"
#include "startup/sysop_tools.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "stats_log: %s\n", what);
    abort();
}

void write_file(const char* name, const void* data, size_t size) {
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, data, size) != ssize_t(size)) abort();
    close(fd);
}

constexpr int64_t TODAY = 1798156800;  // 2026-12-25T00:00:00Z
constexpr int64_t WEEK = TODAY - 6 * 86400;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_scratch::make("stats_log");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    LogTally tally;
    for (size_t at = 0; at <= text.size();) {
        const size_t nl = std::min(text.find('\n', at), text.size());
        tally_log_line(tally, text.substr(at, nl - at), TODAY, WEEK);
        at = nl + 1;
    }
    if (tally.today.calls > tally.week.calls || tally.week.calls > tally.all.calls) broken("the periods do not nest");
    if (tally.today.jokes > tally.week.jokes || tally.week.jokes > tally.all.jokes) broken("jokes do not nest");
    long ended = 0;
    for (const auto& kind : tally.endings) ended += kind.second;
    if (ended != tally.all.calls) broken("the endings do not add up to the calls");

    fuzz_scratch::enter();
    write_file("grinbox.log", data, size);
    gzFile gz = gzopen("grinbox.log.1.gz", "wb");
    if (!gz) abort();
    if (size > 0 && gzwrite(gz, data, unsigned(size)) == 0) abort();
    gzclose(gz);
    if (size > 0 && data[0] < 255) {
        // cut short as a full disk would
        struct stat st;
        if (stat("grinbox.log.1.gz", &st) != 0 || truncate("grinbox.log.1.gz", st.st_size * data[0] / 255) != 0)
            abort();
    }
    const std::string report = door_stats(".", "", TODAY, WEEK);
    if (report.find("grinbox.log:\n  read, oldest first: grinbox.log.1.gz, grinbox.log\n") == std::string::npos)
        broken("the report does not name the files read");
    unlink("grinbox.log");
    unlink("grinbox.log.1.gz");
    fuzz_scratch::leave();
    return 0;
}
