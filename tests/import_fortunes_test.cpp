// grinbox --import-fortunes: fortune files become a joke file that the door
// reads as their writers meant, one joke per fortune.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "startup/check_jokes.h"
#include "startup/import_fortunes.h"
#include "tests/harness.h"

namespace {

std::string fixture(const std::string& name) { return std::string(GRINBOX_FIXTURES) + "/" + name; }

std::string contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream all;
    all << f.rdbuf();
    return all.str();
}

std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

// The tool's joke file, collected as it is written.
int import_all(const std::vector<FortuneSource>& sources, bool rot13, std::string& joke_file, std::string& message,
               std::string_view output = {}) {
    joke_file.clear();
    return import_fortunes(
        sources, rot13, output,
        [&](std::string_view block) {
            joke_file += block;
            return true;
        },
        message);
}

const std::string MARK = "% Made by grinbox --import-fortunes";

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
    ASSERT_EQ(import_all({fixture("hard-cases")}, false, joke_file, message), IMPORT_FORTUNES_GOOD) << message;
    const std::string expected = crlf_lines({
        MARK,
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
    ASSERT_EQ(import_all({fixture("rot13"), fixture("latin-1"), fixture("rot13")}, false, joke_file, message),
              IMPORT_FORTUNES_GOOD);
    EXPECT_NE(joke_file.find("=Jul qvq gur puvpxra pebff gur ebnq?\r\n"), std::string::npos);
    ASSERT_EQ(import_all({fixture("latin-1"), fixture("rot13")}, true, joke_file, message), IMPORT_FORTUNES_GOOD);
    EXPECT_EQ(joke_file, crlf_lines({
                             MARK,
                             "-(LATIN-1 JOKES)",
                             "=Pns\x82 pe\x8Azr, \"fzneg dhbgrf\" ... naq (c) 1994.",
                             "=A ovrag\x93g.",
                             "-(ROT13 JOKES)",
                             "=Why did the chicken cross the road?",
                             "To get to the other side.",
                         }));
    ASSERT_EQ(import_all({fixture("latin-1")}, false, joke_file, message), IMPORT_FORTUNES_GOOD);
    EXPECT_EQ(joke_file, crlf_lines({MARK, "-(LATIN-1 JOKES)", "=Caf\x82 cr\x8Ame, \"smart quotes\" ... and (c) 1994.",
                                     "=A bient\x93t."}));
    EXPECT_EQ(message, "grinbox --import-fortunes: 1 file, 2 fortunes, 0 lines wrapped, 5 characters replaced\n");
}

// A file is read a block at a time: wherever a block ends (inside a UTF-8
// sequence, between a CR and its LF, inside a "%" line), the joke file and
// its counts are the ones of the whole text.
TEST(ImportFortunes, AnyBlockSizeMakesTheSameJokeFile) {
    const std::string min = contents("/usr/share/games/fortunes/fortunes");
    ASSERT_FALSE(min.empty()) << "make test installs fortunes-min";
    const std::string texts[] = {
        contents(fixture("hard-cases")),
        min,
        "\xEF\xBB\xBF\tcaf\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x98\x80\r\n%\r\n%\r\nx\b\by\t" + std::string(200, ' ') + "z\r",
        "caf\xE9 \x85\r\r\n%\n%%\n% \n" + std::string(100, 'w') + "\n",
    };
    for (const std::string& text : texts) {
        for (bool rot13 : {false, true}) {
            FortuneImport whole;
            import_fortune_file(whole, "-(T JOKES)", text, rot13);
            for (size_t block : {1, 2, 3, 5, 64, 65536}) {
                FortuneImport blocks;
                import_fortune_file(blocks, "-(T JOKES)", text, rot13, block);
                EXPECT_EQ(blocks.joke_file, whole.joke_file) << block;
                EXPECT_EQ(fortune_import_summary(blocks), fortune_import_summary(whole)) << block;
            }
        }
    }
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
        EXPECT_EQ(import_all(paths, false, joke_file, message), IMPORT_FORTUNES_UNREADABLE);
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
        ASSERT_EQ(import_all({dir + name}, false, joke_file, message), IMPORT_FORTUNES_GOOD) << message;
        Checked c = check(joke_file);
        EXPECT_EQ(c.code, CHECK_JOKES_GOOD) << c.report;
        EXPECT_NE(c.report.find("1 topic, " + std::to_string(count) + " jokes"), std::string::npos) << c.report;
        total += count;
        paths.push_back(dir + name);
    }
    reset_door();
    std::string joke_file, message;
    ASSERT_EQ(import_all(paths, false, joke_file, message), IMPORT_FORTUNES_GOOD);
    Checked c = check(joke_file);
    EXPECT_NE(c.report.find("3 topics, " + std::to_string(total) + " jokes"), std::string::npos) << c.report;
    EXPECT_NE(message.find("3 files, " + std::to_string(total) + " fortunes"), std::string::npos) << message;
}

// With -o inside a directory it imports, the importer never reads a joke
// file for fortunes: not the one it writes, nor one of its temporary files
// (named after it), nor one it wrote before under another name.
TEST(ImportFortunes, ItsOwnJokeFilesAreLeftOut) {
    reset_door();
    std::filesystem::create_directory("fortunes");
    fake::write_file("fortunes/alpha", "Why?\nBecause.\n");
    fake::write_file("fortunes/grinbox.dat", "-(ALPHA JOKES)\r\n=Why?\r\nBecause.\r\n");  // before it said so
    fake::write_file("fortunes/grinbox.dat.Xq3z9a", MARK + "\r\n-(ALPHA JO");             // a killed import's
    fake::write_file("fortunes/saved", MARK + "\r\n-(OLD JOKES)\r\n=Old.\r\n");
    std::string joke_file, message;
    ASSERT_EQ(import_all({FortuneSource("fortunes")}, false, joke_file, message, "fortunes/grinbox.dat"),
              IMPORT_FORTUNES_GOOD)
        << message;
    EXPECT_EQ(joke_file, crlf_lines({MARK, "-(ALPHA JOKES)", "=Why?", "Because."}));
    EXPECT_EQ(message,
              "grinbox --import-fortunes: 1 file, 1 fortune, 0 lines wrapped, 0 characters replaced, "
              "3 skipped (a joke file grinbox --import-fortunes writes)\n");
    // named among the files, the same; with nothing else left there is nothing to import
    ASSERT_EQ(import_all({FortuneSource("fortunes/saved"), FortuneSource("fortunes/grinbox.dat")}, false, joke_file,
                         message, "./fortunes/grinbox.dat"),
              IMPORT_FORTUNES_UNREADABLE);
    EXPECT_EQ(message, "grinbox: --import-fortunes: no fortune file among the files given\n");
    EXPECT_EQ(joke_file, "");
}
