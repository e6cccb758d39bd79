// Whole calls on the fake machine: the drop file, the joke file, the counter
// file, the options and a script of the caller's bytes and the sysop's keys
// with the gaps between them, from one input (its format in whole_call.h).
// Aborts when one of the call's invariants breaks. A break already known to
// be under repair elsewhere is told on stderr and passes, so that it does not
// hide the others; FUZZ_CALL_STRICT=1 makes it abort as well.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz/whole_call.h"
#include "platform/fake/fake.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) return -1;  // a call, not a file: keeps each run short
    const CallVerdict verdict = run_whole_call(data, size);
    if (verdict.broken.empty()) return 0;
    // what the caller was sent, to read the break by
    if (const char* dump = std::getenv("FUZZ_CALL_DUMP"))
        if (FILE* f = std::fopen(dump, "wb")) {
            std::fwrite(fake::state.line_out.data(), 1, fake::state.line_out.size(), f);
            std::fclose(f);
        }
    if (!verdict.known.empty()) {
        std::fprintf(stderr, "call: known fault (%s): %s\n", verdict.known.c_str(), verdict.broken.c_str());
        const char* strict = std::getenv("FUZZ_CALL_STRICT");
        if (!strict || *strict != '1') return 0;
    } else {
        std::fprintf(stderr, "call: ");
        std::fwrite(verdict.broken.data(), 1, verdict.broken.size(), stderr);
        std::fprintf(stderr, "\n");
    }
    abort();
}
