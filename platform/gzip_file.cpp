#include "platform/gzip_file.h"

#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/files.h"

GzipFile::~GzipFile() { gzip_close(*this); }

bool gzip_open_read(GzipFile& file, std::string_view dos_path) {
    gzip_close(file);
    ReadFile plain;
    if (!file_open_read(plain, dos_path)) {
        file.error = plain.error;
        return false;
    }
    gzFile gz = gzdopen(plain.fd, "rb");
    if (!gz) {
        file.error = "no memory to read " + std::string(dos_path);
        return false;
    }
    plain.fd = -1;          // zlib closes it
    gzbuffer(gz, 1 << 17);  // a plain log read through in large blocks, as file_read reads
    file.gz = gz;
    file.error.clear();
    return true;
}

long gzip_read(GzipFile& file, char* buffer, size_t size) {
    if (!file.gz) return 0;
    const int n = gzread(gzFile(file.gz), buffer, unsigned(size < INT_MAX ? size : INT_MAX));
    if (n > 0) return n;
    int code = Z_OK;
    const char* why = gzerror(gzFile(file.gz), &code);
    // zlib ends a compressed file cut short as it ends a whole one: only the code tells
    if (code == Z_OK) return 0;
    file.error = code == Z_ERRNO ? std::strerror(errno) : code == Z_BUF_ERROR ? "cut short" : why ? why : "damaged";
    return -1;
}

void gzip_close(GzipFile& file) {
    if (file.gz) gzclose(gzFile(file.gz));
    file.gz = nullptr;
}
