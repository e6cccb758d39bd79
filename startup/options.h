// The program's options: one list, which main reads the command line by and
// --help (its usage lines included) is made of, so neither can name an option
// the other lacks.
#pragma once
#include <span>
#include <string>
#include <string_view>

enum class OptionId {
    line,
    console,
    log,
    com,
    door,
    help_file,
    check_jokes,
    import_fortunes,
    rot13,
    topic,
    sources,  // the importer's files: a word of its usage line, no option
    output,
    stats,
    set_counts,
    reset_counts,
    version,
    help,
};

struct ProgramOption {
    OptionId id;
    std::string_view spellings;  // the words it is given as, a blank between them
    std::string_view label;      // its left column in --help; empty: not listed there
    int usage_line;              // which of the usage lines it is on
    std::string_view usage;      // its words there
    std::string_view help;       // what --help says of it
};

std::span<const ProgramOption> program_options();
// The option given as word ("--line", "-o", "/door:"), or null.
const ProgramOption* option_spelled(std::string_view word);
// grinbox --help: the usage lines and the options, then the settings.
std::string help_text();
