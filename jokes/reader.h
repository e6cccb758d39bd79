// The joke reader's state for one call, in one record that the reader's
// procedures take: the joke file, the two page buffers and the reader's
// flags, the read counters, where one scatter of laughs lies and the random
// source that places and colours them, and what start-up hands over before
// the title screen.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "jokes/counters.h"
#include "jokes/joke_file.h"
#include "jokes/pages.h"
#include "platform/random.h"

struct JokeReader {
    JokeFile file;
    PageBuffer pages[2];
    ReaderState state;
    ReadCounters counters;
    JokeLine line;  // the line being gathered
    // the cells laughs cover, rows 1 to LAUGH_LAST_ROW and columns 1 to
    // LAUGH_COLUMNS, at [row - 1][column - 1]
    std::array<std::array<bool, LAUGH_COLUMNS>, LAUGH_LAST_ROW> laughs{};
    RandomSource random;
    // from start-up
    bool remote_mode = false;  // a remote call, whose page prompt goes on REMOTE_PROMPT_ROW
    std::string door_version;  // on the title screen
    std::string enter_glyph;   // the Enter key in the exit prompt
};
