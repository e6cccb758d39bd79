// grinbox --check-jokes FILE: the joke file read as the door reads it.
#pragma once
#include <string>
#include <string_view>

// Exit codes of the check.
constexpr int CHECK_JOKES_GOOD = 0;    // the file reads as intended
constexpr int CHECK_JOKES_FAULTS = 1;  // it reads, but not as its writer meant
constexpr int CHECK_JOKES_UNREADABLE = 2;

// Reads the file through the joke reader's own line reader and classifier,
// changes nothing, and puts the report for the sysop in report.
int check_jokes(std::string_view path, std::string& report);
