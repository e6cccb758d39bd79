// grinbox: a joke reader door for BBSes.
#include <cstdio>
#include <string>
#include <vector>

#include "build_id.h"
#include "platform/call_end.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/session.h"
#include "platform/sysop_log.h"
#include "platform/write_all.h"
#include "startup/check_jokes.h"
#include "startup/door.h"
#include "startup/door_main.h"
#include "startup/import_fortunes.h"
#include "startup/sysop_tools.h"

namespace {

const char USAGE[] =
    "Usage: grinbox [--line=LINE] [--console=CONSOLE] [--log=LOG]\n"
    "               [/com:N] [/door:DROPFILE] [/?]\n"
    "       grinbox --check-jokes FILE\n"
    "       grinbox --import-fortunes [--rot13] [--topic=NAME] FILE|DIR... -o FILE\n"
    "       grinbox --stats [DIR]\n"
    "       grinbox --set-counts POINTER TOTAL | --reset-counts\n"
    "       grinbox --help | --version\n"
    "\n"
    "A joke reader door for BBSes. The BBS starts it in the door's directory, which\n"
    "holds grinbox.dat (the jokes), grinbox.hlp (this door's help for the sysop)\n"
    "and grinbox.ptr (the reading position and the total, kept by the door).\n"
    "\n"
    "  /door:DROPFILE       the drop file the BBS wrote (DOOR32.SYS, DOOR.SYS,\n"
    "                       DORINFO1.DEF, CHAIN.TXT, ...); give it last. Without it\n"
    "                       the door runs locally for the sysop\n"
    "  /com:N               the port, for a GTUSER.BBS drop file\n"
    "  /? or /h             grinbox.hlp on the sysop's console\n"
    "  --line=LINE          the caller's line, as GRINBOX_LINE\n"
    "  --console=CONSOLE    the sysop's console, as GRINBOX_CONSOLE\n"
    "  --log=LOG            the sysop's log, as GRINBOX_LOG\n"
    "  --check-jokes FILE   reads FILE as the door reads its jokes and reports\n"
    "                       what callers would see; changes nothing\n"
    "  --import-fortunes FILE...\n"
    "                       fortune files as one joke file on standard output, a\n"
    "                       topic per file; --rot13 decodes rot13 files\n"
    "  -h, --help           this summary\n"
    "\n"
    "Settings, in the door's environment:\n"
    "  GRINBOX_LINE         stdio, fd:N, tcp:HOST:PORT or a device (/dev/ttyS0);\n"
    "                       unset: the socket a DOOR32.SYS names, else stdio\n"
    "  GRINBOX_CONSOLE      tty, none or a terminal device for the sysop's mirror\n"
    "  GRINBOX_TELNET       on, off or auto: telnet on a socket line\n"
    "  GRINBOX_CHARSET      auto (asks the caller's terminal), cp437 or utf8\n"
    "  GRINBOX_LOG          a file for the sysop's messages and a line per call\n"
    "                       (grinbox.log), syslog, stderr or none\n"
    "\n"
    "A call always exits with 0. More in grinbox(1) and in the README under\n"
    "share/doc/grinbox, with a recipe for each BBS.\n";

// The joke file goes to output only when the whole import succeeded, by a
// rename: a mistyped file name leaves the live joke file as it was.
int import_tool(const std::vector<FortuneSource>& sources, bool rot13, const std::string& output) {
    ReplaceFile file;
    std::string message, why;
    auto write = [&](std::string_view block) {
        if (output.empty()) return write_all(1, block);
        // made only now: a file that cannot be read leaves nothing behind
        if (file.fd < 0 && !file_replace_begin(output, file, why)) return false;
        return file_replace_write(file, block, why);
    };
    int code = import_fortunes(sources, rot13, output, write, message);
    if (code == IMPORT_FORTUNES_GOOD && !output.empty() && !file_replace_commit(file, why))
        code = IMPORT_FORTUNES_NOT_WRITTEN;
    if (code == IMPORT_FORTUNES_NOT_WRITTEN) {
        if (output.empty())
            std::fprintf(stderr, "grinbox: --import-fortunes: standard output cannot be written\n");
        else
            std::fprintf(stderr, "grinbox: --import-fortunes: %s was not replaced: %s\n", output.c_str(), why.c_str());
        return IMPORT_FORTUNES_UNREADABLE;
    }
    std::fputs(message.c_str(), stderr);
    return code;
}

// --import-fortunes [--rot13] [--topic=NAME] FILE... [-o FILE | --output=FILE]
int import_arguments(const std::vector<std::string>& args, size_t from, bool rot13) {
    std::vector<FortuneSource> sources;
    std::string output, topic;
    bool topic_given = false;
    for (size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--rot13") {
            rot13 = true;
        } else if (a.rfind("--topic=", 0) == 0) {
            topic = a.substr(8);
            topic_given = true;
        } else if (a == "-o" || a == "--output") {
            if (i + 1 == args.size()) {
                std::fprintf(stderr, "grinbox: %s needs the joke file to write\n", a.c_str());
                return 2;
            }
            output = args[++i];
        } else if (a.rfind("--output=", 0) == 0) {
            output = a.substr(9);
        } else {
            sources.emplace_back(a, topic);
            topic.clear();
            topic_given = false;
        }
    }
    if (topic_given) {
        std::fprintf(stderr, "grinbox: --topic=%s names no file: give it before the file\n", topic.c_str());
        return 2;
    }
    return import_tool(sources, rot13, output);
}

