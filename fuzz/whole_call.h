// One whole call on the fake machine from one input, and the call's
// invariants checked on what came out. Shared by the call fuzz target and
// the unit test that replays its corpus.
//
// The input is blocks, each opened by a line "@@ TAG":
//   @@ opts      lines "key value": args (the command line's words), charset
//                (GRINBOX_CHARSET), term (utf8, cp437 or none: a terminal
//                that answers cursor questions as such a one would), interactive,
//                named, console (0 or 1), start (the BIOS tick at the start)
//   @@ file NAME the file NAME in the door's directory, as the block's bytes
//   @@ script    one event a line: WHEN WHAT, WHEN "w" (when the door next
//                waits: a person typing), "@N" (at tick N) or "+N" (N ticks
//                after the last timed event); WHAT "l BYTES" (the caller's,
//                with \r \n \e \t \xHH \\ escapes), "k BYTES" (the sysop's
//                keys), "x HH" (an extended key, its scan code in hex: F1 is
//                3b), "a HH" (Alt and the scan), "h" (hang-up), "t" (SIGTERM),
//                "s N" (the caller stops reading for N ticks)
// A block's body ends at the line end before the next "@@ ".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct CallVerdict {
    std::string broken;  // empty: every invariant held
    // a fault already known and being mended elsewhere, by what it is
    std::string known;
};

// Runs the call in a directory of its own under $TMPDIR (else /tmp), which it
// watches for writes beside the door's directory.
CallVerdict run_whole_call(const uint8_t* data, size_t size);
