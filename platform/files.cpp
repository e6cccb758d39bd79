// Files on a case-sensitive file system, looked up the way DOS names them.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/write_all.h"
#include "platform/trusted_links.h"

// "C:\BBS\DOOR.SYS" -> components, with '\' and '/' both separators.
static std::string to_unix(std::string_view dos_path, bool& absolute) {
    std::string p(dos_path);
    for (char& c : p)
        if (c == '\\') c = '/';
    if (p.size() >= 2 && p[1] == ':' && ((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z')) p.erase(0, 2);
    absolute = !p.empty() && p[0] == '/';
    return p;
}

static std::vector<std::string> components(const std::string& p) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        if (j > i) parts.push_back(p.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

static std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// The entry of dir ("" the current directory) named name, exactly or else
// ignoring case; empty if none.
static std::string match_entry(const std::string& dir, const std::string& name) {
    std::string exact = join(dir, name);
    struct stat st;
    if (lstat(exact.c_str(), &st) == 0) return exact;
    if (name == "." || name == "..") return "";
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return "";
    std::string found;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = join(dir, e->d_name);
            break;
        }
    }
    closedir(d);
    return found;
}

// Resolves every component; with for_write the last one may be missing and
// is then kept as written.
static std::string resolve(std::string_view dos_path, bool for_write) {
    bool absolute = false;
    std::vector<std::string> parts = components(to_unix(dos_path, absolute));
    if (parts.empty()) return "";
    std::string path = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string next = match_entry(path, parts[i]);
        if (next.empty()) return for_write && i + 1 == parts.size() ? join(path, parts[i]) : "";
        path = next;
    }
    return path;
}

std::string resolve_path(std::string_view dos_path) { return resolve(dos_path, false); }

bool path_is_absolute(std::string_view dos_path) {
    bool absolute = false;
    to_unix(dos_path, absolute);
    return absolute;
}

bool file_exists(std::string_view dos_path) {
    std::string p = resolve_path(dos_path);
    struct stat st;
    return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

constexpr std::string_view TEMPORARY_TAG = ".tmp-";

namespace {

// Records why a file call failed (with errno's text) and gives false.
bool failed(std::string& why, const std::string& what) {
    why = what + ": " + std::strerror(errno);
    return false;
}

}  // namespace

bool file_open_read(ReadFile& file, std::string_view dos_path) {
    file_close(file);
    std::string p = resolve_path(dos_path);
    if (p.empty()) {
        errno = ENOENT;
        return failed(file.error, std::string(dos_path));
    }
    // O_NONBLOCK so a FIFO or a device in the file's place cannot hang the open
    file.fd = open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.fd < 0) return failed(file.error, p);
    struct stat st;
    if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        file_close(file);
        file.error = p + " is not a file";
        return false;
    }
    fcntl(file.fd, F_SETFL, fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    return true;
}

size_t file_read(ReadFile& file, char* buffer, size_t size) {
    if (file.fd < 0) return 0;
    for (;;) {
        ssize_t n = read(file.fd, buffer, size);
        if (n >= 0) return size_t(n);
        if (errno != EINTR) {
            failed(file.error, "cannot read");
            return 0;
        }
    }
}

void file_close(ReadFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
}

ReadFile::~ReadFile() { file_close(*this); }

bool link_maker_trusted(const struct stat& link, const std::string& dir) {
    struct stat holder;
    return link.st_uid == geteuid() || link.st_uid == 0 ||
           (stat(dir.c_str(), &holder) == 0 && link.st_uid == holder.st_uid);
}

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

// Where a file call on path lands, every symlink on the way followed only
// when it can be trusted: made by the door's user, by root or by the owner
// of the directory that holds it. In a directory shared by a group, anyone
// of the group could otherwise point the door's files at another member's.
// The path made absolute and free of links (a last component that does not
// exist yet is kept as it is); empty, with the reason, for a link not
// trusted or a loop of links.
std::string follow_trusted_links(const std::string& path, std::string& why) {
    std::vector<std::string> done;  // the resolved components from the root
    std::vector<std::string> todo;  // what is left, last component first
    auto push_front = [&todo](const std::string& p) {
        std::vector<std::string> parts = components(p);
        todo.insert(todo.end(), parts.rbegin(), parts.rend());
    };
    push_front(path);
    if (path.empty() || path[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) {
            failed(why, "cannot find the current directory for " + path);
            return "";
        }
        push_front(cwd);
    }
    auto joined = [&done] {
        std::string p;
        for (const std::string& part : done) p += "/" + part;
        return p.empty() ? std::string("/") : p;
    };
    int links = 0;
    while (!todo.empty()) {
        const std::string part = todo.back();
        todo.pop_back();
        if (part == ".") continue;
        if (part == "..") {
            if (!done.empty()) done.pop_back();
            continue;
        }
        const std::string dir = joined();
        const std::string here = join(dir, part);
        struct stat st;
        if (lstat(here.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            done.push_back(part);
            continue;
        }
        if (!link_maker_trusted(st, dir)) {
            errno = EPERM;
            why = here + " is a link that user " + std::to_string(st.st_uid) +
                  " made, who is not this door's user, root or the owner of " + dir + ": it is not followed";
            return "";
        }
        char buf[4096];
        ssize_t n = readlink(here.c_str(), buf, sizeof buf);
        if (n <= 0 || size_t(n) == sizeof buf || ++links > 40) {
            errno = n <= 0 ? errno : ELOOP;
            failed(why, "cannot follow the link " + here);
            return "";
        }
        const std::string target(buf, size_t(n));
        if (target[0] == '/') done.clear();
        push_front(target);
    }
    return joined();
}

// The name as written to: resolved (case-insensitively) and through the
// links that can be trusted.
std::string target_for_write(std::string_view dos_path, std::string& why) {
    std::string p = resolve(dos_path, true);
    if (p.empty()) {
        errno = ENOENT;
        failed(why, std::string(dos_path));
        return "";
    }
    return follow_trusted_links(p, why);
}

// Opens the lock file, creating it writable by whoever may write its
// directory (they could replace the counter file anyway), so that nodes
// running as different users of one group share it.
int open_lock_file(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        struct stat dir;
        mode_t mask = umask(0);
        umask(mask);
        if (stat(directory_of(path).c_str(), &dir) == 0) fchmod(fd, (0666 & ~mask) | (dir.st_mode & 0022));
        return fd;
    }
    if (errno != EEXIST) return -1;
    // the name was resolved through the links that can be trusted: one put
    // there since is not followed
    return open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
}

int64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void on_lock_alarm(int) {}  // only to end the lock's wait: the fcntl gives EINTR

timeval as_timeval(int64_t ms) { return timeval{time_t(ms / 1000), suseconds_t(ms % 1000 * 1000)}; }

// In the kernel's queue for the lock, so that it is handed over the moment
// its holder lets go; an alarm ends the wait at the deadline, and again every
// few milliseconds after it, should one fall just before the wait began.
// 0 when locked, else the errno (EINTR: the deadline came first).
int wait_for_lock(int fd, struct flock& fl, int64_t deadline) {
    struct sigaction quiet {
    }, old{};
    quiet.sa_handler = on_lock_alarm;
    sigemptyset(&quiet.sa_mask);  // no SA_RESTART: the wait must end
    sigaction(SIGALRM, &quiet, &old);
    int error = 0;
    for (;;) {
        const int64_t left = deadline - now_ms();
        if (left <= 0) {
            error = EINTR;
            break;
        }
        itimerval alarm = {as_timeval(10), as_timeval(left)};
        setitimer(ITIMER_REAL, &alarm, nullptr);
        if (fcntl(fd, F_OFD_SETLKW, &fl) == 0) break;
        // another signal (a SIGTERM, whose flag the call's next check point
        // reads) waits on until the deadline
        if (errno != EINTR) {
            error = errno;
            break;
        }
    }
    // a single thread: an alarm due now is taken when this call returns,
    // while the quiet handler is still in place
    itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &old, nullptr);
    return error;
}

}  // namespace

