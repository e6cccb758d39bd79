// The fortune importer over any bytes: whatever the file, the joke file it
// makes reads back, line for line, as it means: one topic header, then one
// joke start per fortune and only joke text after each, nothing wider than a
// page, no control byte but the CR LF line ends; and the same joke file
// whether the bytes come whole or in blocks, as a file is read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "jokes/joke_file.h"
#include "startup/import_fortunes.h"

namespace {

[[noreturn]] void broken(const char* what, size_t line) {
    std::fprintf(stderr, "import_fortunes: %s (output line %zu)\n", what, line);
    abort();
}

// Fortunes as strfile counts them: what lies between lines of "%", if anything.
long chunks(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::istringstream in{std::string(text)};
    long n = 0;
    bool any = false;
    for (std::string line; std::getline(in, line);) {
        const bool delimiter = line == "%" || line == "%\r";
        n += delimiter && any;
        any = !delimiter;
    }
    return n + any;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool rot13 = data[0] & 1;
    const size_t block = (data[0] >> 1) + 1;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    FortuneImport import;
    import_fortune_file(import, fortune_topic_header("fuzz"), text, rot13);
    const std::string& out = import.joke_file;
    FortuneImport blocks;
    import_fortune_file(blocks, fortune_topic_header("fuzz"), text, rot13, block);
    if (blocks.joke_file != out || blocks.fortunes != import.fortunes || blocks.replaced != import.replaced ||
        blocks.wrapped != import.wrapped || blocks.empty_fortunes != import.empty_fortunes)
        broken("fed in blocks, another joke file", 0);
    long starts = 0;
    size_t index = 0;
    for (size_t at = 0; at < out.size(); ++index) {
        size_t end = out.find("\r\n", at);
        if (end == std::string::npos) broken("a line without CR LF", index);
        std::string_view line(out.data() + at, end - at);
        at = end + 2;
        for (unsigned char c : line)
            if (c < 0x20 || c == 0x7F) broken("a control byte", index);
        JokeLine joke;
        make_joke_line(line, joke);
        std::string_view page_text;
        LineClass cls = classify_joke_line(joke, page_text);
        if (index == 0) {
            if (cls != LineClass::TOPIC_HEADER || line.size() > 74) broken("not the topic header", index);
            continue;
        }
        if (cls == LineClass::JOKE_START) {
            ++starts;
            if (line.size() > 81) broken("a joke start wider than a page", index);
        } else if (cls == LineClass::BODY || cls == LineClass::DASH_LINE) {
            if (starts == 0) broken("joke text before the first joke", index);
            if (line.size() > 80) broken("a line wider than a page", index);
        } else {
            broken("a line the reader takes for something else", index);
        }
    }
    if (starts != import.fortunes) broken("jokes and fortunes differ", index);
    if (import.fortunes + import.empty_fortunes != chunks(text)) broken("a fortune lost or merged", index);
    return 0;
}
