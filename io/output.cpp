// The door's bytes out: to the caller's line, then to the local screen.
#include "io/output.h"

#include "io/caller_output.h"
#include "io/door_screen.h"
#include "io/kit.h"
#include "platform/serial.h"

void door_send_raw(std::string_view text) { serial_send(caller_bytes(text, door_kit.caller.emulation)); }

void door_print_no_check(std::string_view text) {
    door_send_raw(text);
    door_print_local(text);
}

void door_beep() { door_send_raw(door_kit.bell); }

std::string door_color_codes(int foreground, int background) {
    const int emulation = door_kit.caller.emulation;
    const int in_force = door_screen.attribute & 0xFF;
    if (emulation <= 0) return "";
    if (emulation > 1) {
        const int wanted = (background * 16 + foreground) & 0xFF;
        if (wanted == in_force) return "";
        return std::string{'\x16', '\x01', char(wanted)};
    }
    std::string codes;
    int background_in_force = in_force / 16;
    const int foreground_in_force = in_force % 16;
    if (foreground != foreground_in_force) {
        if (foreground_in_force < 8 && foreground > 7) {
            codes += door_kit.bold_on;
        } else if (foreground_in_force > 7 && foreground < 8) {
            codes += door_kit.attr_reset;
            background_in_force = 0;  // the reset leaves light grey on black
        }
        codes += door_kit.ansi_fg_codes[foreground & 7];
    }
    if (background != background_in_force) codes += door_kit.ansi_bg_codes[background & 7];
    return codes;
}
