/*
 * Holds the table of the program's options and answers questions from it: main looks up each word
 * of the command line through option_spelled, and help_text builds the whole --help from the same
 * rows. The table's order matters, since both the words of a usage line and the list below it come
 * out in that order. Nothing here changes the table, so the pointers and the span handed out stay
 * good for the whole run.
 */
#include "startup/options.h"

#include "startup/caller.h"

namespace {

// clang-format off
const ProgramOption OPTIONS[] = {
    {OptionId::line, "--line", "--line=LINE", 0, "[--line=LINE]", "the caller's line, as GRINBOX_LINE"},
    {OptionId::console, "--console", "--console=CONSOLE", 0, "[--console=CONSOLE]",
     "the sysop's console, as GRINBOX_CONSOLE"},
    {OptionId::log, "--log", "--log=LOG", 0, "[--log=LOG]", "the sysop's log, as GRINBOX_LOG"},
    {OptionId::com, "/com:", "/com:N", 0, "[/com:N]", "the port, for a GTUSER.BBS drop file"},
    {OptionId::door, "/door:", "/door:DROPFILE", 0, "[/door:DROPFILE]",
     "the drop file the BBS wrote; give it last. Without it the door runs locally for the sysop. Understood:"},
    {OptionId::help_file, "/? /h", "/? or /h", 0, "[/? | /h]", "grinbox.hlp on the sysop's console"},
    {OptionId::check_jokes, "--check-jokes", "--check-jokes FILE", 1, "--check-jokes FILE",
     "reads FILE as the door reads its jokes and reports what callers would see; changes nothing"},
    {OptionId::import_fortunes, "--import-fortunes", "--import-fortunes FILE|DIR...", 2, "--import-fortunes",
     "fortune files as one joke file, a topic per file (a directory: the fortune files in it)"},
    {OptionId::rot13, "--rot13", "--rot13", 2, "[--rot13]", "with --import-fortunes: decodes rot13 files"},
    {OptionId::topic, "--topic", "--topic=NAME", 2, "[--topic=NAME]",
     "with --import-fortunes: the topic of the file or directory named next, in place of its name"},
    {OptionId::sources, "", "", 2, "FILE|DIR...", ""},
    {OptionId::output, "-o --output", "-o FILE, --output=FILE", 2, "[-o FILE]",
     "with --import-fortunes: the joke file to write, replaced only when the whole import worked "
     "(>FILE is not: the shell empties it first); without it, standard output"},
    {OptionId::stats, "--stats", "--stats [DIR]", 3, "--stats [DIR]",
     "what the counter file, the jokes and the log of the door directory DIR (without it, the working "
     "directory) hold; changes nothing"},
    {OptionId::set_counts, "--set-counts", "--set-counts POINTER TOTAL", 4, "--set-counts POINTER TOTAL",
     "replaces grinbox.ptr in the working directory with these counts, under the doors' lock: safe while "
     "nodes run"},
    {OptionId::reset_counts, "--reset-counts", "--reset-counts", 5, "--reset-counts",
     "the same as --set-counts 0 0: the reading starts over"},
    {OptionId::version, "-V --version", "-V, --version", 6, "--version", "the version and the build"},
    {OptionId::help, "-h --help", "-h, --help", 7, "--help", "this summary"},
};
// clang-format on

const char INTRO[] =
    "A joke reader door for BBSes. The BBS starts it in the door's directory, which\n"
    "holds grinbox.dat (the jokes), grinbox.hlp (this door's help for the sysop)\n"
    "and grinbox.ptr (the reading position and the total, kept by the door).\n";

// Goes into --help as it stands, not through wrapped, so its line breaks and columns are kept by
// hand.
const char SETTINGS[] =
    "Settings, in the door's environment:\n"
    "  GRINBOX_LINE         stdio, fd:N, tcp:HOST:PORT or a device (/dev/ttyS0);\n"
    "                       unset: the socket a DOOR32.SYS names, else stdio\n"
    "  GRINBOX_CONSOLE      tty, none or a terminal device for the sysop's mirror\n"
    "  GRINBOX_TELNET       on, off or auto: telnet on a socket line\n"
    "  GRINBOX_CHARSET      auto (asks the caller's terminal), cp437 or utf8\n"
    "  GRINBOX_LOG          a file for the sysop's messages and a line per call\n"
    "                       (grinbox.log), syslog, stderr or none\n"
    "\n"
    "A call always exits with 0. More in grinbox(1) and in the README under\n"
    "share/doc/grinbox, with a recipe for each BBS.\n";

constexpr size_t WIDTH = 79;
// The column, counted from 0, where the help texts start, which leaves 79 - 23 = 56 characters for
// them on each line.
constexpr size_t HELP_COLUMN = 23;

// words laid out in lines of at most WIDTH, the first after first, the rest after an indent of the same width
std::string wrapped(std::string_view first, std::string_view words) {
    const std::string indent(first.size(), ' ');
    std::string out(first);
    size_t line_length = first.size();
    // True while no word stands after first or the indent. Such a line gets no joining blank, as
    // first brings its own, and no break, so a word too long for any line runs over WIDTH and
    // leaves no blank line before it.
    bool line_empty = true;
    while (!words.empty()) {
        const size_t blank = words.find(' ');
        const std::string_view word = words.substr(0, blank);
        // The test for npos is needed: npos + 1 wraps round to 0, which would take the same last
        // word for ever.
        words = blank == std::string_view::npos ? std::string_view() : words.substr(blank + 1);
        // The 1 is the joining blank. At length 70 a word of 8 still fits (79), one of 9 makes 80
        // and goes to the next line.
        if (!line_empty && line_length + 1 + word.size() > WIDTH) {
            out += "\n" + indent;
            line_length = indent.size();
            line_empty = true;
        }
        if (!line_empty) {
            out += ' ';
            ++line_length;
        }
        out += word;
        line_length += word.size();
        line_empty = false;
    }
    return out + "\n";
}

}  // namespace

