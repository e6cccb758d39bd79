// The caller facts from the BBS's drop file, and the reader that fills them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct Machine;

struct CallerRecord {
    std::string drop_file_path;
    int16_t drop_file_kind = 0;  // -1 missing or unknown, 0 none named, else a DropFileKind
    std::string caller_name;
    std::string caller_location;
    std::string connect_speed;
    std::string comm_port;  // "0": a local run
    std::string graphics;   // "0" or empty plain text, "1" ANSI, "2" AVATAR
    std::string minutes_left;
    std::string node;  // the BBS's node number where the kind has one (DOOR.SYS, DOOR32.SYS, DORINFOn.DEF)
    // DOOR32.SYS only: the comm type and handle of lines 1 and 2, the BBS of line 4
    std::string door32_comm_type, door32_handle, door32_bbs;
    // for the sysop's log: fields the door relies on that it could not take as
    // they stand (which file, line and value, and what it took)
    std::vector<std::string> drop_file_notes;
};

enum DropFileKind : int16_t {
    DROP_NONE = 0,
    DROP_DORINFO = 1,
    DROP_DOOR_SYS,
    DROP_INFO_BBS,
    DROP_CALLINFO,
    DROP_SF_DAT,
    DROP_CHAIN_TXT,
    DROP_PCBOARD,
    DROP_DOBBS_BAT,
    DROP_GTUSER_BBS,
    DROP_DOOR32_SYS,
};

// How a kind's path is known: the upper-cased path, directories included,
// contains part (and also, when given), or with at_end ends with part.
struct DropPathMatch {
    std::string_view part, also = {};
    bool at_end = false;
};

struct DropLines;  // a file's lines, as a kind's reader takes them

// A kind of drop file: one row, which the path's match, the reading, the
// sysop's help and the fuzz target all take from drop_file_kinds().
struct DropFileKindRow {
    DropFileKind kind;
    std::string_view name;  // as the sysop's help and the manual page name it
    DropPathMatch path;
    size_t lines_needed;  // up to the last line whose value it takes
    size_t bytes_needed;  // a fixed record's, up to its last position read
    void (*read)(const DropLines& line, CallerRecord& c);
};

// The kinds in the order their paths are tested; the last one that matches decides.
std::span<const DropFileKindRow> drop_file_kinds();
// Their names, "DORINFO*.DEF, DOOR.SYS, ... and DOOR32.SYS".
std::string drop_file_kind_names();

// Fills the record (whose comm_port holds the /com: value on entry) and the
// machine's call record's node, and tells the sysop the file's notes. On a missing or
// unusable file it tells the sysop and ends the call (CallEnded), named so in
// the call's record.
void read_drop_file(CallerRecord& caller, std::string_view path, Machine& machine);
// The same without ending the call: false when the file is not usable.
bool parse_drop_file(std::string_view path, CallerRecord& caller);

// Splits text at each separator into at most count words; count becomes the number stored.
void split_words(std::string_view text, std::vector<std::string>& words, int& count, char separator);
