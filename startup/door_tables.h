// The door kit's message table and numbered options, as start-up fills them.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "startup/caller.h"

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

constexpr int status_foreground = 11;
constexpr int status_background = 1;

extern DoorMessages door_messages;
extern DoorSettings door_settings;

// Fills door_messages and door_settings from the caller record (whose name
// is capitalised first) and writes the banner labels.
void fill_door_tables(CallerRecord& caller);
std::string proper_case(std::string text);
// The labels for the status banner: empty when the banner keeps its blanks.
std::string emulation_label(const std::string& graphics);
std::string multitasker_label(int code);
// After door_open: the caller's emulation as the kit holds it.
int get_emulation();
void set_carrier_watch(int16_t value);
