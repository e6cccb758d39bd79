// Reaching a saved position in a large joke file, against counting the lines
// of the same file (in this process with the reads wc -l makes, and wc -l's
// own run less its run on an empty file); and the peak memory of a whole call
// over a 50 MB joke file with one 10 MB line, against a call over the bundled
// sample.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jokes/counters.h"
#include "jokes/joke_file.h"
#include "jokes/pages.h"
#include "jokes/reader.h"
#include "platform/call_end.h"
#include "platform/fake/fake.h"
#include "platform/files.h"
#include "startup/door.h"
#include "startup/door_main.h"

extern char** environ;

namespace {
std::string work_dir;
std::string skip_file;  // 32767 jokes, about 10 MB

void write_skip_file() {
    skip_file = work_dir + "/skip.dat";
    std::ofstream f(skip_file, std::ios::binary);
    const std::string body = "  and a line of the joke that goes on for a while, as jokes tend to do.\r\n";
    for (int j = 1; j <= 32767; ++j) {
        if (j % 500 == 1) f << "-(TOPIC " << j << " JOKES)\r\n";
        f << "=Joke number " << j << " begins here with its first line of text\r\n";
        for (int i = 0; i < 3; ++i) f << body;
        if (j % 7 == 0) f << "% a comment\r\n\r\n";
    }
}

// 50 MB: jokes of 18 lines, fewer than the pointer's limit, with one 10 MB
// line in the middle, so the skip to 32767 reads all of it.
std::string write_big_file() {
    const std::string path = work_dir + "/big.dat";
    std::ofstream f(path, std::ios::binary);
    const std::string body(76, 'b');
    size_t size = 0;
    for (int j = 1; size < 50u * 1024 * 1024; ++j) {
        std::string joke = "=Joke " + std::to_string(j) + "\r\n";
        for (int i = 0; i < 17; ++i) joke += body + "\r\n";
        if (j == 1000) joke += std::string(10u * 1024 * 1024, 'L') + "\r\n";
        f << joke;
        size += joke.size();
    }
    return path;
}

double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void skip_to(int16_t pointer) {
    static JokeReader reader;
    joke_file_open(reader.file, skip_file);
    reset_page_buffers(reader);
    reader.state.at_end = false;
    reader.counters.joke_pointer = pointer;
    skip_to_saved_position(reader);
    benchmark::DoNotOptimize(reader.counters.joke_pointer);
    close_joke_file(reader.file);
}
void skip_once() { skip_to(32767); }
void skip_first_page() { skip_to(1); }

// coreutils 9.1's wc -l reads 16320 bytes at a time here (strace -e read).
constexpr size_t WC_READ = 16320;

// Counts line feeds as a plain program would: read() and memchr.
void count_lines() {
    static char buf[WC_READ];
    const int fd = open(skip_file.c_str(), O_RDONLY);
    long lines = 0;
    ssize_t got;
    while ((got = read(fd, buf, sizeof buf)) > 0)
        for (const char *p = buf, *end = buf + got;
             (p = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)))); ++p)
            ++lines;
    close(fd);
    benchmark::DoNotOptimize(lines);
}

// Runs a program to its end, its output thrown away; false when it failed.
bool run_program(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string empty_file;
void wc_once() { run_program({"wc", "-l", skip_file}); }
void wc_empty() { run_program({"wc", "-l", empty_file}); }

// The peak RSS (KiB) a whole call reports for itself: the exec'd child's own
// VmHWM, which nothing of this process's memory inflates.
long call_peak_rss(const std::string& self, const std::string& joke_file, int& jokes) {
    const std::string command = "'" + self + "' --call '" + joke_file + "'";
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    long kib = -1;
    if (std::fscanf(p, "%ld %d", &kib, &jokes) != 2) kib = -1;
    return pclose(p) == 0 ? kib : -1;
}

long own_peak_rss() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

void BM_SkipToSavedPosition(benchmark::State& state) {
    for (auto _ : state) skip_once();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(skip_file)));
}
BENCHMARK(BM_SkipToSavedPosition)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CountLines(benchmark::State& state) {
    for (auto _ : state) count_lines();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(skip_file)));
}
BENCHMARK(BM_CountLines)->Unit(benchmark::kMillisecond)->UseRealTime();

