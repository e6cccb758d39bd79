// Opening a door on the fake machine with a caller of one's choosing.
#pragma once
#include <string>

#include "io/door_open.h"
#include "io/kit.h"
#include "startup/caller.h"
#include "startup/door_tables.h"
#include "tests/harness.h"

struct TestCaller {
    std::string port = "1";
    std::string graphics = "1";
    std::string minutes = "60";
    std::string name = "JANE DOE";
    std::string speed = "2400 Baud";
    int window_last_row = 23;
};

// Start-up's tables and door_open, as start-up runs them, then the line's
// output so far is taken away.
inline void open_test_door(const TestCaller& t = TestCaller{}) {
    caller_record.comm_port = t.port;
    caller_record.graphics = t.graphics;
    caller_record.minutes_left = t.minutes;
    caller_record.caller_name = t.name;
    caller_record.connect_speed = t.speed;
    fill_door_tables(door_kit, caller_record);
    door_kit.settings.window_last_row = int16_t(t.window_last_row);
    door_open(2);
    set_carrier_watch(1);
    fake::take_line_output();
}
