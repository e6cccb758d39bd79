// DOS services: files, the command interpreter, the sysop's console messages
// and the end of the program.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// File look-ups are case-insensitive per path component and take '\' as a
// separator as well as '/', so C:\NODE1\DOOR.SYS finds node1/door.sys.
// A leading drive letter ("C:") is dropped. Empty when nothing matches.
std::string resolve_path(std::string_view dos_path);
bool file_exists(std::string_view dos_path);

// Sequential reading in large blocks. A ReadFile closes itself.
struct ReadFile {
    int fd = -1;
    ReadFile() = default;
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;
    ~ReadFile();
};
bool file_open_read(ReadFile& file, std::string_view dos_path);
// Reads up to size bytes into buffer; returns the count, 0 at the end of the
// file or on a read error.
size_t file_read(ReadFile& file, char* buffer, size_t size);
void file_close(ReadFile& file);
// What reading a whole small file found.
enum class FileRead {
    READ,        // the content is the file's (its first max_bytes)
    MISSING,     // nothing by that name
    UNREADABLE,  // a file that cannot be read: no permission, an I/O error
    NOT_A_FILE,  // a directory, a FIFO or a device in its place
};
FileRead file_read_whole(std::string_view dos_path, std::string& content, size_t max_bytes);
// False when a link on the way to the file is one the door does not follow
// (see below); file_error_text says which.
bool file_links_trusted(std::string_view dos_path);
// The same, true only when the file was read.
bool file_read_all(std::string_view dos_path, std::string& content, size_t max_bytes);

// The files below are written where a write to the name lands: through a
// symlink, beside its target, so that the rename stays atomic. A symlink is
// followed only when the door's user, root or the owner of the directory
// holding it made it: in a directory a group shares, a link another member
// planted is refused (false, and file_error_text says which link).

// An exclusive lock for replacing a file: a POSIX record lock on a lock file
// beside it (its name + ".lock"), so that taking it needs no write access to
// the file itself. Waits up to wait_ms for another holder; false when the
// lock was not taken.
// A FileLock lets go of the lock when it goes.
struct FileLock {
    int fd = -1;
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();
};
bool file_lock_exclusive(std::string_view dos_path, FileLock& lock, int wait_ms);
void file_unlock(FileLock& lock);
// Writes content to a temporary file in the same directory, flushes it to
// the disk and renames it over the file: the file is always the old one or
// the new one. The new file keeps the old one's mode, and its owner where
// that is allowed. False when any step failed (the old file is then
// untouched, and no temporary file is left); a name that is not a file
// (a directory, a FIFO) is never replaced. With no old file, a new one takes
// the mode and owner of the file mode_of names, when given (the bad file
// just kept aside).
bool file_replace_atomic(std::string_view dos_path, std::string_view content, std::string_view mode_of = {});
// Moves a file out of the way: renamed to its name + suffix, or + suffix +
// ".1" and so on while such a file exists. The new name, or empty when it
// could not be moved (it is never moved over another file).
std::string file_keep_aside(std::string_view dos_path, std::string_view suffix);
// The names in a directory (dot files included, "." and ".." not), in no
// order; false when the path is not a directory that can be read.
bool file_list_directory(std::string_view dos_path, std::vector<std::string>& names);
bool file_is_directory(std::string_view dos_path);
// The name as the sysop should read it in a message: resolved, and from the
// root (a missing last part kept as written).
std::string file_full_path(std::string_view dos_path);
// Why the last failed file call above failed, for the sysop.
std::string file_error_text();

// The sysop's command interpreter, on the console; returns when it ends.
// Does nothing when there is no console.
void run_shell();

// "type FILE": the file copied to the sysop's console (the cells shown, at
// their hardware cursor), or the interpreter's message when it is missing.
void show_help_file(std::string_view dos_path);

// Every message for the sysop is also a line of the door's log (grinbox.log
// unless GRINBOX_LOG says otherwise) and goes to syslog.
// A message for the sysop before the door's own screen exists (the drop-file
// error): on the console after clearing it and an empty line; headless, where
// it cannot reach the caller. The reason, when given, follows the text in
// the log and on stderr, not on the console.
void sysop_error_message(std::string_view text, std::string_view reason = {});
// A notice for the sysop during the call (a save that failed): on the
// console without disturbing it; headless, where it cannot reach the caller.
void sysop_notice(std::string_view text);
// The door's working directory, where its files are, for the sysop's messages.
std::string door_directory();
// For a save that failed: when the door's user cannot write its directory,
// whose it is and what to do (" (...)"); empty otherwise.
std::string save_refused_hint();

// The end of the call, however it comes: thrown where the call ends (the
// door's own door_exit, a drop file that cannot be read, a line the sysop
// named that cannot be had) and caught once, at the top of the program, where
// code becomes the exit code. What the call held is put back by destructors
// on the way: the line and the console by the PlatformSession, files by
// their own records.
struct CallEnded {
    int code = 0;
};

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

// True once the system asked the door to end (SIGTERM, or any signal that is
// not a fault of the door's own, SIGHUP aside): the call ends at the next
// check point as when the sysop presses Alt-X.
bool end_requested();
// The signal that asked the call to end (SIGTERM, SIGQUIT, SIGRTMIN+3 ...),
// 0 when none did.
int end_request_signal();

// Taken as the program's very first step: a caller's Ctrl-C or Ctrl-\ on a
// BBS's still-cooked pty, or any other signal that ends a call, then ends it
// as SIGTERM does, from the start. The sysop's tools, which are not calls,
// give them back (a signal already come then acts as usual).
void platform_take_signals();
void platform_release_signals();
