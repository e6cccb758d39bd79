/*
 * Gives the tests a door on a fake machine, runs calls on it, builds their input files and reads
 * back what a call left. The door sits in one static slot that a reset refills, so a reset has to
 * come before any call is run. Calls end by exception, and the runner turns that into an exit code
 * after logging the call's record.
 */
#include "tests/harness.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>

#include "io/door_exit.h"
#include "platform/call_end.h"
#include "platform/session.h"
#include "platform/sysop_log.h"
#include "startup/door_main.h"

// Made anew in the same place: a test that runs several calls keeps its
// reference, and each call has a fresh door.
static std::optional<Door> current_door;

Door& reset_door(int32_t start_tick) {
    current_door.reset();  // the last call's door lets go of the screen first
    fake::reset(start_tick);
    return current_door.emplace(fake::test_machine());
}

int run_call(Door& door, const std::function<void()>& f) {
    // Two levels are needed: what the inner handler throws reaches the outer catch, while a
    // handler beside it on the same try would miss it.
    try {
        try {
            f();
        } catch (const CallEnding&) {
            // a step of the kit's, run on its own, ends as door_main ends it
            door_finish_call(door);
        }
    } catch (const CallEnded& e) {
        log_call_record(door.io.machine, e.code);
        return e.code;
    }
    // No ending was thrown, so no record is logged either.
    return -1;
}

int run_door(const std::function<void()>& f) { return run_call(*current_door, f); }

int visit(Door& door, const std::vector<std::string>& args) {
    return run_call(door, [&] { door_main(door, args); });
}

std::string numbered_jokes(int first, int last, int lines) {
    std::string s;
    for (int j = first; j <= last; ++j) {
        s += "=Joke " + std::to_string(j) + "\r\n";
        for (int i = 2; i <= lines; ++i) s += "line " + std::to_string(i) + " of joke " + std::to_string(j) + "\r\n";
    }
    return s;
}

std::string joke(const std::string& name, int n) {
    std::string s = "=" + name + " 1\r\n";
    for (int i = 2; i <= n; ++i) s += name + " " + std::to_string(i) + "\r\n";
    return s;
}

std::string as_unprivileged(const std::function<std::string()>& f) {
    int fds[2];
    if (pipe(fds) != 0) return "(child failed)";
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (geteuid() == 0) {
            const passwd* nobody = getpwnam("nobody");
            const uid_t uid = nobody ? nobody->pw_uid : 65534;
            const gid_t gid = nobody ? nobody->pw_gid : 65534;
            // Groups go first and the user last: once the uid is given up, the process may no
            // longer change its groups.
            if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(1);
        }
        std::string result = f();
        ssize_t ignored = write(fds[1], result.data(), result.size());
        (void)ignored;
        // Skips the exit handlers and stdio buffers copied from the parent, which would otherwise
        // run or flush twice.
        _exit(0);
    }
    // While the parent held this end open, the read loop below would never see end of file.
    close(fds[1]);
    std::string result;
    char buf[512];
    // Drained before waitpid: a child with more to write than the pipe holds would block, and
    // neither side would finish.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) result.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "(child failed)";
    return result;
}

std::string record_values(const std::string& record, const std::string& names) {
    std::vector<RecordField> fields;
    if (!read_call_record(record, fields)) return "(no record)";
    std::string values;
    std::istringstream wanted(names);
    for (std::string name; wanted >> name; values += ' ') {
        const auto f = std::find_if(fields.begin(), fields.end(), [&](const RecordField& g) { return g.name == name; });
        values += f == fields.end() ? "?" : f->value;
    }
    // Drops the space added after the last value; with no names there is none to drop.
    if (!values.empty()) values.pop_back();
    return values;
}

std::string door_sys(const std::string& minutes, const std::string& graphics) {
    std::string s = "COM1:\r\n2400\r\n";
    for (int i = 3; i <= 9; ++i) s += "x\r\n";
    s += "JANE DOE\r\n";
    for (int i = 11; i <= 18; ++i) s += "x\r\n";
    return s + minutes + "\r\n" + graphics + "\r\n";
}

std::vector<std::string> directory_entries() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
    // Directory iteration has no set order, so tests can compare whole lists only once sorted.
    std::sort(names.begin(), names.end());
    return names;
}
