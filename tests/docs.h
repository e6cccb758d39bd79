// The documents a sysop reads, for the tests that hold them to the code.
#pragma once
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

inline std::string read_text_file(const std::string& path) {
    std::ifstream f(path);
    std::stringstream text;
    text << f.rdbuf();
    return text.str();
}

// The manual page, roff's dashes and font changes out of the way of the words.
inline std::string manual_page() {
    const std::string s =
        std::regex_replace(read_text_file(std::string(GRINBOX_DOCS_DIR) + "/grinbox.1"), std::regex(R"(\\-)"), "-");
    return std::regex_replace(s, std::regex(R"(\\f[BIRP])"), "");
}

inline std::string readme() { return read_text_file(GRINBOX_README); }
