// The drop-file reader over any path and any content. Input: one length
// byte, that many path bytes, then the file's content. The content is
// written to a scratch directory under a name made of the path's bytes, so
// the reader finds it whenever the path is a plain file name.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/scratch.h"
#include "io/text.h"
#include "platform/files.h"
#include "startup/caller.h"

namespace {

// The last path component, as the file lies in the scratch directory.
std::string disk_name(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    std::string name(cut == std::string::npos ? path : path.substr(cut + 1));
    if (name.empty() || name == "." || name == "..") name = "_";
    return name;
}

void write_file(const std::string& name, const uint8_t* data, size_t size) {
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return;
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n <= 0) break;
        data += n;
        size -= size_t(n);
    }
    close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_scratch::make("drop");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t path_size = data[0];
    if (path_size > size - 1) path_size = size - 1;
    // a command line cannot carry a NUL byte
    std::string path(reinterpret_cast<const char*>(data + 1), path_size);
    for (char& ch : path)
        if (ch == '\0') ch = '_';
    const uint8_t* content = data + 1 + path_size;
    size_t content_size = size - 1 - path_size;

    fuzz_scratch::enter();
    std::string name = disk_name(path);
    write_file(name, content, content_size);

    CallerRecord c;
    c.comm_port = "3";
    bool usable = parse_drop_file(path, c);
    if (usable) {
        bool known = c.drop_file_kind == DROP_NONE;
        for (const DropFileKindRow& k : drop_file_kinds()) known = known || c.drop_file_kind == k.kind;
        if (!known) abort();
        // every field is a piece of the file or a short fixed text; a path
        // that leads out of the scratch directory may find a larger file
        bool ours = resolve_path(path) == name;
        size_t bound = (ours ? content_size : 64 * 1024) + 32;
        for (const std::string* f :
             {&c.caller_name, &c.caller_location, &c.connect_speed, &c.comm_port, &c.graphics, &c.minutes_left})
            if (f->size() > bound) abort();
        // the time the clock can hold, whatever the file says
        const int32_t minutes = text_to_long(c.minutes_left);
        if (minutes < 0 || minutes > 32767) abort();
    } else if (c.drop_file_kind != -1) {
        abort();
    }
    unlink(name.c_str());
    fuzz_scratch::leave();
    return 0;
}
