// The caller's time allowance on the BIOS clock, and the status area below
// the window. The clock works the time out, draws it and says what is due;
// acting on it (the warning, the end of the call) is the check point's
// (io/check_point.h).
#pragma once
#include <cstdint>
#include <string_view>

struct DoorIo;

// The day that the midnight correction adds: 8 ticks short of the BIOS day
// (BIOS_DAY_TICKS, 1573040, where the tick count itself wraps). It is the
// figure the door has always counted with, so a call across midnight is
// counted 8 ticks (under half a second) short, and so is an inactivity wait.
constexpr int32_t DAY_TICKS = 1573032;
constexpr int32_t TICKS_PER_MINUTE = 1092;
constexpr int32_t TIME_KEY_TICKS = 1080;

// What a look at the clock found due.
struct TimeDue {
    bool time_up = false;   // the limit has passed: the call ends
    bool low_time = false;  // the low-time warning, once a call
    bool operator==(const TimeDue&) const = default;
};

// The allowance starts now, from the caller's minutes.
void door_start_clock(DoorIo& io);
// Reads the tick count (one that went back means midnight passed) and gives
// the ticks elapsed since the clock started.
int32_t door_read_clock(DoorIo& io);
// The routine check's part: the minutes field drawn (while the status area
// is on), the line told the seconds left, and what is due.
TimeDue door_show_time(DoorIo& io, int32_t elapsed);
// Ticks from the elapsed count given until door_show_time would next show or
// find something new (the minutes field, the low-time warning, the limit).
int32_t door_clock_ticks_to_change(const DoorIo& io, int32_t elapsed);
// The status area drawn anew: the caller's name, the connection or Local
// Mode, the banner. The minutes field comes with the next routine check.
void door_draw_status_area(DoorIo& io);
void door_clear_status_area(DoorIo& io);
void door_status_notice(DoorIo& io, std::string_view text);
// Whole minutes left on the limit in force, by the tick count now.
int16_t door_clock_minutes_left(DoorIo& io);
// A new limit: that many minutes from now.
void door_clock_set_minutes_left(DoorIo& io, int16_t minutes);
