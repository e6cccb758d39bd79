// The caller's time allowance on the BIOS clock, and the status area.
#pragma once
#include <cstdint>
#include <string_view>

constexpr int32_t DAY_TICKS = 1573032;
constexpr int32_t TICKS_PER_MINUTE = 1092;
constexpr int32_t TIME_KEY_TICKS = 1080;

struct DoorClock {
    int32_t start_tick = 0;
    int32_t day_wrap_ticks = 0;
    int32_t limit_ticks = 0;
    int16_t low_time_warned = 0;
    int16_t paused_minutes = 0;
    int32_t last_tick = 0;  // the latest tick reading: a smaller one means midnight passed
};
extern DoorClock door_clock;

void door_check_time(int mode);
void door_start_clock();
void door_clear_status_area();
void door_status_notice(std::string_view text);
[[noreturn]] void door_time_exceeded();
int16_t door_minutes_left();
void door_set_minutes_left(int16_t minutes);
void door_pause_clock();
void door_continue_clock();
int32_t text_to_long(std::string_view text);

// The F1 trap: bound to a handler at start-up, armed, and fired at the next
// check point (every time check) once the sysop presses F1.
void door_bind_f1(void (*handler)());
void door_arm_f1(bool on);
