// Drawing and waiting: pages in random colours, laugh marks, centred texts,
// key waits that block in the platform between polls.
#include "jokes/display.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "io/door_io.h"
#include "io/commands.h"
#include "io/input.h"
#include "io/print.h"
#include "io/timekeeping.h"
#include "jokes/reader.h"
#include "platform/clock.h"
#include "platform/random.h"

int random_int(RandomSource& random, int n) { return int(n * random_uniform(random)) + 1; }

// u x 100 rounded to the nearest whole number, ties to the even one
static int percent_draw(RandomSource& random) { return int(std::nearbyint(random_uniform(random) * 100.0)); }

void show_page(DoorIo& io, JokeReader& r, const PageBuffer& page) {
    int n = page.count;
    if (n < 1) return;
    if (n > PAGE_LINES) n = PAGE_LINES;
    door_set_color(io, 15, 1);
    clear_and_home(io);
    door_set_color(io, random_int(r.random, 6) + 9, 1);
    std::string row;
    for (int i = 1; i <= n; ++i) {
        const std::string_view line = page.slots[size_t(i - 1)].view();
        if (line == " ") door_set_color(io, random_int(r.random, 6) + 9, 1);
        row.assign(line.substr(0, 80));
        row.resize(80, ' ');
        door_goto(io, i, 1);
        door_print(io, row);
    }
    scatter_laughs(io, r, PAGE_LAUGHS, n + 1, LAUGH_LAST_ROW);
    print_centred(io, r.remote_mode ? REMOTE_PROMPT_ROW : PROMPT_ROW, 14, 1, "Press [Enter] to continue, ESC to exit.");
}

void scatter_laughs(DoorIo& io, JokeReader& r, int number, int first_row, int last_row) {
    for (auto& row : r.laughs) row.fill(false);
    for (int k = 0; k < number; ++k) {
        int row, column;
        bool taken;
        do {
            row = first_row + random_int(r.random, last_row - first_row + 1) - 1;
            column = random_int(r.random, LAUGH_LAST_COLUMN);
            taken = false;
            for (int c = column; c < column + int(LAUGH.size()); ++c)
                taken = taken || r.laughs[size_t(row - 1)][size_t(c - 1)];
        } while (taken);
        int foreground = 1, background = 1;
        while (foreground == background) {
            foreground = percent_draw(r.random) % 15 + 1;
            background = percent_draw(r.random) % 7 + 1;
        }
        door_set_color(io, foreground, background);
        door_goto(io, row, column);
        door_print(io, LAUGH);
        for (int c = column; c < column + int(LAUGH.size()); ++c) r.laughs[size_t(row - 1)][size_t(c - 1)] = true;
    }
}

void print_centred(DoorIo& io, int row, int foreground, int background, std::string_view text) {
    const int k = int(text.size() / 2);
    const int column = k % 2 ? 41 - k : 40 - k;
    door_goto(io, row, column);
    door_set_color(io, foreground, background);
    door_print(io, text);
}

void clear_and_home(DoorIo& io) {
    door_clear_screen(io);
    door_goto(io, 1, 1);
}

void flush_keys(DoorIo& io) {
    while (door_poll_key(io)) {}
}

bool wait_any_key(DoorIo& io) {
    flush_keys(io);
    bool warned;
    door_idle_begin(io, warned);
    for (;;) {
        if (const std::optional<DoorKey> key = door_poll_key(io)) return *key == ESC_KEY;
        door_idle_wait(io, WaitFor{true, warned});
        // a caller who hangs up or goes idle here must not hold the node until the time limit
        door_check_carrier(io);
        door_idle_step(io, warned);
    }
}

DoorKey get_enter_or_esc(DoorIo& io) {
    for (;;) {
        if (const DoorKey key = door_get_key(io); key == ENTER_KEY || key == ESC_KEY) return key;
    }
}

void pause_seconds(DoorIo& io, double seconds) {
    const double start = seconds_since_midnight(io.machine.clock);
    for (;;) {
        const double left = seconds - std::fabs(seconds_since_midnight(io.machine.clock) - start);
        if (left <= 0) return;
        // whole ticks that surely fall short of the end (18.2 a second is a
        // little under the clock's rate), and never past midnight, which
        // ends the pause: the last steps are single ticks, so it ends on the
        // tick it always has, in a few waits
        const int ticks = std::min(int(left * TICKS_PER_MINUTE / 60), BIOS_DAY_TICKS - tick_count(io.machine.clock));
        wait_ticks(io.machine, std::max(ticks, 1));
    }
}
