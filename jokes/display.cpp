// Drawing and waiting: pages in random colours, laugh marks, centred texts,
// key waits that block in the platform between polls.
#include "jokes/display.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "io/commands.h"
#include "io/input.h"
#include "io/print.h"
#include "jokes/pages.h"
#include "platform/clock.h"
#include "platform/mouse.h"
#include "platform/random.h"

int16_t remote_mode = 0;

// Where the laughs of one scatter lie: rows 1 to 22, columns 1 to 68 (a
// laugh starts at column 65 at most), at [row - 1][column - 1].
static std::array<std::array<bool, 68>, 22> laugh_grid;
static bool mouse_known = false;

int random_int(int n) { return int(n * random_uniform()) + 1; }

// u x 100 rounded to the nearest whole number, ties to the even one
static int percent_draw() { return int(std::nearbyint(random_uniform() * 100.0)); }

void show_page(const PageBuffer& page) {
    int n = page.count;
    if (n < 1) return;
    if (n > PAGE_LINES) n = PAGE_LINES;
    door_set_color(15, 1);
    clear_and_home();
    door_set_color(random_int(6) + 9, 1);
    std::string row;
    for (int i = 1; i <= n; ++i) {
        const std::string_view line = page.slots[size_t(i - 1)].view();
        if (line == " ") door_set_color(random_int(6) + 9, 1);
        row.assign(line.substr(0, 80));
        row.resize(80, ' ');
        door_goto(i, 1);
        door_print(row);
    }
    scatter_laughs(13, n + 1, 22);
    print_centred(remote_mode ? 24 : 23, 14, 1, "Press [Enter] to continue, ESC to exit.");
}

void scatter_laughs(int number, int first_row, int last_row) {
    for (auto& r : laugh_grid) r.fill(false);
    for (int k = 0; k < number; ++k) {
        int row, column;
        bool taken;
        do {
            row = first_row + random_int(last_row - first_row + 1) - 1;
            column = random_int(65);
            taken = false;
            for (int c = column; c <= column + 3; ++c) taken = taken || laugh_grid[size_t(row - 1)][size_t(c - 1)];
        } while (taken);
        int foreground = 1, background = 1;
        while (foreground == background) {
            foreground = percent_draw() % 15 + 1;
            background = percent_draw() % 7 + 1;
        }
        door_set_color(foreground, background);
        door_goto(row, column);
        door_print(" HA ");
        for (int c = column; c <= column + 3; ++c) laugh_grid[size_t(row - 1)][size_t(c - 1)] = true;
    }
}

void print_centred(int row, int foreground, int background, std::string_view text) {
    const int k = int(text.size() / 2);
    const int column = k % 2 ? 41 - k : 40 - k;
    door_goto(row, column);
    door_set_color(foreground, background);
    door_print(text);
}

void clear_and_home() {
    door_clear_screen();
    door_goto(1, 1);
}

void flush_keys() {
    while (!door_poll_key().empty()) {
    }
}

bool wait_any_key() {
    flush_keys();
    bool warned;
    door_idle_begin(warned);
    for (;;) {
        const std::string key = door_poll_key();
        if (!key.empty()) return key == "\x1b";
        door_idle_wait();
        // a caller who hangs up or goes idle here must not hold the node until the time limit
        door_check_carrier();
        door_idle_step(warned);
    }
}

int get_enter_or_esc() {
    for (;;) {
        const std::string key = door_get_key();
        if (key == "\r") return 13;
        if (key == "\x1b") return 27;
    }
}

void pause_seconds(double seconds) {
    const double start = seconds_since_midnight();
    while (std::fabs(seconds_since_midnight() - start) < seconds) wait_ticks(1);
}

bool mouse_present() {
    if (!mouse_known) mouse_known = mouse_reset() != 0;
    return mouse_known;
}

void hide_mouse_cursor() {
    if (mouse_present()) mouse_hide_cursor();
}
