// DOS services: files, the command interpreter, the sysop's console messages
// and the end of the program.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// File look-ups are case-insensitive per path component and take '\' as a
// separator as well as '/', so C:\NODE1\DOOR.SYS finds node1/door.sys.
// A leading drive letter ("C:") is dropped. Empty when nothing matches.
std::string resolve_path(std::string_view dos_path);
bool file_exists(std::string_view dos_path);

// Sequential reading in large blocks.
struct ReadFile {
    int fd = -1;
};
bool file_open_read(ReadFile& file, std::string_view dos_path);
// Reads up to size bytes into buffer; returns the count, 0 at the end of the
// file or on a read error.
size_t file_read(ReadFile& file, char* buffer, size_t size);
void file_close(ReadFile& file);
// Whole small file, at most max_bytes of it; false when it cannot be read.
bool file_read_all(std::string_view dos_path, std::string& content, size_t max_bytes);

// An exclusive lock on a file that is replaced by renames: held on the file's
// current inode, so every holder sees the content the previous holder left.
struct FileLock {
    int fd = -1;
};
bool file_lock_exclusive(std::string_view dos_path, FileLock& lock);
void file_unlock(FileLock& lock);
// Writes content to a temporary file in the same directory, flushes it to
// the disk and renames it over the file: the file is always the old one or
// the new one. False when any step failed (the old file is then untouched).
bool file_replace_atomic(std::string_view dos_path, std::string_view content);

// The sysop's command interpreter, on the console; returns when it ends.
// Does nothing when there is no console.
void run_shell();
// Is there a console the sysop can see?
bool console_present();

// "type FILE": the file copied to the sysop's console (the cells shown, at
// their hardware cursor), or the interpreter's message when it is missing.
void show_help_file(std::string_view dos_path);

// A message for the sysop before the door's own screen exists (the drop-file
// error): on the console after clearing it and an empty line; headless, where
// it cannot reach the caller.
void sysop_error_message(std::string_view text);

// Ends the program: the line and the console are put back, then exit.
[[noreturn]] void end_program(int code);

// Launch options given before the DOS-style switches (--line=, --console=);
// false for one the platform does not know.
bool platform_set_option(std::string_view name, std::string_view value);
// Once, before the door starts: signals, the console, what the line will be.
void platform_start();

// True once the system asked the door to end (SIGTERM): the call ends at the
// next check point as when the sysop presses Alt-X.
bool end_requested();