double time_of(void (*f)()) {
    const double start = seconds_now();
    f();
    return seconds_now() - start;
}

double median(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// The child: one whole local call over the joke file named, on the fake machine.
int whole_call(const std::string& joke_file) {
    fake::reset();
    std::filesystem::create_symlink(joke_file, "grinbox.dat");
    fake::write_file("grinbox.ptr", " 32767         0 \r\n");
    fake::type_key(13);  // title; the skip to 32767 then reads the whole file
    fake::type_key(27);  // leave on the last page
    fake::type_key(13);  // exit prompt
    Door door(fake::test_machine());
    try {
        door_main(door, {});
    } catch (const CallEnded&) {
        std::printf("%ld %d\n", own_peak_rss(), int(door.reader.counters.joke_pointer));
        return 0;
    }
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--call") return whole_call(argv[2]);
    char tmpl[] = "/tmp/grinbox-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    work_dir = tmpl;
    write_skip_file();
    empty_file = work_dir + "/empty.dat";
    std::ofstream{empty_file};
    const std::string big = write_big_file();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // Every one warmed up (the file in the page cache, the code and wc's
    // libraries loaded), then the same passes, interleaved so that a busy
    // moment of the machine falls on all of them.
    void (*const runs[])() = {skip_once, skip_first_page, count_lines, wc_once, wc_empty};
    constexpr size_t RUNS = std::size(runs);
    std::vector<double> times[RUNS];
    for (int pass = 0; pass < 3; ++pass)
        for (auto run : runs) run();
    for (int pass = 0; pass < 41; ++pass)
        for (size_t k = 0; k < RUNS; ++k) times[k].push_back(time_of(runs[k]));
    const double skip = median(times[0]), first = median(times[1]), count = median(times[2]);
    const double wc = median(times[3]) - median(times[4]);
    // Interleaving evicts wc's caches too and slows its counting about
    // twofold, so each is also timed in runs of its own, back to back.
    std::vector<double> alone[RUNS];
    for (size_t k : {size_t(0), size_t(1), size_t(3), size_t(4)})
        for (int pass = 0; pass < 101; ++pass) alone[k].push_back(time_of(runs[k]));
    const double skip_alone = median(alone[0]) - median(alone[1]);
    const double wc_alone = median(alone[3]) - median(alone[4]);
    std::printf("skip to pointer 32767 (%.1f MB): %.2f ms, %.2f ms beyond the first page (%.3f ms)\n",
                double(std::filesystem::file_size(skip_file)) / 1e6, skip * 1e3, (skip - first) * 1e3, first * 1e3);
    std::printf(
        "counting its lines: read(%zu) and memchr here %.2f ms, ratio %.2f; wc -l less wc -l of an empty "
        "file %.2f ms, ratio %.2f (goal: at most 2)\n",
        WC_READ, count * 1e3, (skip - first) / count, wc * 1e3, (skip - first) / wc);
    std::printf(
        "each in runs of its own: the skip beyond the first page %.2f ms; wc -l less wc -l of an empty file "
        "%.2f ms; ratio %.2f (goal: at most 2)\n",
        skip_alone * 1e3, wc_alone * 1e3, skip_alone / wc_alone);

    const std::string sample =
        (std::filesystem::path(__FILE__).parent_path().parent_path() / "data/grinbox.dat").string();
    int small_jokes = 0, big_jokes = 0;
    const long small_rss = call_peak_rss(self, sample, small_jokes);
    const long big_rss = call_peak_rss(self, big, big_jokes);
    std::printf(
        "peak RSS of a whole call: sample (%d jokes) %ld KiB; %.0f MB file with a 10 MB line "
        "(%d jokes) %ld KiB; %ld KiB more (goal: under 1024)\n",
        small_jokes, small_rss, double(std::filesystem::file_size(big)) / 1e6, big_jokes, big_rss, big_rss - small_rss);
    std::filesystem::remove_all(work_dir);
    benchmark::Shutdown();
    return small_rss > 0 && big_rss > 0 ? 0 : 1;
}
