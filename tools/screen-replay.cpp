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

#include "io/screen.h"
#include "platform/cp437.h"
#include "platform/video.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: screen-replay [--window-last-row N] [--no-avatar] [FILE | --bench FILE]\n");
    return 2;
}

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

void fresh_screen(int last_row, int avatar) {
    for (int i = 0; i < VIDEO_BYTES; i += 2) {
        video_memory[i] = ' ';
        video_memory[i + 1] = 7;
    }
    local_screen = LocalScreen{};
    local_screen.window_last_row = int16_t(last_row);
    local_screen.avatar_on = int16_t(avatar);
    screen_reset();
}

uint32_t text_hash() {
    uint32_t h = 0;
    for (int i = 0; i < VIDEO_BYTES; i += 2) h = h * 31 + video_memory[i];
    return h;
}

void print_screen() {
    std::string out;
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        for (int k = 0; k < SCREEN_COLS; ++k) out += cp437_utf8(video_memory[r * ROW_BYTES + k * 2]);
        out += '\n';
    }
    char hex[3];
    for (int r = 0; r < SCREEN_ROWS; ++r) {
        for (int k = 0; k < SCREEN_COLS; ++k) {
            std::snprintf(hex, sizeof hex, "%02X", video_memory[r * ROW_BYTES + k * 2 + 1]);
            out += hex;
        }
        out += '\n';
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::printf("cursor %d %d attr %02X\n", local_screen.cursor_row, local_screen.cursor_col,
                unsigned(local_screen.attribute & 0xFF));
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
    fresh_screen(last_row, avatar);
    if (!bench) {
        door_print_local(data);
        print_screen();
        return 0;
    }
    const auto t0 = std::chrono::steady_clock::now();
    door_print_local(data);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double mbs = secs > 0 ? double(data.size()) / 1e6 / secs : 0.0;
    std::printf("RESULT grinbox %.1f MB/s bytes=%zu secs=%.6f text_hash=%08x\n", mbs, data.size(), secs,
                text_hash());
    return 0;
}