FileRead file_read_whole(std::string_view dos_path, std::string& content, size_t max_bytes, std::string& why) {
    content.clear();
    std::string p = resolve_path(dos_path);
    if (p.empty()) return FileRead::MISSING;
    // O_NONBLOCK so a FIFO or a device in the file's place cannot hang the open
    int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return FileRead::MISSING;  // a symlink to nothing yet
        failed(why, "cannot open " + p);
        return FileRead::UNREADABLE;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return FileRead::NOT_A_FILE;
    }
    char buf[4096];
    while (content.size() < max_bytes) {
        ssize_t n = read(fd, buf, std::min(sizeof buf, max_bytes - content.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed(why, "cannot read " + p);
            close(fd);
            content.clear();
            return FileRead::UNREADABLE;
        }
        if (n == 0) break;
        content.append(buf, size_t(n));
    }
    close(fd);
    return FileRead::READ;
}

bool file_links_trusted(std::string_view dos_path, std::string& why) {
    return !target_for_write(dos_path, why).empty();
}

bool file_read_all(std::string_view dos_path, std::string& content, size_t max_bytes, std::string& why) {
    return file_read_whole(dos_path, content, max_bytes, why) == FileRead::READ;
}

bool file_lock_exclusive(std::string_view dos_path, FileLock& lock, int wait_ms) {
    file_unlock(lock);
    lock.timed_out = false;
    std::string target = target_for_write(dos_path, lock.error);
    if (target.empty()) return false;
    const std::string path = follow_trusted_links(target + ".lock", lock.error);
    if (path.empty()) return false;
    const int64_t deadline = now_ms() + wait_ms;
    for (;;) {
        int fd = open_lock_file(path);
        if (fd < 0) return failed(lock.error, "cannot open the lock file " + path);
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        // an open file description's lock: not dropped when another
        // descriptor of the file closes. Tried first without a wait, which
        // costs no alarm.
        int error = fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
        if (error == EAGAIN || error == EACCES || error == EINTR) error = wait_for_lock(fd, fl, deadline);
        if (error == EINTR) {
            close(fd);
            lock.timed_out = true;
            lock.error = path + " stayed locked by another node for " +
                         (wait_ms < 1000 ? std::to_string(wait_ms) + " ms" : std::to_string(wait_ms / 1000) + " s");
            return false;
        }
        if (error != 0) {
            errno = error;
            failed(lock.error, "cannot lock " + path);
            close(fd);
            return false;
        }
        // a lock file removed meanwhile would let another node lock a new one
        struct stat held, current;
        if (fstat(fd, &held) == 0 && stat(path.c_str(), &current) == 0 && held.st_ino == current.st_ino &&
            held.st_dev == current.st_dev) {
            lock.fd = fd;
            return true;
        }
        close(fd);
        if (now_ms() > deadline) {
            errno = ESTALE;
            return failed(lock.error, "cannot lock " + path);
        }
    }
}

