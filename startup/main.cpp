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
#include "startup/options.h"
#include "startup/sysop_tools.h"

namespace {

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
        const size_t eq = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
        const ProgramOption* o = option_spelled(a.substr(0, eq));
        const std::string value = eq == std::string::npos ? "" : a.substr(eq + 1);
        if (o && o->id == OptionId::rot13 && eq == std::string::npos) {
            rot13 = true;
        } else if (o && o->id == OptionId::topic && eq != std::string::npos) {
            topic = value;
            topic_given = true;
        } else if (o && o->id == OptionId::output && eq == std::string::npos) {
            if (i + 1 == args.size()) {
                std::fprintf(stderr, "grinbox: %s needs the joke file to write\n", a.c_str());
                return 2;
            }
            output = args[++i];
        } else if (o && o->id == OptionId::output) {
            output = value;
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

// Testing the first character of each build string drops an empty part together with its
// punctuation. With all of them set, the second line reads "built with COMPILER, TYPE, from git ID
// of DATE".
void print_version() {
    std::string build = GRINBOX_COMPILER;
    if (*GRINBOX_BUILD_TYPE) build += std::string(", ") + GRINBOX_BUILD_TYPE;
    std::printf("grinbox %s\nbuilt with %s", GRINBOX_VERSION, build.c_str());
    if (*GRINBOX_GIT_ID) std::printf(", from git %s", GRINBOX_GIT_ID);
    if (*GRINBOX_GIT_DATE) std::printf(" of %s", GRINBOX_GIT_DATE);
    std::printf("\n");
}

int set_counts_tool(std::string_view pointer, std::string_view total, std::string_view tool,
                    const LaunchOptions& options) {
    std::string message;
    int code = set_counts(pointer, total, message, tool, options);
    std::fputs(message.c_str(), stderr);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // before anything else: a caller's Ctrl-C in the door's first moments ends the call as SIGTERM does
    platform_take_signals();
    std::vector<std::string> args(argv + 1, argv + argc);
    bool rot13 = false;
    LaunchOptions options;
    // Launch options come before the DOS-style switches and are not part of the command tail.
    size_t first = 0;
    for (; first < args.size() && args[first].rfind("--", 0) == 0; ++first) {
        const std::string& a = args[first];
        const size_t eq = a.find('=');
        const bool valued = eq != std::string::npos;
        const std::string name = a.substr(2, valued ? eq - 2 : std::string::npos);
        const std::string value = valued ? a.substr(eq + 1) : "";
        const ProgramOption* o = option_spelled(a.substr(0, eq));
        const OptionId id = o ? o->id : OptionId::sources;
        // a sysop's tool is no call: a Ctrl-C ends it, as it ends any command
        if (id == OptionId::check_jokes || id == OptionId::import_fortunes || id == OptionId::stats ||
            id == OptionId::set_counts || id == OptionId::reset_counts)
            platform_release_signals();
        switch (id) {
        case OptionId::help:
            if (valued) break;
            std::fputs(help_text().c_str(), stdout);
            return 0;
        case OptionId::version:
            if (valued) break;
            print_version();
            return 0;
        case OptionId::check_jokes: {  // a sysop's tool: no call, no line, no console
            std::string path = valued ? value : first + 1 < args.size() ? args[first + 1] : "";
            if (path.empty()) {
                std::fprintf(stderr, "grinbox: --check-jokes needs a file\n");
                return 2;
            }
            std::string report;
            int code = check_jokes(path, report);
            std::fputs(report.c_str(), stdout);
            return code;
        }
        case OptionId::rot13:
            if (valued) break;
            rot13 = true;
            continue;
        case OptionId::import_fortunes: {  // a sysop's tool too
            std::vector<std::string> rest(args.begin() + long(first) + 1, args.end());
            if (valued) rest.insert(rest.begin(), value);
            return import_arguments(rest, 0, rot13);
        }
        case OptionId::stats: {  // reads only: no call, no lock; the log the doors would write, as --log= before it
            std::string dir = valued ? value : first + 1 < args.size() ? args[first + 1] : ".";
            const std::string report =
                door_stats(dir, platform_log_setting(options), calendar_local_midnight(0), calendar_local_midnight(6));
            std::fputs(report.c_str(), stdout);
            return 0;
        }
        case OptionId::set_counts:
            if (valued || first + 3 != args.size()) {
                std::fprintf(stderr, "grinbox: --set-counts takes two numbers: POINTER TOTAL\n");
                return 2;
            }
            return set_counts_tool(args[first + 1], args[first + 2], "--set-counts", options);
        case OptionId::reset_counts:
            if (valued || first + 1 != args.size()) {
                std::fprintf(stderr, "grinbox: --reset-counts takes nothing more\n");
                return 2;
            }
            return set_counts_tool("0", "0", "--reset-counts", options);
        case OptionId::line:
        case OptionId::console:
        case OptionId::log:
            if (platform_set_option(options, name, value)) continue;
            break;
        case OptionId::topic:
        case OptionId::output: std::fprintf(stderr, "grinbox: %s goes with --import-fortunes\n", a.c_str()); return 2;
        default: break;
        }
        std::fprintf(stderr, "grinbox: unknown option %s (grinbox --help lists them)\n", a.c_str());
        return 2;
    }
    if (rot13) {
        std::fprintf(stderr, "grinbox: --rot13 goes with --import-fortunes\n");
        return 2;
    }
    const ProgramOption* short_option = first < args.size() ? option_spelled(args[first]) : nullptr;
    if (short_option && short_option->id == OptionId::help) {
        std::fputs(help_text().c_str(), stdout);
        return 0;
    }
    if (short_option && short_option->id == OptionId::version) {
        print_version();
        return 0;
    }
    // Every way a call ends comes here as a CallEnded. On the way out the
    // door's state goes first, then the session puts the line and the
    // console back.
    PlatformSession session(options);
    Door door(session.machine());
    try {
        door_main(door, std::vector<std::string>(args.begin() + long(first), args.end()));
    } catch (const CallEnded& ended) {
        log_call_record(door.io.machine, ended.code);
        return ended.code;
    }
}
