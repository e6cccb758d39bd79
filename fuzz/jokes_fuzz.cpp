// The joke file reader and the page builder over any file: the pages are
// gathered as the caller would page through the file once (the browsing
// loop's own steps, less the drawing and the keys), and every line
// the file puts on a page is shown, in file order, on some page of at most
// 20 lines. What the lines should be is worked out here from the raw bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "fuzz/scratch.h"
#include "jokes/counters.h"
#include "jokes/joke_file.h"
#include "jokes/pages.h"
#include "jokes/reader.h"

namespace {

[[noreturn]] void broken(const char* what, size_t index = 0) {
    std::fprintf(stderr, "jokes: %s (%zu)\n", what, index);
    abort();
}

std::string shown_part(const std::string& s) { return s.substr(0, 80); }

// The page lines of the file, independently of the reader: lines end at CR
// (with a LF after it) unless the CR follows a LF that ends no line, Ctrl-Z
// ends the file, blanks are trimmed, and
// reading drops everything before the first topic header or joke start.
// first_joke: the index of the first joke start (npos for none).
std::vector<std::string> expected_lines(const std::string& content, size_t& first_joke) {
    std::vector<std::string> raw;
    std::string line;
    bool open = false, stray_lf = false;
    for (size_t i = 0; i < content.size(); ++i) {
        char c = content[i];
        if (c == 26) break;
        if (c == '\r' && !stray_lf) {
            raw.push_back(line);
            line.clear();
            open = false;
            if (i + 1 < content.size() && content[i + 1] == '\n') ++i;
            continue;
        }
        stray_lf = c == '\n';  // a CR right after a LF of the line's own is part of the line too
        line += c;
        open = true;
    }
    if (open) raw.push_back(line);

    std::vector<std::string> out;
    bool seeking = true;
    first_joke = std::string::npos;
    for (const std::string& r : raw) {
        size_t a = r.find_first_not_of(' ');
        if (a == std::string::npos) continue;
        std::string t = r.substr(a, r.find_last_not_of(' ') - a + 1);
        if (t[0] == '%' || t == "=") continue;
        bool topic = t[0] == '-' && t.find("JOKES)") != std::string::npos;
        bool start = t[0] == '=';
        if (seeking && !topic && !start) continue;
        seeking = false;
        if (start && first_joke == std::string::npos) first_joke = out.size();
        if (topic)
            out.push_back(shown_part("TOPIC: " + t.substr(1)));
        else if (start)
            out.push_back(shown_part(t.substr(1)));
        else
            out.push_back(shown_part(t));
    }
    return out;
}

bool separator(const std::string& s) { return s == " "; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_scratch::make("jokes", "grinbox.dat");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_scratch::enter();
    int fd = open("grinbox.dat", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, data, size) != ssize_t(size)) abort();
    close(fd);
    static JokeReader r;  // its file keeps its block from input to input
    if (!joke_file_open(r.file, "grinbox.dat")) abort();

    r.counters = ReadCounters{};
    r.state = ReaderState{};
    reset_page_buffers(r);
    skip_to_saved_position(r);
    // what the browsing loop does after the skip and at each page, without the drawing and the keys
    settle_after_skip(r);
    std::vector<std::string> shown;
    for (size_t pages = 0;; ++pages) {
        if (pages > size + 2) broken("more pages than the file has bytes");
        const PageBuffer& page = r.pages[r.state.shown];
        if (page.count < 0 || page.count > PAGE_LINES + 1) broken("page buffer count out of range", size_t(page.count));
        for (int i = 0; i < page.count && i < PAGE_LINES; ++i)
            shown.push_back(shown_part(std::string(page.slots[size_t(i)].view())));
        const AfterPage next = page_drawn(r);
        if (next == AfterPage::FILE_DONE) break;
        if (next == AfterPage::READ_AHEAD) gather_page(r);
    }
    close_joke_file(r.file);

    // every expected line from the first joke on appears in order; a joke that broke off a page
    // read ahead is shown again whole on the next, so repeats are allowed
    size_t first_joke = 0;
    std::vector<std::string> expected =
        expected_lines(std::string(reinterpret_cast<const char*>(data), size), first_joke);
    std::set<std::string> known(expected.begin(), expected.end());
    // the skip to the first joke passes whole pages before the one that takes it
    size_t e = first_joke == std::string::npos ? expected.size() : first_joke;
    for (const std::string& s : shown) {
        if (!separator(s) && !known.count(s)) {
            std::fprintf(stderr, "shown [%s]\n", s.c_str());
            broken("a line shown that the file does not hold");
        }
        if (e < expected.size() && s == expected[e]) ++e;
    }
    while (e < expected.size() && separator(expected[e])) ++e;
    if (e != expected.size()) {
        for (const std::string& s : shown) std::fprintf(stderr, "shown [%s]\n", s.c_str());
        for (const std::string& s : expected) std::fprintf(stderr, "expected [%s]\n", s.c_str());
        broken("a line of the file was never shown", e);
    }
    fuzz_scratch::leave();
    return 0;
}
