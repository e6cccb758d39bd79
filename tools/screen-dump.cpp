// screen-dump: plays one scripted call on the fake backend, in-process, and
// writes the 80x25 screen (character and attribute pairs, as in video memory)
// when the door has sat idle after the script's last key. The pictures in
// docs/ are drawn from these dumps by docs/screenshots.sh.
//
//   screen-dump title|page|console DATA_DIR OUT.bin
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/call_end.h"
#include "platform/fake/fake.h"
#include "platform/video.h"
#include "startup/door.h"
#include "startup/door_main.h"

namespace {

struct Scenario {
    const char* name;
    bool remote;        // a caller on the line with a DOOR32.SYS, so the status area shows
    int enter_presses;  // Enter from the caller (or the sysop, in a local run) after the title
};

constexpr Scenario SCENARIOS[] = {
    {"title", false, 0},
    {"page", false, 2},
    {"console", true, 3},
};

// After the last key the door waits; well before its inactivity warning
// (about 1600 ticks) the fake clock's limit stops the call with the screen as
// the sysop sees it then.
constexpr int64_t IDLE_TICKS = 600;

// A telnet caller as Mystic would describe one.
constexpr const char* DOOR32 = "2\r\n5\r\n38400\r\nMystic 1.12\r\n7\r\nJane Caller\r\njanec\r\n20\r\n45\r\n1\r\n1\r\n";

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: screen-dump title|page|console DATA_DIR OUT.bin\n");
        return 2;
    }
    const Scenario* scenario = nullptr;
    for (const Scenario& s : SCENARIOS)
        if (std::strcmp(s.name, argv[1]) == 0) scenario = &s;
    if (!scenario) {
        std::fprintf(stderr, "screen-dump: no scenario %s\n", argv[1]);
        return 2;
    }
    std::vector<std::string> args;
    try {
        std::string data = argv[2];
        std::string joke_file = slurp(data + "/grinbox.dat");
        std::string help_file = slurp(data + "/grinbox.hlp");
        fake::reset();
        fake::write_file("grinbox.dat", joke_file);
        fake::write_file("grinbox.hlp", help_file);
        if (scenario->remote) {
            fake::write_file("DOOR32.SYS", DOOR32);
            args.push_back("/door:DOOR32.SYS");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "screen-dump: %s\n", e.what());
        return 1;
    }
    for (int i = 0; i < scenario->enter_presses; ++i) {
        if (scenario->remote)
            fake::type_line("\r");
        else
            fake::type_key('\r');
    }

    bool stopped_idle = false;
    Door door(fake::test_machine());  // still showing its screen after the call
    try {
        fake::state.max_ticks = IDLE_TICKS;
        door_main(door, args);
    } catch (const CallEnded&) {
    } catch (const std::runtime_error&) {
        stopped_idle = true;  // the clock's limit: the door was waiting
    }
    if (!stopped_idle || !fake::state.on_idle.empty()) {
        std::fprintf(stderr, "screen-dump: the %s call ended before its script did\n", scenario->name);
        return 1;
    }
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(fake::directory(), ignored);
    const VideoCells* cells = fake::state.shown_cells;
    if (!cells) {
        std::fprintf(stderr, "screen-dump: the %s call showed no screen\n", scenario->name);
        return 1;
    }
    std::ofstream out(argv[3], std::ios::binary);
    out.write(reinterpret_cast<const char*>(cells->bytes), VIDEO_BYTES);
    if (!out.flush()) {
        std::fprintf(stderr, "screen-dump: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
