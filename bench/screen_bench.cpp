// Throughput of the local screen emulator on 32 MB of typical door output,
// side by side with libvterm fed the same bytes and with a trivial loop that
// only copies printable bytes into a cell array (the limit).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <string_view>

#include "platform/video_cells.h"
#include "screen/screen.h"

#if __has_include(<vterm.h>)
#include <vterm.h>
#define HAVE_VTERM 1
#endif

namespace {

constexpr size_t STREAM_BYTES = 32u << 20;
constexpr size_t CHUNK = 4096;  // what one read from the line would hand over

void append_color(std::string& s, std::mt19937& rng) {
    static const char* const codes[] = {"\x1b[0m", "\x1b[1m", "\x1b[33m", "\x1b[44m", "\x1b[1;37;41m",
                                        "\x1b[36m", "\x1b[0;32m", "\x1b[1;33m", "\x1b[40m", "\x1b[35m"};
    const int n = 1 + int(rng() % 3);
    for (int i = 0; i < n; ++i) s += codes[rng() % std::size(codes)];
}

void append_text(std::string& s, std::mt19937& rng, int length) {
    static const char* const words[] = {"the", "joke", "a", "priest", "and", "rabbi", "walk", "into", "bar",
                                        "says", "why", "did", "chicken", "cross", "road", "knock", "who's",
                                        "there", "doctor", "I", "can't", "feel", "my", "legs!"};
    int col = 0;
    while (col < length) {
        std::string w = words[rng() % std::size(words)];
        if (rng() % 16 == 0) w = std::string(1 + rng() % 6, char(0xC4 + rng() % 12));  // CP437 lines
        if (col + int(w.size()) + 1 > length) break;
        s += w;
        s += rng() % 10 == 0 ? ". " : " ";
        col += int(w.size()) + 2;
    }
}

// Pages as the joke reader draws them: a clear, positioned coloured lines,
// laugh marks, a prompt; now and then plain text that scrolls.
std::string door_stream() {
    std::mt19937 rng(1994);
    std::string s;
    s.reserve(STREAM_BYTES + 8192);
    while (s.size() < STREAM_BYTES) {
        s += "\x1b[0m\x1b[2J\x1b[H";
        for (int line = 1; line <= 20; ++line) {
            s += "\x1b[" + std::to_string(line) + ";1H";
            if (rng() % 3 == 0) append_color(s, rng);
            append_text(s, rng, 40 + int(rng() % 38));
            if (rng() % 4 == 0) s += "\x1b[K";
        }
        for (int mark = 0; mark < 13; ++mark) {
            s += "\x1b[" + std::to_string(1 + rng() % 21) + ";" + std::to_string(1 + rng() % 75) + "H";
            s += "\x1b[1;33m HA \x1b[0m";
        }
        s += "\x1b[23;1H\x1b[1;36m[Enter] next page, [ESC] quit \x1b[0m";
        if (rng() % 4 == 0) {
            for (int line = 0; line < 30; ++line) {
                append_text(s, rng, 30 + int(rng() % 45));
                s += "\r\n";
            }
        }
    }
    s.resize(STREAM_BYTES);
    return s;
}

const std::string& stream() {
    static const std::string s = door_stream();
    return s;
}

void BM_Emulator(benchmark::State& state) {
    const std::string& data = stream();
    LocalScreen screen;
    for (auto _ : state) {
        screen = LocalScreen{};
        screen_init(screen, 23, true);
        for (size_t i = 0; i < data.size(); i += CHUNK) screen_feed(screen, std::string_view(data).substr(i, CHUNK));
        benchmark::DoNotOptimize(screen.cells);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Emulator)->Unit(benchmark::kMillisecond);

#ifdef HAVE_VTERM
void BM_Libvterm(benchmark::State& state) {
    const std::string& data = stream();
    for (auto _ : state) {
        VTerm* vt = vterm_new(SCREEN_ROWS, SCREEN_COLS);
        vterm_set_utf8(vt, 0);
        VTermScreen* screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
        for (size_t i = 0; i < data.size(); i += CHUNK)
            vterm_input_write(vt, data.data() + i, std::min(CHUNK, data.size() - i));
        VTermScreenCell cell;
        vterm_screen_get_cell(screen, VTermPos{0, 0}, &cell);
        benchmark::DoNotOptimize(cell);
        vterm_free(vt);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_Libvterm)->Unit(benchmark::kMillisecond);
#endif

uint8_t trivial_cells[VIDEO_BYTES];

void BM_TrivialLoop(benchmark::State& state) {
    const std::string& data = stream();
    for (auto _ : state) {
        size_t pos = 0;
        for (size_t i = 0; i < data.size(); i += CHUNK) {
            const size_t end = std::min(data.size(), i + CHUNK);
            for (size_t j = i; j < end; ++j) {
                const auto b = uint8_t(data[j]);
                if (b >= 0x20) {
                    trivial_cells[pos] = b;
                    pos += 2;
                    if (pos >= VIDEO_BYTES) pos = 0;
                }
            }
            benchmark::DoNotOptimize(trivial_cells);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}
BENCHMARK(BM_TrivialLoop)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per pass for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> time;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) time[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    stream();  // generated once, outside the timings
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.time["BM_Emulator"];
    if (ours <= 0) return 0;
    if (reporter.time.count("BM_Libvterm"))
        std::printf("emulator vs libvterm: %.2fx faster (goal: at least 7x)\n", reporter.time["BM_Libvterm"] / ours);
    if (reporter.time.count("BM_TrivialLoop"))
        std::printf("emulator vs trivial loop: %.2fx of its speed (goal: at least 0.4x)\n",
                    reporter.time["BM_TrivialLoop"] / ours);
    benchmark::Shutdown();
    return 0;
}
