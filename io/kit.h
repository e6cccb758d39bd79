// The door kit's own state: its copies of the start-up tables, the link to
// the caller and the code strings of the output path. door_open fills it.
#pragma once
#include <cstdint>
#include <string>

#include "startup/door_tables.h"

struct DoorLink {
    int16_t port_number = 0;
    int16_t local_mode = 1;    // 1: no line, the user sits at the local keyboard
    int16_t comm_driver = -1;  // -1 local, 0 the door's own line driver
};

struct DoorKit {
    DoorMessages messages;  // the kit's own copies; later changes to start-up's do nothing
    DoorSettings settings;
    int16_t window_last_row = 23;
    int16_t inactivity_secs = 120;
    int16_t emulation = 0;  // 0 ASCII, 1 ANSI, above 1 AVATAR
    uint16_t video_segment = 0;
    // code strings
    std::string attr_reset, bold_on, ansi_fg_codes[8], ansi_bg_codes[8];
    std::string bell, line_end, rub_out, form_feed;
};

extern DoorKit door_kit;
extern DoorLink door_link;

// The kit's option n (1..20).
inline int16_t& door_option(int n) { return door_kit.settings[n]; }
