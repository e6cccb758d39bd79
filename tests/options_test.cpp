// The program's options list against what a sysop reads: every option the
// program takes is in --help and in the manual page, and the manual page
// names none that the program does not take.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "startup/options.h"
#include "tests/docs.h"

namespace {

// The options a text names: -x, --word, and the DOS-style /word: and /?, /h.
std::set<std::string> options_named(const std::string& text) {
    static const std::regex option(R"((^|[^\w/.-])(--?[A-Za-z][\w-]*|/[a-z]+:|/\?|/[a-z](?![\w/])))");
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        found.insert((*it)[2]);
    return found;
}

std::set<std::string> spellings() {
    std::set<std::string> all;
    for (const ProgramOption& o : program_options()) {
        std::istringstream words{std::string(o.spellings)};
        for (std::string w; words >> w;) all.insert(w);
    }
    return all;
}

std::string section(const std::string& page, const std::string& from, const std::string& to) {
    const size_t a = page.find("\n.SH " + from + "\n"), b = page.find("\n.SH " + to + "\n");
    EXPECT_NE(a, std::string::npos) << from;
    EXPECT_NE(b, std::string::npos) << to;
    return a < b && b != std::string::npos ? page.substr(a, b - a) : "";
}

}  // namespace

TEST(Options, EveryOneIsInTheHelpAndTheManualPage) {
    const std::set<std::string> help = options_named(help_text());
    const std::set<std::string> man = options_named(manual_page());
    ASSERT_GE(spellings().size(), 20u);
    for (const std::string& s : spellings()) {
        EXPECT_TRUE(help.count(s)) << s << " is not in grinbox --help";
        EXPECT_TRUE(man.count(s)) << s << " is not in the manual page";
    }
    for (const ProgramOption& o : program_options()) {
        const std::string usage(o.usage);
        EXPECT_NE(help_text().find(usage), std::string::npos) << usage << " is not on a usage line";
    }
}

TEST(Options, TheManualPageNamesNoOtherOption) {
    const std::string page = manual_page();
    const std::set<std::string> known = spellings();
    for (const std::string& s : options_named(section(page, "SYNOPSIS", "ENVIRONMENT")))
        EXPECT_TRUE(known.count(s)) << "the manual page names " << s << ", which the program does not take";
}

TEST(Options, AWordIsFoundByEachOfItsSpellings) {
    ASSERT_NE(option_spelled("-o"), nullptr);
    EXPECT_EQ(option_spelled("-o"), option_spelled("--output"));
    EXPECT_EQ(option_spelled("-h")->id, OptionId::help);
    EXPECT_EQ(option_spelled("/?")->id, OptionId::help_file);
    EXPECT_EQ(option_spelled(""), nullptr);  // the importer's files have no spelling
    EXPECT_EQ(option_spelled("--lin"), nullptr);
    EXPECT_EQ(option_spelled("--line=stdio"), nullptr);
}
