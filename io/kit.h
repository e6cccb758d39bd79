// The door kit's own state: its message table and options (start-up fills
// them), the link to the caller and the code strings of the output path.
// door_open fills the rest.
#pragma once
#include <array>
#include <cstdint>
#include <string>

// 37 texts, numbered from 1 ([0] unused)
using DoorMessages = std::array<std::string, 38>;

// 20 signed 16-bit options, numbered from 1 ([0] unused)
struct DoorSettings {
    std::array<int16_t, 21> option{};
    int16_t& operator[](int n) { return option[size_t(n)]; }
    int16_t operator[](int n) const { return option[size_t(n)]; }
};

namespace opt {
enum : int {
    hangup_ticks = 1,
    option_2,
    inactivity_secs,
    no_carrier_ticks,
    option_5,
    window_last_row,
    carrier_watch,
    status_attr,
    clock_running,
    option_10,
    shell_row,
    exit_keys_on,
    low_time_secs,
    time_keys_on,
    after_chat_or_shell,
    in_chat,
    status_line_on,
    status_info_col,
    avatar_on,
    yield_when_idle,
};
}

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

// What the layers above give the kit: the F1 trap's handler (the closing
// screen), run at a check point once the sysop pressed F1, and the first
// step of door_exit (the counts saved when due). Both get above back.
struct KitHooks {
    void (*f1_handler)(void* above) = nullptr;
    void (*before_exit)(void* above) = nullptr;
    void* above = nullptr;
};

extern DoorKit door_kit;
extern DoorLink door_link;
extern KitHooks kit_hooks;

// The kit's option n (1..20).
inline int16_t& door_option(int n) { return door_kit.settings[n]; }

// After door_open: the caller's emulation as the kit holds it.
int get_emulation();
void set_carrier_watch(int16_t value);
