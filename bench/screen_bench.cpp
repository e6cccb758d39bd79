// Throughput of the local screen emulator on 32 MiB of typical door output,
// side by side with two references fed the same bytes in the same 4 KiB
// chunks: libvterm, a full terminal emulator, and a trivial cell loop that
// only copies printable bytes into a cell array (no sequences, no cursor, no
// scrolling: a reference for what a byte loop costs here, not a limit).
//
// Every engine gets the same treatment: REPETITIONS repetitions of PASSES
// passes over the stream, each repetition after one untimed warm-up pass, the
// repetitions of all engines interleaved in random order so that load from
// elsewhere on the machine falls on all of them alike. Each figure is the
// median time per pass over the repetitions, with their fastest and slowest.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video_cells.h"
#include "screen/screen.h"

#if __has_include(<vterm.h>)
#include <vterm.h>
#define HAVE_VTERM 1
#endif

namespace {

constexpr size_t STREAM_BYTES = 32u << 20;
constexpr size_t CHUNK = 4096;  // what one read from the line would hand over
constexpr int PASSES = 4;
constexpr int REPETITIONS = 5;
constexpr double GOAL_VS_LIBVTERM = 10.0;  // at least this many times faster
constexpr double GOAL_VS_CELL_LOOP = 0.8;  // at least this share of its speed

void append_color(std::string& s, std::mt19937& rng) {
    static const char* const codes[] = {"\x1b[0m",  "\x1b[1m",    "\x1b[33m",   "\x1b[44m", "\x1b[1;37;41m",
                                        "\x1b[36m", "\x1b[0;32m", "\x1b[1;33m", "\x1b[40m", "\x1b[35m"};
    const int n = 1 + int(rng() % 3);
    for (int i = 0; i < n; ++i) s += codes[rng() % std::size(codes)];
}

void append_text(std::string& s, std::mt19937& rng, int length) {
    static const char* const words[] = {"the",   "joke",  "a",      "priest", "and",     "rabbi", "walk", "into",
                                        "bar",   "says",  "why",    "did",    "chicken", "cross", "road", "knock",
                                        "who's", "there", "doctor", "I",      "can't",   "feel",  "my",   "legs!"};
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

// One engine's pass over the whole stream, chunk by chunk.
template <class Engine>
void run_engine(benchmark::State& state) {
    const std::string& data = stream();
    Engine::pass(data);  // the warm-up, untimed
    for (auto _ : state) Engine::pass(data);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

struct Emulator {
    static void pass(const std::string& data) {
        LocalScreen screen;
        screen_init(screen, 23, true);
        for (size_t i = 0; i < data.size(); i += CHUNK) screen_feed(screen, std::string_view(data).substr(i, CHUNK));
        benchmark::DoNotOptimize(screen.cells);
    }
};

#ifdef HAVE_VTERM
struct Libvterm {
    static void pass(const std::string& data) {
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
};
#endif

struct CellLoop {
    static inline uint8_t cells[VIDEO_BYTES];
    static void pass(const std::string& data) {
        size_t pos = 0;
        for (size_t i = 0; i < data.size(); i += CHUNK) {
            const size_t end = std::min(data.size(), i + CHUNK);
            for (size_t j = i; j < end; ++j) {
                const auto b = uint8_t(data[j]);
                if (b >= 0x20) {
                    cells[pos] = b;
                    pos += 2;
                    if (pos >= VIDEO_BYTES) pos = 0;
                }
            }
            benchmark::DoNotOptimize(cells);
        }
    }
};

double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double slowest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

void same_treatment(benchmark::internal::Benchmark* b) {
    b->Iterations(PASSES)
        ->Repetitions(REPETITIONS)
        ->ComputeStatistics("min", fastest)
        ->ComputeStatistics("max", slowest)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK(run_engine<Emulator>)->Name("BM_Emulator")->Apply(same_treatment);
#ifdef HAVE_VTERM
BENCHMARK(run_engine<Libvterm>)->Name("BM_Libvterm")->Apply(same_treatment);
#endif
BENCHMARK(run_engine<CellLoop>)->Name("BM_TrivialCellLoop")->Apply(same_treatment);

// Keeps each engine's median, fastest and slowest time per pass (ms).
class FigureReporter : public benchmark::ConsoleReporter {
  public:
    struct Figure {
        double median = 0, fastest = 0, slowest = 0;
    };
    std::map<std::string, Figure> figures;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Aggregate) continue;
            Figure& f = figures[r.run_name.function_name];
            if (r.aggregate_name == "median") f.median = r.GetAdjustedRealTime();
            if (r.aggregate_name == "min") f.fastest = r.GetAdjustedRealTime();
            if (r.aggregate_name == "max") f.slowest = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

void print_figure(const char* name, const FigureReporter::Figure& f) {
    std::printf("  %-18s %8.2f ms per pass (repetitions %.2f-%.2f), %7.1f MB/s\n", name, f.median, f.fastest, f.slowest,
                double(STREAM_BYTES) / 1e6 / (f.median / 1e3));
}

// ours against a reference, "x" times its speed: the ratio of the medians,
// and the range the repetitions' extremes allow
void print_ratio(const char* reference, const FigureReporter::Figure& ours, const FigureReporter::Figure& ref,
                 double goal) {
    const double ratio = ref.median / ours.median;
    std::printf("emulator vs %s: %.2fx its speed (%.2f-%.2f); goal: at least %.1fx: %s\n", reference, ratio,
                ref.fastest / ours.slowest, ref.slowest / ours.fastest, goal, ratio >= goal ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    // Repetitions interleaved unless the command line says otherwise.
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    stream();  // generated once, outside the timings
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& fig = reporter.figures;
    if (!fig.count("BM_Emulator")) return 0;
    const FigureReporter::Figure& ours = fig.at("BM_Emulator");
    std::printf("screen emulator on %zu MiB of door output in %zu-byte chunks, %d repetitions of %d passes:\n",
                STREAM_BYTES >> 20, CHUNK, REPETITIONS, PASSES);
    print_figure("emulator", ours);
    if (fig.count("BM_Libvterm")) print_figure("libvterm", fig.at("BM_Libvterm"));
    if (fig.count("BM_TrivialCellLoop")) print_figure("trivial cell loop", fig.at("BM_TrivialCellLoop"));
    if (fig.count("BM_Libvterm")) print_ratio("libvterm", ours, fig.at("BM_Libvterm"), GOAL_VS_LIBVTERM);
    if (fig.count("BM_TrivialCellLoop"))
        print_ratio("trivial cell loop (a reference, not a limit)", ours, fig.at("BM_TrivialCellLoop"),
                    GOAL_VS_CELL_LOOP);
    benchmark::Shutdown();
    return 0;
}
