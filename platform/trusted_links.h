// The one rule for following a symlink the door did not make itself.
#pragma once
#include <sys/stat.h>

#include <string>

// A link is followed only when the door's user, root or the owner of the
// directory that holds it made it: in a directory a group of node users
// shares, another member's link must not make this door read or write a
// file of that member's choosing.
bool link_maker_trusted(const struct stat& link, const std::string& dir);

// The directory that holds path ("." for a bare name).
std::string directory_of(const std::string& path);