void file_unlock(FileLock& lock) {
    if (lock.fd >= 0) close(lock.fd);  // closing releases the record lock
    lock.fd = -1;
}

FileLock::~FileLock() { file_unlock(*this); }

namespace {

mode_t new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

void sync_directory(const std::string& path) {
    int dfd = open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
}

// Renames from to to unless to exists (false, errno EEXIST).
bool rename_new(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // a file system without it: a link cannot replace either
    if (link(from.c_str(), to.c_str()) != 0) return false;
    unlink(from.c_str());
    return true;
}

// A temporary beside path, named for its owner (path.tmp-PID-XXXXXX) so that
// one a killed door left can be told from one being written: open in file,
// in mode, owned as owner is where that is given and allowed.
bool open_temporary(const std::string& path, mode_t mode, const struct stat* owner, ReplaceFile& file,
                    std::string& why) {
    std::string tmpl = path + std::string(TEMPORARY_TAG) + std::to_string(getpid()) + "-XXXXXX";
    int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return failed(why, "cannot create a file in " + directory_of(path));
    file.fd = fd;
    file.temporary = tmpl;
    file.target = path;
    // the owner first, as a change of owner may clear mode bits; where it is
    // not allowed the group alone, else the file is the door's own
    if (owner && (owner->st_uid != geteuid() || owner->st_gid != getegid()) &&
        fchown(fd, owner->st_uid, owner->st_gid) != 0) {
        int ignored = fchown(fd, uid_t(-1), owner->st_gid);
        (void)ignored;
    }
    if (fchmod(fd, mode) == 0) return true;
    failed(why, "cannot write " + tmpl);
    file_replace_abandon(file);
    return false;
}

// Flushed to the disk and closed; false (the temporary gone) with why.
bool finish_temporary(ReplaceFile& file, std::string& why) {
    bool ok = file.fd >= 0 && fsync(file.fd) == 0;
    if (!ok) failed(why, "cannot write " + file.temporary);
    if (file.fd >= 0 && close(file.fd) != 0 && ok) ok = failed(why, "cannot write " + file.temporary);
    file.fd = -1;
    if (!ok) file_replace_abandon(file);
    return ok;
}

}  // namespace

