// The machine for one run of the door: launch options, the signals it
// takes, and what is put back at the end.
#pragma once
#include <string_view>

// Launch options given before the DOS-style switches (--line=, --console=);
// false for one the platform does not know.
bool platform_set_option(std::string_view name, std::string_view value);

// The machine for one run of the door: made once, before the door starts
// (signals, the console, what the line will be); when it goes, the line and
// the console are put back as they were found.
struct PlatformSession {
    PlatformSession();
    ~PlatformSession();
    PlatformSession(const PlatformSession&) = delete;
    PlatformSession& operator=(const PlatformSession&) = delete;
};

// Taken as the program's very first step: a caller's Ctrl-C or Ctrl-\ on a
// BBS's still-cooked pty, or any other signal that ends a call, then ends it
// as SIGTERM does, from the start. The sysop's tools, which are not calls,
// give them back (a signal already come then acts as usual).
void platform_take_signals();
void platform_release_signals();
