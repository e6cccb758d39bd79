// The machine one call runs on, as objects the door is given: the caller's
// line, the sysop's console (the keyboard, and the screen it shows), the
// clock, and the record of the call that the sysop's log gets at its end.
// Each backend defines what the first three hold; the PlatformSession makes
// them and puts them back when it goes.
#pragma once

struct CallerLine;    // platform/serial.h
struct SysopConsole;  // platform/keyboard.h, platform/video.h
struct MachineClock;  // platform/clock.h
struct CallRecord;    // platform/sysop_log.h

struct Machine {
    CallerLine& line;
    SysopConsole& console;
    MachineClock& clock;
    CallRecord& record;
};
