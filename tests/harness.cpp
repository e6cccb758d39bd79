#include "tests/harness.h"

#include "io/caller_keys.h"
#include "io/caller_output.h"
#include "io/input.h"
#include "io/kit.h"
#include "io/screen.h"
#include "io/timekeeping.h"
#include "jokes/counters.h"
#include "jokes/joke_file.h"
#include "jokes/pages.h"
#include "startup/caller.h"
#include "startup/door_main.h"
#include "startup/door_tables.h"

void reset_door(int32_t start_tick) {
    fake::reset(start_tick);
    caller_record = CallerRecord{};
    door_messages = DoorMessages{};
    door_settings = DoorSettings{};
    door_kit = DoorKit{};
    door_link = DoorLink{};
    command_tail.clear();
    drop_file_argument.clear();
    remote_mode = 0;
    read_counters = ReadCounters{};
    close_joke_file();
    for (PageBuffer& b : page_buffers) b = PageBuffer{};
    reader_state = ReaderState{};
    local_screen = LocalScreen{};
    door_clock = DoorClock{};
    idle_timer = IdleTimer{};
    caller_keys = CallerKeys{};
    caller_output = CallerOutput{};
    shell_guard = 0;
    door_arm_f1(false);
    door_bind_f1(nullptr);
}

int run_door(const std::function<void()>& f) {
    try {
        f();
    } catch (const fake::ProgramEnded& e) {
        return e.code;
    }
    return -1;
}
