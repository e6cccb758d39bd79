// grinbox: a joke reader door for BBSes.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/sysop_log.h"
#include "startup/check_jokes.h"
#include "startup/door.h"
#include "startup/door_main.h"
#include "startup/import_fortunes.h"

namespace {

const char USAGE[] =
    "Usage: grinbox [--line=LINE] [--console=CONSOLE] [--log=LOG]\n"
    "               [/com:N] [/door:DROPFILE] [/?]\n"
    "       grinbox --check-jokes FILE\n"
    "       grinbox --import-fortunes [--rot13] FILE... > grinbox.dat\n"
    "       grinbox --help\n"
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

int import_tool(const std::vector<std::string>& paths, bool rot13) {
    std::string joke_file, message;
    int code = import_fortunes(paths, rot13, joke_file, message);
    if (code == IMPORT_FORTUNES_GOOD) {
        bool written = std::fwrite(joke_file.data(), 1, joke_file.size(), stdout) == joke_file.size();
        if (std::fflush(stdout) != 0 || !written) {
            std::fprintf(stderr, "grinbox: --import-fortunes: standard output cannot be written\n");
            return IMPORT_FORTUNES_UNREADABLE;
        }
    }
    std::fputs(message.c_str(), stderr);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool rot13 = false;
    // Launch options come before the DOS-style switches and are not part of the command tail.
    size_t first = 0;
    for (; first < args.size() && args[first].rfind("--", 0) == 0; ++first) {
        const std::string& a = args[first];
        size_t eq = a.find('=');
        std::string name = a.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        std::string value = eq == std::string::npos ? "" : a.substr(eq + 1);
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
            std::vector<std::string> paths;
            if (eq != std::string::npos) paths.push_back(value);
            for (size_t i = first + 1; i < args.size(); ++i) {
                if (args[i] == "--rot13")
                    rot13 = true;
                else
                    paths.push_back(args[i]);
            }
            return import_tool(paths, rot13);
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
    // Every way a call ends comes here as a CallEnded. On the way out the
    // door's state goes first, then the session puts the line and the
    // console back.
    PlatformSession session;
    Door door;
    try {
        door_main(door, std::vector<std::string>(args.begin() + long(first), args.end()));
    } catch (const CallEnded& ended) {
        log_call_record(ended.code);
        return ended.code;
    }
}
