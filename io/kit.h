// The door kit's own state: its texts, the caller facts and its options
// (start-up fills them), the link to the caller and the code strings of the
// output path (door_open fills them).
#pragma once
#include <cstdint>
#include <string>

// The kit's own texts. Start-up fills them (startup/door_tables.cpp); the
// numbers are their places in the door's message table, whose 30 to 35 are
// the caller facts below. The table's 9 to 13, 16 and 20 to 23 (an error
// prefix, the stop and pause prompts and keys, "Data file not found." and
// the "More Y/n?" prompt with its keys) are for steps this door does not
// have, so they are not kept.
struct DoorMessages {
    std::string chat_entered;   // 1: the caller's screen cleared, then "Sysop Chat Mode Entered..."
    std::string chat_end_key;   // 2: the sysop's note "ESC to End Chat Mode", on the local screen only
    std::string chat_hello;     // 3: "Hello <name>, this is the Sysop."
    std::string sysop_typing;   // 4: shown when the sysop takes over the chat line
    std::string caller_typing;  // 5: shown when the caller does
    std::string chat_ended;     // 6
    std::string idle_warning;   // 7: inactivity, 30 seconds before the hang-up
    std::string idle_hang_up;   // 8
    std::string hanging_up;     // 14: the status notice of a hang-up
    std::string no_carrier;     // 15: the status notice of a lost carrier
    std::string returning;      // 17: the status notice at the end, "  Returning to BBS..."
    std::string exceeded;       // 18: over the minutes field at the time limit
    std::string time_limit;     // 19: "**** Time Limit Exceeded. Call Back Tomorrow ****"
    std::string banner;         // 24: the status area's second row, 80 wide, with the labels
    std::string paused;         // 25: the minutes field while the clock is paused
    std::string shelled;        // 26: "The Sysop has shelled to DOS..."
    std::string shell_note;     // 27: the sysop's own note above the shell
    std::string shell_back;     // 28: "The Sysop has Returned from DOS, Thanks for Waiting!"
    std::string low_time;       // 29: "**** Warning: Less than 2 minutes remaining this call."
    std::string local_mode;     // 36: in the status area in place of the connection
    std::string minutes_unit;   // 37: after the minutes left, " min. "
};

// The caller facts the kit shows and acts on: messages 30 to 35, the last
// three read as numbers (text_to_long) once, when start-up fills them.
struct CallerFacts {
    std::string name;           // 30: in the status area
    std::string location;       // 31
    std::string connect_speed;  // 32: in the status area on a remote call
    int16_t port = 0;           // 33: 0 is a local run
    int16_t emulation = 0;      // 34: 0 ASCII, 1 ANSI, above 1 AVATAR
    int32_t minutes = 0;        // 35: the allowance
};

// The kit's options, signed 16-bit numbers and flags; the numbers are their places in the
// door's option table.
struct DoorSettings {
    int16_t hangup_ticks = 0;      // 1: how long DTR stays low for a hang-up
    int16_t inactivity_secs = 0;   // 3: the inactivity limit, in readings of ticks / 18
    int16_t no_carrier_ticks = 0;  // 4: the pause after the lost-carrier notice
    int16_t window_last_row = 0;   // 6: the text window's last row; the status area is below
    bool carrier_watch = false;    // 7: a lost carrier ends the call
    int16_t status_attr = 0;       // 8: the status area's colours
    bool clock_running = false;    // 9: the allowance counts down (not during a chat)
    int16_t shell_row = 0;         // 11: where the shell starts on the local screen
    bool exit_keys_on = false;     // 12: Alt-X and Alt-R return to the BBS
    int16_t low_time_secs = 0;     // 13: the low-time warning comes below this
    bool time_keys_on = false;     // 14: Alt-= and Alt-- give and take minutes
    bool in_chat = false;          // 16: while a chat runs
    bool status_line_on = false;   // 17: the status area is drawn
    int16_t status_info_col = 0;   // 18: the connection's column in the status area
    bool avatar_on = false;        // 19: the local screen obeys AVATAR commands
};

struct DoorLink {
    bool local_mode = true;  // no line: the user sits at the local keyboard
};

struct DoorKit {
    DoorMessages messages;
    CallerFacts caller;
    DoorSettings settings;
    // code strings
    std::string attr_reset, bold_on, ansi_fg_codes[8], ansi_bg_codes[8];
    std::string bell, line_end, rub_out, form_feed;
};

// After door_open: the caller's emulation as the kit holds it.
int get_emulation(const DoorKit& kit);
void set_carrier_watch(DoorKit& kit, bool on);
