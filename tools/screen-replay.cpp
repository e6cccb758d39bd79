// screen-replay: feeds a byte stream through the local screen emulator and
// prints the 80x25 cells (glyphs, then attributes in hex) and the cursor.
//   screen-replay [--window-last-row N] [--no-avatar] [FILE]
//   screen-replay [--window-last-row N] [--no-avatar] --bench FILE
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/cp437.h"
#include "screen/screen.h"

namespace {

// Reads a whole stream into memory, plays it once through the screen emulator on a blank page, and
// prints either the cells and cursor or, with --bench, one timing line. main parses the options
// first, so a bad command line ends with status 2 before any input is read, while unreadable input
// gives status 1. The benchmark's clock covers screen_feed alone, and a hash of the text takes the
// place of the dump.
int usage() {
    std::fprintf(stderr, "usage: screen-replay [--window-last-row N] [--no-avatar] [FILE | --bench FILE]\n");
    return 2;
}

// A null path, meaning no file was named, reads standard input just as "-" does.
bool read_all(const char* path, std::string& out) {
    if (!path || std::strcmp(path, "-") == 0) {
        out.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return !std::cin.bad();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A blank page in light grey, as the door's cleared screen.
void fresh_screen(LocalScreen& s, int last_row, int avatar) {
    screen_init(s, last_row, avatar == 1);
    for (int i = 0; i < VIDEO_BYTES; i += 2) {
        s.cells.bytes[i] = ' ';
        s.cells.bytes[i + 1] = 7;
    }
}

uint32_t text_hash(const VideoCells& cells) {
    uint32_t h = 0;
    // Steps by two to skip the attributes, so a change of colour alone leaves the hash as it was.
    // Unsigned overflow simply wraps.
    for (int i = 0; i < VIDEO_BYTES; i += 2) h = h * 31 + cells.bytes[i];
    return h;
}

void print_screen(const LocalScreen& s) {
    std::string out;
    for (int r = 1; r <= SCREEN_ROWS; ++r) {
        for (int k = 1; k <= SCREEN_COLS; ++k) out += cp437_utf8(s.cells.char_at(r, k));
        out += '\n';
    }
    // Two digits and the terminator: attribute 7 is printed as 07.
    char hex[3];
    for (int r = 1; r <= SCREEN_ROWS; ++r) {
        for (int k = 1; k <= SCREEN_COLS; ++k) {
            std::snprintf(hex, sizeof hex, "%02X", s.cells.attr_at(r, k));
            out += hex;
        }
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::printf("cursor %d %d attr %02X\n", s.cursor_row, s.cursor_col, unsigned(s.attribute & 0xFF));
}

}  // namespace

int main(int argc, char** argv) {
    int last_row = 23, avatar = 1;
    const char* file = nullptr;
    bool bench = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--window-last-row" && i + 1 < argc) {
            char* end = nullptr;
            long n = std::strtol(argv[++i], &end, 10);
            // Text after the digits, as in 12x, leaves *end nonzero. An empty argument parses as 0
            // and fails the range check.
            if (!end || *end || n < 1 || n > 25) return usage();
            last_row = int(n);
        } else if (a == "--no-avatar") {
            avatar = 0;
        } else if (a == "--bench" && i + 1 < argc) {
            bench = true;
            file = argv[++i];
        } else if (!file && (a == "-" || a.empty() || a[0] != '-')) {
            file = argv[i];
        } else {
            return usage();
        }
    }
    std::string data;
    if (!read_all(file, data)) {
        std::fprintf(stderr, "screen-replay: cannot read %s\n", file ? file : "standard input");
        return 1;
    }
    LocalScreen screen;
    fresh_screen(screen, last_row, avatar);
    if (!bench) {
        screen_feed(screen, data);
        print_screen(screen);
        return 0;
    }
    const auto t0 = std::chrono::steady_clock::now();
    screen_feed(screen, data);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // A megabyte is 1e6 bytes here, so 5,000,000 bytes in 0.01 seconds gives 500. The test avoids
    // dividing by zero when the clock shows no elapsed time.
    const double mbs = secs > 0 ? double(data.size()) / 1e6 / secs : 0.0;
    std::printf("RESULT grinbox %.1f MB/s bytes=%zu secs=%.6f text_hash=%08x\n", mbs, data.size(), secs,
                text_hash(screen.cells));
    return 0;
}