std::span<const ProgramOption> program_options() { return OPTIONS; }

// Compares whole spellings only, so the caller cuts off "=VALUE" first: "--log=x" as it stands
// finds nothing. The sources row has no spellings, so the inner loop never runs for it and it is
// never returned.
const ProgramOption* option_spelled(std::string_view word) {
    for (const ProgramOption& o : OPTIONS) {
        for (std::string_view rest = o.spellings; !rest.empty();) {
            const size_t blank = rest.find(' ');
            if (rest.substr(0, blank) == word) return &o;
            rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
        }
    }
    return nullptr;
}

std::string help_text() {
    std::string text;
    // Usage lines are numbered from 0 without a gap: the first number that no row has ends the
    // loop, and rows with higher numbers would be missing from the usage.
    for (int line = 0;; ++line) {
        std::string words;
        for (const ProgramOption& o : OPTIONS)
            if (o.usage_line == line) words += (words.empty() ? "" : " ") + std::string(o.usage);
        if (words.empty()) break;
        // Both beginnings are 15 characters long, so the commands line up under each other.
        text += wrapped(line == 0 ? "Usage: grinbox " : "       grinbox ", words);
    }
    text += "\n";
    text += INTRO;
    text += "\n";
    for (const ProgramOption& o : OPTIONS) {
        if (o.label.empty()) continue;
        std::string first = "  " + std::string(o.label);
        // A label sharing the line keeps at least two blanks before its help: with the indent it
        // may be 21 long, and from 22 on it gets a line to itself. "-o FILE, --output=FILE" makes
        // 24 and does.
        if (first.size() + 1 >= HELP_COLUMN) {
            text += first + "\n";
            first.clear();
        }
        // Pads a short label, or makes 23 blanks after a long one; wrapped indents the later lines
        // by the same width.
        first.resize(HELP_COLUMN, ' ');
        std::string help(o.help);
        if (o.id == OptionId::door) help += " " + drop_file_kind_names();  // from the reader's own table
        text += wrapped(first, help);
    }
    text += "\n";
    text += SETTINGS;
    return text;
}
