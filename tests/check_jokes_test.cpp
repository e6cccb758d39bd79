// grinbox --check-jokes: what it reports and its exit code, for the faults a
// sysop's joke file really has.
#include <gtest/gtest.h>

#include <string>

#include "startup/check_jokes.h"
#include "tests/harness.h"

namespace {

struct Case {
    const char* what;
    // A std::string, so that NUL bytes inside a case are kept.
    std::string file;
    // 0 also covers files with mere remarks, such as a lone "=" or ESC bytes; 1 means faults.
    int code;
    // Parts that must occur in the report; whatever else it says is not checked.
    std::vector<std::string> report_has;
};

// One topic and n jokes of a single letter, n + 1 lines in all. The cases below use it on both
// sides of 32767, the largest signed 16-bit number.
std::string many_jokes(int n) {
    std::string s = "-(MANY JOKES)\r\n";
    for (int i = 0; i < n; ++i) s += "=j\r\n";
    return s;
}

}  // namespace

TEST(CheckJokes, ReportsAndExitCodes) {
    const std::string long_body(200, 'x');
    // 2 + 66 + 7 = 75 characters. A page shows a header six characters longer, as in the first
    // case, where the 15 of "-(ANIMAL JOKES)" count as 21; here that gives 81, one too many.
    const std::string header75 = "-(" + std::string(66, 'A') + " JOKES)";  // 75 characters: 81 on the page
    // Lines end at CR LF, so the file with bare line feeds is a single line, and the "=" marks
    // inside it start no joke. The "=" that starts a joke is not part of the width, so "=" and 80
    // letters still fit. In the UTF-8 case the second line is not counted, because its 82h is no
    // valid UTF-8, which leaves two lines out of three.
    const Case cases[] = {
        {"a good file",
         "% c\r\n-(ANIMAL JOKES)\r\n=First\r\nSecond\r\n\r\n=Another\r\n",
         0,
         {"1 topic, 2 jokes, 6 lines", "longest line shown: 21 characters, line 2", "reads as intended"}},
        {"bare LF line ends: one line",
         "-(ANIMAL JOKES)\n=First\nSecond\n",
         1,
         {"1 topic, 0 jokes, 1 line", "line 1: 3 bare line feeds", "unix2dos"}},
        {"a line cut at 80: a page shows 80 of it",
         "=a\r\n" + long_body + "\r\n",
         1,
         {"longest line shown: 80 characters, line 2", "longest line in the file: 200 characters, line 2",
          "line 2: 200 characters, cut at 80"}},
        {"a topic header that the TOPIC: prefix pushes past 80",
         header75 + "\r\n=a\r\n",
         1,
         {"line 1: 81 characters, cut at 80"}},
        {"exactly 80 characters is not cut", "=" + std::string(80, 'y') + "\r\n", 0, {"reads as intended"}},
        {"a topic marker in lower case", "=a\r\n-(animal jokes)\r\n", 1, {"line 2: a dash line"}},
        {"text before the first joke",
         "hello\r\nthere\r\n=a\r\n",
         1,
         {"2 lines from line 1 before the first topic or joke"}},
        {"no joke at all", "% only a comment\r\n", 1, {"no topic and no joke"}},
        {"\"=\" alone starts nothing",
         "=a\r\n=\r\nmore\r\n",
         0,
         {"0 topics, 1 joke, 3 lines", "1 line of \"=\" alone"}},
        {"text after a Ctrl-Z is never shown",
         "=a\r\n\x1a=b\r\n",
         1,
         {"0 topics, 1 joke, 1 line", "a Ctrl-Z ends the file after line 1: the text after it is never shown"}},
        {"a Ctrl-Z as DOS ends a file", "=a\r\n\x1a\r\n\x1a", 0, {"0 topics, 1 joke, 1 line", "reads as intended"}},
        {"NUL and ESC bytes go to the caller as they are",
         "=a\x1b[31m red\r\n% \x1b in a comment is never sent\r\nb" + std::string(2, '\0') + "\r\n",
         0,
         {"line 1: 1 ESC byte, sent to the caller as they are", "line 3: 2 NULs, sent to the caller as they are",
          "2 lines with NUL or ESC bytes", "reads as intended"}},
        {"UTF-8 text",
         "=caf\xC3\xA9\r\n=\x82 and \xC3\xA9: CP437 with a stray pair\r\n=na\xC3\xAFve\r\n",
         1,
         {"2 lines of UTF-8 text from line 1: most callers see it as CP437", "iconv"}},
        {"topic headers but no jokes",
         "-(ANIMAL JOKES)\r\n-(OFFICE JOKES)\r\n",
         1,
         {"topic headers but no joke: callers see only empty topic pages"}},
        {"32767 jokes fit", many_jokes(32767), 0, {"32767 jokes"}},
        {"32768 do not", many_jokes(32768), 1, {"more than 32767 jokes"}},
    };
    for (const Case& c : cases) {
        // Names the case in each failure below, as all of them share the same lines of code.
        SCOPED_TRACE(c.what);
        reset_door();
        fake::write_file("jokes.dat", c.file);
        std::string report;
        EXPECT_EQ(check_jokes("jokes.dat", report), c.code) << report;
        for (const std::string& s : c.report_has) EXPECT_NE(report.find(s), std::string::npos) << report;
        EXPECT_EQ(fake::read_file("jokes.dat"), c.file);  // changes nothing
    }
}

// A file that cannot be opened gives CHECK_JOKES_UNREADABLE instead of a list of faults, and the
// report still names it.
TEST(CheckJokes, AMissingFileCannotBeRead) {
    reset_door();
    std::string report;
    EXPECT_EQ(check_jokes("nothing.dat", report), CHECK_JOKES_UNREADABLE);
    EXPECT_NE(report.find("nothing.dat: cannot be opened"), std::string::npos);
}

TEST(CheckJokes, ListsAFewCutLinesThenCountsTheRest) {
    reset_door();
    std::string file = "=a\r\n";
    for (int i = 0; i < 25; ++i) file += std::string(90, 'z') + "\r\n";
    fake::write_file("jokes.dat", file);
    std::string report;
    EXPECT_EQ(check_jokes("jokes.dat", report), CHECK_JOKES_FAULTS);
    EXPECT_NE(report.find("line 21: 90 characters"), std::string::npos);
    EXPECT_EQ(report.find("line 22: 90 characters"), std::string::npos);
    EXPECT_NE(report.find("... and 5 more such lines"), std::string::npos);
    // The total covers all the long lines, listed or not.
    EXPECT_NE(report.find("25 lines longer than 80"), std::string::npos);
}
