// Files on a case-sensitive file system, looked up the way DOS names them.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/video.h"

// "C:\BBS\DOOR.SYS" -> components, with '\' and '/' both separators.
static std::string to_unix(std::string_view dos_path, bool& absolute) {
    std::string p(dos_path);
    for (char& c : p)
        if (c == '\\') c = '/';
    // The drive letter is dropped before the test for a leading slash: "C:\BBS\DOOR.SYS" becomes
    // "/BBS/DOOR.SYS" and is absolute, while "C:DOOR.SYS" becomes "DOOR.SYS", relative to the
    // current directory.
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
        // Empty pieces are skipped, so leading, doubled and trailing slashes add nothing:
        // "/BBS//DOOR.SYS" gives "BBS" and "DOOR.SYS".
        if (j > i) parts.push_back(p.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

static std::string join(const std::string& dir, const std::string& name) {
    // An empty dir stands for the current directory; a slash put in front here would turn a
    // relative path into an absolute one.
    if (dir.empty()) return name;
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// The entry of dir ("" the current directory) named name, exactly or else
// ignoring case; empty if none.
static std::string match_entry(const std::string& dir, const std::string& name) {
    std::string exact = join(dir, name);
    struct stat st;
    // An exact match wins over one that differs in case. lstat does not follow links, so a symlink
    // counts as an entry even when its target is gone.
    if (lstat(exact.c_str(), &st) == 0) return exact;
    if (name == "." || name == "..") return "";
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return "";
    std::string found;
    while (dirent* e = readdir(d)) {
        // When several entries differ only in case, the first one readdir returns is taken.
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
        // A missing directory fails in both modes; only the last component may be new. With
        // for_write, "bbs\new.dat" where only "BBS" exists gives "BBS/new.dat".
        if (next.empty()) return for_write && i + 1 == parts.size() ? join(path, parts[i]) : "";
        path = next;
    }
    return path;
}

std::string resolve_path(std::string_view dos_path) { return resolve(dos_path, false); }

bool file_exists(std::string_view dos_path) {
    std::string p = resolve_path(dos_path);
    struct stat st;
    return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool file_open_read(ReadFile& file, std::string_view dos_path) {
    // Closing first lets a caller reuse a ReadFile without leaking its old descriptor.
    file_close(file);
    std::string p = resolve_path(dos_path);
    if (p.empty()) return false;
    // O_NONBLOCK so a FIFO or a device in the file's place cannot hang the open
    file.fd = open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.fd < 0) return false;
    struct stat st;
    // The check is made on the open descriptor, so it holds for the very file that will be read,
    // whatever happens to the name meanwhile.
    if (fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        file_close(file);
        return false;
    }
    fcntl(file.fd, F_SETFL, fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
    return true;
}

// Returns 0 both at the end of the file and on an error, so callers can simply loop until 0.
size_t file_read(ReadFile& file, char* buffer, size_t size) {
    if (file.fd < 0) return 0;
    for (;;) {
        ssize_t n = read(file.fd, buffer, size);
        if (n >= 0) return size_t(n);
        if (errno != EINTR) return 0;
    }
}

void file_close(ReadFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
}

bool file_read_all(std::string_view dos_path, std::string& content, size_t max_bytes) {
    content.clear();
    ReadFile f;
    if (!file_open_read(f, dos_path)) return false;
    char buf[4096];
    while (content.size() < max_bytes) {
        // The last read is cut to what the limit still allows: with max_bytes 5000, 4096 bytes are
        // asked for and then 904. A longer file is truncated and still returns true.
        size_t n = file_read(f, buf, std::min(sizeof buf, max_bytes - content.size()));
        if (n == 0) break;
        content.append(buf, n);
    }
    file_close(f);
    return true;
}

bool file_lock_exclusive(std::string_view dos_path, FileLock& lock) {
    file_unlock(lock);
    std::string p = resolve(dos_path, true);
    if (p.empty()) return false;
    // Each try opens the name afresh, because a lock on a file that has since been replaced
    // excludes nobody who opens the name now.
    for (int tries = 0; tries < 1000; ++tries) {
        int fd = open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return false;
        struct flock fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        int r;
        do r = fcntl(fd, F_OFD_SETLKW, &fl);  // not released when another descriptor of the file closes
        while (r != 0 && errno == EINTR);
        if (r != 0) {
            close(fd);
            return false;
        }
        // a holder before us may have renamed a new file over the name
        struct stat held, current;
        // Device and inode together identify a file; if they differ, the lock is on the old one
        // and is given up. file_replace_atomic causes just this, as its rename puts a new inode
        // under the name.
        if (fstat(fd, &held) == 0 && stat(p.c_str(), &current) == 0 && held.st_ino == current.st_ino &&
            held.st_dev == current.st_dev) {
            lock.fd = fd;
            return true;
        }
        close(fd);
    }
    return false;
}

void file_unlock(FileLock& lock) {
    if (lock.fd >= 0) close(lock.fd);  // closing releases the record lock
    lock.fd = -1;
}

static bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // write may take only part of the data, so the loop goes on with the rest.
        data.remove_prefix(size_t(n));
    }
    return true;
}

bool file_replace_atomic(std::string_view dos_path, std::string_view content) {
    std::string p = resolve(dos_path, true);
    if (p.empty()) return false;
    size_t slash = p.rfind('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
    // The temporary file sits beside the target, since rename cannot cross file systems.
    std::string tmpl = p + ".XXXXXX";
    int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return false;
    // umask can only be read by setting it, so it is put back at once. mkostemp creates the file
    // as 0600; fchmod then gives the usual mode, 0644 under a umask of 022.
    mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0 && write_all(fd, content) && fsync(fd) == 0;
    // close comes first in the expression so that it runs even after a failed write.
    ok = close(fd) == 0 && ok;
    // The data is synced before the rename, so the name leads to either the old content or the
    // complete new one.
    if (ok) ok = rename(tmpl.c_str(), p.c_str()) == 0;
    if (!ok) {
        unlink(tmpl.c_str());
        return false;
    }
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        // Syncing the directory makes the rename itself last through a crash; a failure here is
        // not reported, as the new content is already in place.
        fsync(dfd);
        close(dfd);
    }
    return true;
}

void show_help_file(std::string_view dos_path) {
    VideoCells* cells = video_shown_cells();
    HardwareCursor* cursor = video_shown_cursor();
    if (!cells || !cursor) return;
    ReadFile f;
    if (!file_open_read(f, dos_path)) {
        std::string name(dos_path);
        video_tty_write(*cells, *cursor, "File not found - " + name + "\r\n");
        return;
    }
    char buf[4096];
    while (size_t n = file_read(f, buf, sizeof buf)) video_tty_write(*cells, *cursor, std::string_view(buf, n));
    file_close(f);
}
