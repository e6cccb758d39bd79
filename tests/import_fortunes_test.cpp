// grinbox --import-fortunes: fortune files become a joke file that the door
// reads as their writers meant, one joke per fortune.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "startup/check_jokes.h"
#include "startup/import_fortunes.h"
#include "tests/harness.h"

namespace {

std::string fixture(const std::string& name) { return std::string(GRINBOX_FIXTURES) + "/" + name; }

std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

struct Checked {
    int code;
    std::string report;
};

// The joke file as the door's own check reads it.
Checked check(const std::string& joke_file) {
    fake::write_file("imported.dat", joke_file);
    Checked c;
    c.code = check_jokes("imported.dat", c.report);
    return c;
}

// strfile's index starts with big-endian words: version, then the count.
long dat_count(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    unsigned char h[8] = {};
    if (!f.read(reinterpret_cast<char*>(h), sizeof h)) return -1;
    return long(uint32_t(h[4]) << 24 | uint32_t(h[5]) << 16 | uint32_t(h[6]) << 8 | uint32_t(h[7]));
}

}  // namespace

TEST(ImportFortunes, EachHardCaseReadsAsItsWriterMeant) {
    reset_door();
    std::string joke_file, message;
    ASSERT_EQ(import_fortunes({fixture("hard-cases")}, false, joke_file, message), IMPORT_FORTUNES_GOOD) << message;
    const std::string expected = crlf_lines({
        "-(HARD-CASES JOKES)",
        "=A one-line fortune.",
        // tabs to stops of 8; the blank line inside dropped
        "=        Indented by a tab,      and a tab inside.",
        "Second line.",
        "After a blank line.",
        // a no-break space (FFh) in front of what the reader would take for
        // a joke start, a comment or a topic; indentation kept behind one
        "=Lines the reader would take for something else:",
        "\xFF=an equals sign",
        "\xFF%a percent sign",
        "\xFF-(LOOKS LIKE A TOPIC JOKES)",
        "-- a dash line is fine",
        "\xFF  =indented, then an equals sign",
        // UTF-8 to CP437: the same glyph where there is one, else a look-alike or '?'
        "=UTF-8: caf\x82, na\x8bve, A la carte, \"quoted\" -- dash... \xAB ?",
        // wrapped at the last blank that fits, or at 80 where there is none
        "=This line is far longer than the eighty columns of a page, so the importer",
        "breaks it at the last blank that fits and goes on.",
        std::string(80, 'x'),
        std::string(20, 'x'),
        // backspaces overstrike, the bell is dropped, the CR of a CR LF line end too
        "=I am *bold* and the bell rings.",
        "=The last fortune, with no delimiter after it.",
    });
    EXPECT_EQ(joke_file, expected);
    EXPECT_EQ(message,
              "grinbox --import-fortunes: 1 file, 7 fortunes, 2 lines wrapped, 7 characters replaced, "
              "1 empty fortune left out\n");
    Checked c = check(joke_file);
    EXPECT_EQ(c.code, CHECK_JOKES_GOOD) << c.report;
    EXPECT_NE(c.report.find("1 topic, 7 jokes"), std::string::npos) << c.report;
}

TEST(ImportFortunes, Latin1Rot13AndOneTopicPerFileInOrder) {
    reset_door();
    std::string joke_file, message;
    // rot13 only when asked: the same file without it stays as it is
    ASSERT_EQ(import_fortunes({fixture("rot13"), fixture("latin-1"), fixture("rot13")}, false, joke_file, message),
              IMPORT_FORTUNES_GOOD);
    EXPECT_NE(joke_file.find("=Jul qvq gur puvpxra pebff gur ebnq?\r\n"), std::string::npos);
    ASSERT_EQ(import_fortunes({fixture("latin-1"), fixture("rot13")}, true, joke_file, message), IMPORT_FORTUNES_GOOD);
    EXPECT_EQ(joke_file, crlf_lines({
                             "-(LATIN-1 JOKES)",
                             "=Pns\x82 pe\x8Azr, \"fzneg dhbgrf\" ... naq (c) 1994.",
                             "=A ovrag\x93g.",
                             "-(ROT13 JOKES)",
                             "=Why did the chicken cross the road?",
                             "To get to the other side.",
                         }));
    ASSERT_EQ(import_fortunes({fixture("latin-1")}, false, joke_file, message), IMPORT_FORTUNES_GOOD);
    EXPECT_EQ(joke_file, crlf_lines({"-(LATIN-1 JOKES)", "=Caf\x82 cr\x8Ame, \"smart quotes\" ... and (c) 1994.",
                                     "=A bient\x93t."}));
    EXPECT_EQ(message, "grinbox --import-fortunes: 1 file, 2 fortunes, 0 lines wrapped, 5 characters replaced\n");
}