void print_version() {
    std::string build = GRINBOX_COMPILER;
    if (*GRINBOX_BUILD_TYPE) build += std::string(", ") + GRINBOX_BUILD_TYPE;
    std::printf("grinbox %s\nbuilt with %s", GRINBOX_VERSION, build.c_str());
    if (*GRINBOX_GIT_ID) std::printf(", from git %s", GRINBOX_GIT_ID);
    if (*GRINBOX_GIT_DATE) std::printf(" of %s", GRINBOX_GIT_DATE);
    std::printf("\n");
}

int set_counts_tool(std::string_view pointer, std::string_view total) {
    std::string message;
    int code = set_counts(pointer, total, message);
    std::fputs(message.c_str(), stderr);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // before anything else: a caller's Ctrl-C in the door's first moments ends the call as SIGTERM does
    platform_take_signals();
    std::vector<std::string> args(argv + 1, argv + argc);
    bool rot13 = false;
    // Launch options come before the DOS-style switches and are not part of the command tail.
    size_t first = 0;
    for (; first < args.size() && args[first].rfind("--", 0) == 0; ++first) {
        const std::string& a = args[first];
        size_t eq = a.find('=');
        std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        std::string value = eq == std::string::npos ? "" : a.substr(eq + 1);
        // a sysop's tool is no call: a Ctrl-C ends it, as it ends any command
        if (name == "check-jokes" || name == "import-fortunes" || name == "stats" || name == "set-counts" ||
            name == "reset-counts")
            platform_release_signals();
        if (name == "help" && eq == std::string::npos) {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (name == "check-jokes") {  // a sysop's tool: no call, no line, no console
            std::string path = eq != std::string::npos ? value : first + 1 < args.size() ? args[first + 1] : "";
            if (path.empty()) {
                std::fprintf(stderr, "grinbox: --check-jokes needs a file\n");
                return 2;
            }
            std::string report;
            int code = check_jokes(path, report);
            std::fputs(report.c_str(), stdout);
            return code;
        }
        if (name == "rot13" && eq == std::string::npos) {
            rot13 = true;
            continue;
        }
        if (name == "import-fortunes") {  // a sysop's tool too
            std::vector<std::string> rest(args.begin() + long(first) + 1, args.end());
            if (eq != std::string::npos) rest.insert(rest.begin(), value);
            return import_arguments(rest, 0, rot13);
        }
        if (name == "version" && eq == std::string::npos) {
            print_version();
            return 0;
        }
        if (name == "stats") {  // reads only: no call, no lock
            std::string dir = eq != std::string::npos ? value : first + 1 < args.size() ? args[first + 1] : ".";
            std::fputs(door_stats(dir, calendar_local_midnight(0), calendar_local_midnight(6)).c_str(), stdout);
            return 0;
        }
        if (name == "set-counts") {
            if (eq != std::string::npos || first + 3 != args.size()) {
                std::fprintf(stderr, "grinbox: --set-counts takes two numbers: POINTER TOTAL\n");
                return 2;
            }
            return set_counts_tool(args[first + 1], args[first + 2]);
        }
        if (name == "reset-counts") {
            if (eq != std::string::npos || first + 1 != args.size()) {
                std::fprintf(stderr, "grinbox: --reset-counts takes nothing more\n");
                return 2;
            }
            return set_counts_tool("0", "0");
        }
        if (!platform_set_option(name, value)) {
            std::fprintf(stderr, "grinbox: unknown option %s (grinbox --help lists them)\n", a.c_str());
            return 2;
        }
    }
    if (rot13) {
        std::fprintf(stderr, "grinbox: --rot13 goes with --import-fortunes\n");
        return 2;
    }
    if (first < args.size() && args[first] == "-h") {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (first < args.size() && args[first] == "-V") {
        print_version();
        return 0;
    }
    // Every way a call ends comes here as a CallEnded. On the way out the
    // door's state goes first, then the session puts the line and the
    // console back.
    PlatformSession session;
    Door door(session.machine());
    try {
        door_main(door, std::vector<std::string>(args.begin() + long(first), args.end()));
    } catch (const CallEnded& ended) {
        log_call_record(door.io.machine.record, ended.code);
        return ended.code;
    }
}
