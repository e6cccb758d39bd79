// Opening a door on the fake machine with a caller of one's choosing.
#pragma once
#include <string>

#include "io/door_open.h"
#include "io/kit.h"
#include "startup/door.h"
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
inline void open_test_door(Door& door, const TestCaller& t = TestCaller{}) {
    door.caller.comm_port = t.port;
    door.caller.graphics = t.graphics;
    door.caller.minutes_left = t.minutes;
    door.caller.caller_name = t.name;
    door.caller.connect_speed = t.speed;
    fill_door_tables(door.io.kit, door.caller);
    door.io.kit.settings.window_last_row = int16_t(t.window_last_row);
    door_open(door.io);
    set_carrier_watch(door.io.kit, true);
    fake::take_line_output();
}
