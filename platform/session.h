// The machine for one run of the door: launch options, the signals it
// takes, and what is put back at the end.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/machine.h"

// Launch options given before the DOS-style switches (--line=, --console=,
// --log=), each over its environment variable: a value the program hands
// to its session, or to a sysop's tool, which runs no call.
struct LaunchOptions {
    std::optional<std::string> line, console, log;
};
// False for one the platform does not know.
bool platform_set_option(LaunchOptions& options, std::string_view name, std::string_view value);
// The sysop's log as a door would take it: the --log= option when given,
// else GRINBOX_LOG; empty for grinbox.log in the door's directory.
std::string platform_log_setting(const LaunchOptions& options);

struct MachineParts;  // the backend's line, console and clock

// The machine for one run of the door: made once, before the door starts
// (signals, the console, what the line will be); when it goes, the line and
// the console are put back as they were found.
struct PlatformSession {
    explicit PlatformSession(const LaunchOptions& options = {});
    ~PlatformSession();
    PlatformSession(const PlatformSession&) = delete;
    PlatformSession& operator=(const PlatformSession&) = delete;

    // The line, the console and the clock, for the door of this run.
    Machine machine();

  private:
    std::unique_ptr<MachineParts> parts;
};

// Taken as the program's very first step: a caller's Ctrl-C or Ctrl-\ on a
// BBS's still-cooked pty, or any other signal that ends a call, then ends it
// as SIGTERM does, from the start. The sysop's tools, which are not calls,
// give them back (a signal already come then acts as usual).
void platform_take_signals();
void platform_release_signals();
