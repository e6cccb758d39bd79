// The door kit's message table and options as start-up fills them.
#include "startup/door_tables.h"

#include "io/text.h"

// Lowers every ASCII letter, then raises the first character and whatever follows an apostrophe,
// blank, hyphen or full stop: "MARY-ANN O'NEIL" becomes "Mary-Ann O'Neil". Bytes that are not
// ASCII letters pass unchanged.
std::string proper_case(std::string text) {
    if (text.empty()) return text;
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    text[0] = up(text[0]);
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '\'' || text[i] == ' ' || text[i] == '-' || text[i] == '.') text[i + 1] = up(text[i + 1]);
    return text;
}

// Each label that is not empty is seven characters wide, padded in front, so the closing bracket
// lands in the same banner column.
std::string emulation_label(const std::string& graphics) {
    if (graphics == "0") return "(ASCII)";
    if (graphics == "1") return " (ANSI)";
    if (graphics >= "2") return "  (AVT)";  // by character order: "3" and "A" too, not "10"
    return "";
}

// column counts from 1. As many characters go out as come in, so the text keeps its length as long
// as the label ends within it.
static void overwrite(std::string& text, size_t column, const std::string& with) {
    if (!with.empty()) text.replace(column - 1, with.size(), with);
}

// Needs the final comm_port, which door_setup settles first through take_the_named_line. Messages
// and settings restart from their defaults, so anything set in them earlier is lost.
void fill_door_tables(DoorKit& kit, CallerRecord& caller) {
    const std::string crlf = "\r\n";
    // Done before the rest because the greeting and the kit's caller facts copy the name.
    caller.caller_name = proper_case(caller.caller_name);
    DoorMessages& m = kit.messages;
    m = DoorMessages{};
    m.chat_entered = "\f" + crlf + crlf + "Sysop Chat Mode Entered...";
    m.chat_end_key = "\xFE ESC to End Chat Mode" + crlf;
    m.chat_hello = crlf + "Hello " + caller.caller_name + ", this is the Sysop." + crlf;
    m.sysop_typing = "";
    m.caller_typing = "";
    m.chat_ended = crlf + crlf + "Sysop Chat Mode Ended." + crlf;
    m.idle_warning = crlf + crlf + "**** Warning - User inactivity timeout in 30 seconds.";
    m.idle_hang_up = crlf + "**** User inactivity timeout, Hanging Up...";
    m.hanging_up = " Hanging Up...";
    m.no_carrier = "No Carrier, Communication Lost.";
    m.returning = "  Returning to BBS...";
    m.exceeded = "Exceeded  ";
    m.time_limit = crlf + crlf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + crlf + crlf;
    m.banner = " Gatewise v2.63";
    // Padded before the labels go in, since they replace columns that must already exist.
    m.banner.resize(80, ' ');
    m.paused = " Paused   ";
    m.shelled = crlf + "The Sysop has shelled to DOS...";
    m.shell_note = "Sysop DOS Shell Function:" + crlf + crlf + "Type EXIT to return to door";
    m.shell_back = crlf + "The Sysop has Returned from DOS, Thanks for Waiting!";
    m.low_time = crlf + "**** Warning: Less than 2 minutes remaining this call." + crlf;
    m.local_mode = "Local Mode";
    m.minutes_unit = " min. ";

    CallerFacts& f = kit.caller;
    f.name = caller.caller_name;
    f.location = caller.caller_location;
    f.connect_speed = caller.connect_speed;
    f.port = int16_t(text_to_long(caller.comm_port));
    f.emulation = int16_t(text_to_long(caller.graphics));
    f.minutes = text_to_long(caller.minutes_left);

    DoorSettings& o = kit.settings;
    o = DoorSettings{};
    o.hangup_ticks = 55;
    o.inactivity_secs = 120;
    o.no_carrier_ticks = 18;
    o.window_last_row = 23;
    o.carrier_watch = true;
    // Background in the high four bits, foreground in the low four: 16 * 1 + 11 = 27.
    o.status_attr = int16_t(16 * status_background + status_foreground);
    o.clock_running = true;
    o.shell_row = 5;
    o.exit_keys_on = true;
    // Agrees with the 2 minutes named in the low_time text; change both together.
    o.low_time_secs = 120;
    o.time_keys_on = true;
    o.in_chat = false;
    o.status_line_on = caller.comm_port != "0";  // a local run has no status area
    o.status_info_col = 42;
    o.avatar_on = true;

    // Fills columns 66 to 72, and the system label 74 to 79, so 73 stays blank between them.
    overwrite(m.banner, 66, emulation_label(caller.graphics));
    overwrite(m.banner, 74, " (DOS)");  // the system label: no multitasker under the door
}
