// grinbox --import-fortunes FILE...: fortune files (fortunes separated by
// lines of "%") made into a joke file, one topic per file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

constexpr int IMPORT_FORTUNES_GOOD = 0;
constexpr int IMPORT_FORTUNES_UNREADABLE = 2;
constexpr int IMPORT_FORTUNES_NOT_WRITTEN = 3;  // the sink refused a block (exits 2 too)

struct FortuneImport {
    std::string joke_file;  // code page 437, CR LF line ends: what is not written out yet
    long files = 0;
    long fortunes = 0;        // one joke each
    long empty_fortunes = 0;  // nothing but blanks: no joke to make of them
    long wrapped = 0;         // source lines longer than a page is wide
    long replaced = 0;        // characters with no glyph of their own in CP437
    long skipped = 0;         // NAME.dat and NAME.u8 beside NAME
    long own_skipped = 0;     // the joke file being written, and joke files the importer wrote
};

// One argument of the tool: a fortune file or a directory of them, and the
// topic the sysop named for it (empty: from each file's name).
struct FortuneSource {
    std::string path;
    std::string topic;
    FortuneSource(std::string p, std::string t = "") : path(std::move(p)), topic(std::move(t)) {}
};

// "riddles" -> "-(RIDDLES JOKES)": the topic header for a fortune file's name.
std::string fortune_topic_header(std::string_view file_name);
// --topic=NAME: "Chistes" -> "-(Chistes JOKES)", the name in CP437 as given.
std::string named_topic_header(std::string_view name);

// Adds one fortune file, its bytes as read, as a topic of its own under
// header (a topic header line, without its line end). The text
// is UTF-8 when every byte of it reads as UTF-8, else Latin-1; with rot13
// its letters are decoded first. It is taken block bytes at a time, as a
// file is read; the joke file is the same for any block.
void import_fortune_file(FortuneImport& import, std::string_view header, std::string_view text, bool rot13,
                         size_t block = SIZE_MAX);

// The one line for the sysop on stderr (and a second when the door could not
// count that many jokes).
std::string fortune_import_summary(const FortuneImport& import);

// Where the joke file goes as it is made, a block at a time: false when a
// block could not be written.
using JokeFileSink = std::function<bool(std::string_view block)>;

// The whole tool, in memory that stays the same whatever the files hold.
// Every file is read through once before anything is written, so a file
// that cannot be read gives IMPORT_FORTUNES_UNREADABLE, message says why
// and write is never called. Then each is read again and the joke file
// goes to write as it is made; its first line says that the importer made
// it. A directory stands for its fortune files in name order; NAME.dat and
// NAME.u8 beside NAME (in a directory or among the arguments) are skipped,
// and so are output (the file the joke file goes to, when it is one), its
// temporary files and every joke file the importer wrote.
int import_fortunes(const std::vector<FortuneSource>& sources, bool rot13, std::string_view output,
                    const JokeFileSink& write, std::string& message);
