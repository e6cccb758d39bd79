// Files as DOS names them, on a case-sensitive file system: look-ups,
// reading, and the counter file's lock and atomic replace.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// File look-ups are case-insensitive per path component and take '\' as a
// separator as well as '/', so C:\NODE1\DOOR.SYS finds node1/door.sys.
// A leading drive letter ("C:") is dropped. Empty when nothing matches.
std::string resolve_path(std::string_view dos_path);
// From the root (C:\ or /), not from the current directory.
bool path_is_absolute(std::string_view dos_path);
bool file_exists(std::string_view dos_path);

// Sequential reading in large blocks. A ReadFile closes itself.
struct ReadFile {
    int fd = -1;
    std::string error;  // why the open or a read failed, for the sysop
    ReadFile() = default;
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;
    ~ReadFile();
};
bool file_open_read(ReadFile& file, std::string_view dos_path);
// Reads up to size bytes into buffer; returns the count, 0 at the end of the
// file or on a read error (error then says why).
size_t file_read(ReadFile& file, char* buffer, size_t size);
void file_close(ReadFile& file);
// What reading a whole small file found.
enum class FileRead {
    READ,        // the content is the file's (its first max_bytes)
    MISSING,     // nothing by that name
    UNREADABLE,  // a file that cannot be read: no permission, an I/O error
    NOT_A_FILE,  // a directory, a FIFO or a device in its place
};
// why: the reason when it is UNREADABLE.
FileRead file_read_whole(std::string_view dos_path, std::string& content, size_t max_bytes, std::string& why);
// False when a link on the way to the file is one the door does not follow
// (see below); why says which.
bool file_links_trusted(std::string_view dos_path, std::string& why);
// The same, true only when the file was read.
bool file_read_all(std::string_view dos_path, std::string& content, size_t max_bytes, std::string& why);

// The files below are written where a write to the name lands: through a
// symlink, beside its target, so that the rename stays atomic. A symlink is
// followed only when the door's user, root or the owner of the directory
// holding it made it: in a directory a group shares, a link another member
// planted is refused (false, and the reason given says which link).

// An exclusive lock for replacing a file: a POSIX record lock on a lock file
// beside it (its name + ".lock"), so that taking it needs no write access to
// the file itself. Waits up to wait_ms for another holder, blocked in the
// kernel's queue for the lock (it is handed over the moment it is free; an
// alarm ends the wait); false when the lock was not taken.
// A FileLock lets go of the lock when it goes.
struct FileLock {
    int fd = -1;
    std::string error;       // why it was not taken, for the sysop
    bool timed_out = false;  // another holder kept it past the wait
    FileLock() = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();
};
bool file_lock_exclusive(std::string_view dos_path, FileLock& lock, int wait_ms);
void file_unlock(FileLock& lock);
// Writes content to a temporary file in the same directory (its name + ".tmp-"
// + the writer's pid + a unique tail), flushes it to
// the disk and renames it over the file: the file is always the old one or
// the new one. The new file keeps the old one's mode, and its owner where
// that is allowed. False when any step failed (the old file is then
// untouched, and no temporary file is left); a name that is not a file
// (a directory, a FIFO) is never replaced. With no old file, a new one takes
// the mode and owner of the file mode_of names, when given (the bad file
// just kept aside). why: the reason for the sysop when it failed.
bool file_replace_atomic(std::string_view dos_path, std::string_view content, std::string& why,
                         std::string_view mode_of = {});
// The same a block at a time, for a file too large to hold: begin makes the
// temporary file, commit flushes it and renames it over the file. A
// ReplaceFile not committed takes its temporary file with it.
struct ReplaceFile {
    int fd = -1;
    std::string temporary, target;
    ReplaceFile() = default;
    ReplaceFile(const ReplaceFile&) = delete;
    ReplaceFile& operator=(const ReplaceFile&) = delete;
    ~ReplaceFile();
};
bool file_replace_begin(std::string_view dos_path, ReplaceFile& file, std::string& why, std::string_view mode_of = {});
bool file_replace_write(ReplaceFile& file, std::string_view content, std::string& why);
bool file_replace_commit(ReplaceFile& file, std::string& why);
void file_replace_abandon(ReplaceFile& file);
// Under the file's lock: the temporaries beside it whose writers are gone (a
// door killed during a save), removed. How many.
int file_remove_orphan_temporaries(std::string_view dos_path);
// A file's side files lie beside where a write to it lands, named its name
// and a tag: the paths of those whose names begin so, in no order.
bool file_side_files(std::string_view dos_path, std::string_view tag, std::vector<std::string>& paths,
                     std::string& why);
// A new side file, never over another: written and flushed under the file's
// temporary name, as above, then named its name + tag + the writer's pid, or
// that + ".1", ".2" ... where it is taken. The path it took; empty, with why, when it
// failed.
std::string file_write_side_file(std::string_view dos_path, std::string_view tag, std::string_view content,
                                 std::string& why);
// False, with why, when the file is still there.
bool file_remove(const std::string& path, std::string& why);
// Moves a file out of the way: renamed to its name + suffix, or + suffix +
// ".1" and so on while such a file exists. The new name, or empty when it
// could not be moved (it is never moved over another file), with why.
std::string file_keep_aside(std::string_view dos_path, std::string_view suffix, std::string& why);
// The names in a directory (dot files included, "." and ".." not), in no
// order; false when the path is not a directory that can be read.
bool file_list_directory(std::string_view dos_path, std::vector<std::string>& names, std::string& why);
bool file_is_directory(std::string_view dos_path);
// Both names are one file (links followed).
bool file_same(std::string_view a, std::string_view b);
// The name as the sysop should read it in a message: resolved, and from the
// root (a missing last part kept as written).
std::string file_full_path(std::string_view dos_path);
