// Reading a file that may be gzip-compressed (a log logrotate compressed)
// or plain: the same bytes either way, read in blocks.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// A GzipFile closes itself.
struct GzipFile {
    void* gz = nullptr;  // zlib's gzFile
    std::string error;   // why the open or a read failed, for the sysop
    GzipFile() = default;
    GzipFile(const GzipFile&) = delete;
    GzipFile& operator=(const GzipFile&) = delete;
    ~GzipFile();
};
// Opens a regular file as file_open_read does (the same look-up); a file
// without gzip's header is read as it stands.
bool gzip_open_read(GzipFile& file, std::string_view dos_path);
// Up to size bytes into buffer: the count, 0 at the end; -1 when the
// compressed data is damaged or cut short, or the file cannot be read
// (error says which; the bytes before it were given).
long gzip_read(GzipFile& file, char* buffer, size_t size);
void gzip_close(GzipFile& file);
