// Writing a whole buffer to a descriptor, for both backends.
#pragma once
#include <string_view>

// All of data to fd, across short writes and EINTR; false on an error (or a
// write that takes nothing), the rest then unwritten.
bool write_all(int fd, std::string_view data);