bool file_replace_begin(std::string_view dos_path, ReplaceFile& file, std::string& why, std::string_view mode_of) {
    file_replace_abandon(file);
    std::string p = target_for_write(dos_path, why);
    if (p.empty()) return false;
    struct stat old;
    // the name was resolved through trusted links: a link there now is not the file
    bool had = lstat(p.c_str(), &old) == 0;
    bool like_kept = false;
    if (!had && !mode_of.empty())
        had = like_kept = lstat(std::string(mode_of).c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (had && !S_ISREG(old.st_mode)) {
        errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        return failed(why, p + " is not a file");
    }
    mode_t mode = had ? old.st_mode & 07777 : new_file_mode();
    // a file kept aside as unreadable must not hand its fault on
    if (like_kept) mode |= S_IRUSR | S_IWUSR;
    return open_temporary(p, mode, had ? &old : nullptr, file, why);
}

bool file_replace_write(ReplaceFile& file, std::string_view content, std::string& why) {
    if (file.fd >= 0 && write_all(file.fd, content)) return true;
    failed(why, "cannot write " + file.temporary);
    file_replace_abandon(file);
    return false;
}

bool file_replace_commit(ReplaceFile& file, std::string& why) {
    if (!finish_temporary(file, why)) return false;
    if (rename(file.temporary.c_str(), file.target.c_str()) != 0) {
        failed(why, "cannot rename " + file.temporary + " to " + file.target);
        file_replace_abandon(file);
        return false;
    }
    file.temporary.clear();
    sync_directory(file.target);
    return true;
}

void file_replace_abandon(ReplaceFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
    if (!file.temporary.empty()) unlink(file.temporary.c_str());
    file.temporary.clear();
}

ReplaceFile::~ReplaceFile() { file_replace_abandon(*this); }

bool file_replace_atomic(std::string_view dos_path, std::string_view content, std::string& why,
                         std::string_view mode_of) {
    ReplaceFile file;
    return file_replace_begin(dos_path, file, why, mode_of) && file_replace_write(file, content, why) &&
           file_replace_commit(file, why);
}

bool file_side_files(std::string_view dos_path, std::string_view tag, std::vector<std::string>& paths,
                     std::string& why) {
    paths.clear();
    const std::string p = target_for_write(dos_path, why);
    if (p.empty()) return false;
    const std::string dir = directory_of(p);
    const std::string prefix = p.substr(p.rfind('/') + 1) + std::string(tag);
    DIR* d = opendir(dir.c_str());
    if (!d) return failed(why, "cannot list " + dir);
    while (dirent* e = readdir(d))
        if (std::string_view(e->d_name).starts_with(prefix)) paths.push_back(join(dir, e->d_name));
    closedir(d);
    return true;
}

std::string file_write_side_file(std::string_view dos_path, std::string_view tag, std::string_view content,
                                 std::string& why) {
    const std::string p = target_for_write(dos_path, why);
    if (p.empty()) return "";
    const std::string path = p + std::string(tag) + std::to_string(getpid());
    ReplaceFile file;
    if (!open_temporary(p, new_file_mode(), nullptr, file, why) || !file_replace_write(file, content, why) ||
        !finish_temporary(file, why))
        return "";
    for (int n = 0; n < 1000; ++n) {
        const std::string to = n == 0 ? path : path + "." + std::to_string(n);
        if (rename_new(file.temporary, to)) {
            file.temporary.clear();
            sync_directory(to);
            return to;
        }
        if (errno != EEXIST) {
            failed(why, "cannot rename " + file.temporary + " to " + to);
            return "";
        }
    }
    failed(why, "cannot name a new file " + path);
    return "";
}

bool file_remove(const std::string& path, std::string& why) {
    return unlink(path.c_str()) == 0 || errno == ENOENT || failed(why, "cannot remove " + path);
}

int file_remove_orphan_temporaries(std::string_view dos_path) {
    std::vector<std::string> paths;
    std::string why;
    if (!file_side_files(dos_path, TEMPORARY_TAG, paths, why)) return 0;
    int removed = 0;
    for (const std::string& path : paths) {
        const size_t at = path.rfind(TEMPORARY_TAG) + TEMPORARY_TAG.size();
        char* end = nullptr;
        const long pid = std::strtol(path.c_str() + at, &end, 10);
        if (end == path.c_str() + at || *end != '-' || pid <= 0) continue;
        // this process writes none while it holds the lock: one under its
        // pid is an earlier process's
        const bool gone = pid == long(getpid()) || (kill(pid_t(pid), 0) != 0 && errno == ESRCH);
        if (gone && unlink(path.c_str()) == 0) ++removed;
    }
    return removed;
}

std::string file_keep_aside(std::string_view dos_path, std::string_view suffix, std::string& why) {
    std::string p = target_for_write(dos_path, why);
    struct stat st;
    if (p.empty()) return "";
    if (lstat(p.c_str(), &st) != 0) {
        failed(why, p);
        return "";
    }
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        failed(why, p + " is not a file");
        return "";
    }
    for (int n = 0; n < 100; ++n) {
        std::string to = p + std::string(suffix) + (n > 0 ? "." + std::to_string(n) : "");
        if (rename_new(p, to)) return to;
        if (errno == EEXIST) continue;
        failed(why, "cannot rename " + p + " to " + to);
        return "";
    }
    errno = EEXIST;
    failed(why, "cannot keep " + p + " aside");
    return "";
}

bool file_list_directory(std::string_view dos_path, std::vector<std::string>& names, std::string& why) {
    names.clear();
    std::string p = resolve_path(dos_path);
    DIR* d = p.empty() ? nullptr : opendir(p.c_str());
    if (!d) {
        if (p.empty()) errno = ENOENT;
        return failed(why, "cannot list " + std::string(dos_path));
    }
    while (dirent* e = readdir(d)) {
        std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(d);
    return true;
}

bool file_is_directory(std::string_view dos_path) {
    std::string p = resolve_path(dos_path);
    struct stat st;
    return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool file_same(std::string_view a, std::string_view b) {
    std::string pa = resolve_path(a), pb = resolve_path(b);
    struct stat sa, sb;
    return !pa.empty() && !pb.empty() && stat(pa.c_str(), &sa) == 0 && stat(pb.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string file_full_path(std::string_view dos_path) {
    std::string p = resolve(dos_path, true);
    if (p.empty()) p = std::string(dos_path);
    if (!p.empty() && p[0] == '/') return p;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return p;
    std::string dir = cwd;
    while (p.rfind("./", 0) == 0) p.erase(0, 2);
    return p.empty() || p == "." ? dir : join(dir, p);
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(size_t(n));
    }
    return true;
}
