// The door's bytes out: to the caller's line, then to the local screen.
#include "io/output.h"

#include "io/door_io.h"
#include "platform/serial.h"
#include "platform/video.h"

void door_send_raw(DoorIo& io, std::string_view text) {
    serial_send(io.machine.line, caller_bytes(io.caller_output, text, io.kit.caller.emulation));
}

// The emulator counts rows and columns from 1 and the video call from 0, hence the two
// subtractions.
void door_print_local(DoorIo& io, std::string_view text) {
    screen_feed(io.screen, text);
    video_set_cursor(io.cursor, io.screen.cursor_row - 1, io.screen.cursor_col - 1);
}

void door_print_no_check(DoorIo& io, std::string_view text) {
    door_send_raw(io, text);
    door_print_local(io, text);
}

void door_beep(DoorIo& io) { door_send_raw(io, io.kit.bell); }

std::string door_color_codes(const DoorIo& io, int foreground, int background) {
    const DoorKit& kit = io.kit;
    const int emulation = kit.caller.emulation;
    const int in_force = io.screen.attribute & 0xFF;
    if (emulation <= 0) return "";
    if (emulation > 1) {
        // AVATAR carries both colours in one attribute byte: foreground 14 on background 1 gives 1
        // * 16 + 14 = 30, sent after the two command bytes.
        const int wanted = (background * 16 + foreground) & 0xFF;
        if (wanted == in_force) return "";
        return std::string{'\x16', '\x01', char(wanted)};
    }
    std::string codes;
    int background_in_force = in_force / 16;
    const int foreground_in_force = in_force % 16;
    // ANSI has no code for bright off alone, so going from bright to dark needs a full reset,
    // which also loses the background. From 14 on 1 to 7 on 1 this sends the reset, foreground 7
    // and then background 1 again, because background_in_force was set to 0.
    if (foreground != foreground_in_force) {
        if (foreground_in_force < 8 && foreground > 7) {
            codes += kit.bold_on;
        } else if (foreground_in_force > 7 && foreground < 8) {
            codes += kit.attr_reset;
            background_in_force = 0;  // the reset leaves light grey on black
        }
        codes += kit.ansi_fg_codes[foreground & 7];
    }
    if (background != background_in_force) codes += kit.ansi_bg_codes[background & 7];
    return codes;
}