// Found by the fuzzer: an indent as wide as the page left a joke start of
// "=" alone, which starts no joke.
TEST(ImportFortunes, AnIndentWiderThanThePage) {
    const std::string tabs(11, '\t');
    const std::string nbsp = "\xC2\xA0";
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {tabs + "far\n" + tabs + "farther\n", {"=far", "farther"}},
        {"a\n" + std::string(79, ' ') + "b\n", {"=a", "b"}},
        {"a\n" + std::string(78, ' ') + "b\n", {"=a", "\xFF" + std::string(77, ' ') + "b"}},
        {nbsp + nbsp + "\n", {"=\xFF\xFF"}},
        {tabs + tabs + nbsp + "\n", {"=\xFF"}},
    };
    for (const auto& [text, lines] : cases) {
        FortuneImport import;
        import_fortune_file(import, fortune_topic_header("t"), text, false);
        std::vector<std::string> all = {"-(T JOKES)"};
        all.insert(all.end(), lines.begin(), lines.end());
        EXPECT_EQ(import.joke_file, crlf_lines(all)) << text;
        EXPECT_EQ(import.fortunes, 1);
    }
}

TEST(ImportFortunes, TopicNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"riddles", "-(RIDDLES JOKES)"}, {"/usr/share/games/fortunes/men-women.u8", "-(MEN-WOMEN JOKES)"},
        {"dad_jokes", "-(DAD JOKES)"},   {"", "-(FORTUNE JOKES)"},
        {"***", "-(FORTUNE JOKES)"},
    };
    for (const auto& [name, header] : cases) EXPECT_EQ(fortune_topic_header(name), header) << name;
    // however long the name, the header fits the page behind "TOPIC: "
    std::string header = fortune_topic_header(std::string(200, 'a'));
    EXPECT_EQ(header.size(), 74u);
    EXPECT_EQ(header.substr(header.size() - 7), " JOKES)");
}

TEST(ImportFortunes, AFileThatCannotBeReadWritesNothing) {
    reset_door();
    fake::write_file("index.dat", std::string("\0\0\0\x02\0\0\0\x05", 8) + std::string(16, '\0'));
    const std::pair<std::vector<FortuneSource>, const char*> cases[] = {
        {{FortuneSource(fixture("rot13")), FortuneSource("no-such-file")}, "grinbox: no-such-file: no such file\n"},
        {{FortuneSource(fixture("rot13")), FortuneSource("index.dat")},
         "grinbox: index.dat: an index (.dat) made by strfile, not a fortune file\n"},
        {{}, "grinbox: --import-fortunes needs at least one fortune file\n"},
    };
    for (const auto& [paths, text] : cases) {
        std::string joke_file = "left over", message;
        EXPECT_EQ(import_fortunes(paths, false, joke_file, message), IMPORT_FORTUNES_UNREADABLE);
        EXPECT_EQ(joke_file, "");
        EXPECT_EQ(message, text);
    }
}

// Debian's fortunes-min (make test installs it): every fortune its index
// counts becomes one joke.
TEST(ImportFortunes, DebianFortunesMinMatchesItsIndexes) {
    const std::string dir = "/usr/share/games/fortunes/";
    const std::vector<std::string> names = {"fortunes", "literature", "riddles"};
    long total = 0;
    std::vector<FortuneSource> paths;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        reset_door();
        long count = dat_count(dir + name + ".dat");
        ASSERT_GT(count, 0) << dir << name << ".dat is missing: make test installs fortunes-min";
        std::string joke_file, message;
        ASSERT_EQ(import_fortunes({dir + name}, false, joke_file, message), IMPORT_FORTUNES_GOOD) << message;
        Checked c = check(joke_file);
        EXPECT_EQ(c.code, CHECK_JOKES_GOOD) << c.report;
        EXPECT_NE(c.report.find("1 topic, " + std::to_string(count) + " jokes"), std::string::npos) << c.report;
        total += count;
        paths.push_back(dir + name);
    }
    reset_door();
    std::string joke_file, message;
    ASSERT_EQ(import_fortunes(paths, false, joke_file, message), IMPORT_FORTUNES_GOOD);
    Checked c = check(joke_file);
    EXPECT_NE(c.report.find("3 topics, " + std::to_string(total) + " jokes"), std::string::npos) << c.report;
    EXPECT_NE(message.find("3 files, " + std::to_string(total) + " fortunes"), std::string::npos) << message;
}
