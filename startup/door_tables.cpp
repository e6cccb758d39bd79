// The door kit's message table and options as start-up fills them.
#include "startup/door_tables.h"

#include "platform/multitasker.h"

DoorMessages door_messages;
DoorSettings door_settings;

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

std::string emulation_label(const std::string& graphics) {
    if (graphics == "0") return "(ASCII)";
    if (graphics == "1") return " (ANSI)";
    if (graphics >= "2") return "  (AVT)";  // by character order: "3" and "A" too, not "10"
    return "";
}

std::string multitasker_label(int code) {
    switch (code) {
    case 1: return " (WIN)";
    case 2: return "  (DV)";
    case 3: return "(DDOS)";
    case 4: return " (PCM)";
    case 5: return "(OS/2)";
    default: return " (DOS)";
    }
}

static void overwrite(std::string& text, size_t column, const std::string& with) {
    if (!with.empty()) text.replace(column - 1, with.size(), with);
}

void fill_door_tables(CallerRecord& caller) {
    const std::string crlf = "\r\n";
    caller.caller_name = proper_case(caller.caller_name);
    DoorMessages& m = door_messages;
    m = DoorMessages{};
    m[1] = "\f" + crlf + crlf + "Sysop Chat Mode Entered...";
    m[2] = "\xFE ESC to End Chat Mode" + crlf;
    m[3] = crlf + "Hello " + caller.caller_name + ", this is the Sysop." + crlf;
    m[4] = "";
    m[5] = "";
    m[6] = crlf + crlf + "Sysop Chat Mode Ended." + crlf;
    m[7] = crlf + crlf + "**** Warning - User inactivity timeout in 30 seconds.";
    m[8] = crlf + "**** User inactivity timeout, Hanging Up...";
    m[9] = "ERROR: ";
    m[10] = "\fPress S to Stop or P to Pause" + crlf;
    m[11] = "\fPress P to Pause" + crlf;
    m[12] = "P";
    m[13] = "S";
    m[14] = " Hanging Up...";
    m[15] = "No Carrier, Communication Lost.";
    m[16] = crlf + crlf + "Data file not found." + crlf;
    m[17] = "  Returning to BBS...";
    m[18] = "Exceeded  ";
    m[19] = crlf + crlf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + crlf + crlf;
    m[20] = "More Y/n? ";
    m[21] = "Y";
    m[22] = "N";
    m[23] = std::string(12, '\b');
    m[24] = " Gatewise v2.63";
    m[24].resize(80, ' ');
    m[25] = " Paused   ";
    m[26] = crlf + "The Sysop has shelled to DOS...";
    m[27] = "Sysop DOS Shell Function:" + crlf + crlf + "Type EXIT to return to door";
    m[28] = crlf + "The Sysop has Returned from DOS, Thanks for Waiting!";
    m[29] = crlf + "**** Warning: Less than 2 minutes remaining this call." + crlf;
    m[30] = caller.caller_name;
    m[31] = caller.caller_location;
    m[32] = caller.connect_speed;
    m[33] = caller.comm_port;
    m[34] = caller.graphics;
    m[35] = caller.minutes_left;
    m[36] = "Local Mode";
    m[37] = " min. ";

    static const int16_t values[21] = {0, 55, 15, 120, 18, 72, 23, 1, 0, 1, 0, 5, 1, 120, 1, 0, 0, 1, 42, 1, 0};
    for (int n = 1; n <= 20; ++n) door_settings[n] = values[n];
    door_settings[opt::status_attr] = int16_t(16 * status_background + status_foreground);

    overwrite(m[24], 66, emulation_label(caller.graphics));
    overwrite(m[24], 74, multitasker_label(detect_multitasker()));
    if (m[33] == "0") door_settings[opt::status_line_on] = 0;
}

