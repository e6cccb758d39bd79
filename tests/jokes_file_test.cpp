#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jokes/joke_file.h"
#include "tests/harness.h"

namespace {
constexpr size_t BLOCK = 128 * 1024;  // the reader's block: line ends that straddle it

std::vector<std::string> lines_of(const std::string& content) {
    fake::write_file("grinbox.dat", content);
    JokeFile file;
    EXPECT_TRUE(joke_file_open(file, "GRINBOX.DAT"));
    std::vector<std::string> lines;
    JokeLine line;
    while (lines.size() < 100 && next_joke_line(file, line)) lines.push_back(std::string(line.view()));
    return lines;
}
}  // namespace

TEST(JokeFile, LineEndsTrimmingAndCtrlZ) {
    reset_door();
    struct Case {
        std::string content;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\r\r\n", {"a", ""}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\nb\nc\r\n", {"a\nb\nc"}},  // bare line feeds are text
        {"a\n\rb\r\n", {"a\n\rb"}},    // and so is a CR right after one
        {"a\n\r\rb", {"a\n\r", "b"}},
        {"a\r\n\nb\r\n", {"a", "\nb"}},  // a LF after a whole CR LF is text
        {"a\x1a"
         "b\r\nc\r\n",
         {"a"}},  // Ctrl-Z ends the file
        {"a\r\n\x1a\r\nb", {"a"}},
        {"   x y   \r\n", {"x y"}},
        {"\t=x \r\n", {"\t=x"}},  // only blanks are trimmed
        {"      \r\n", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(lines_of(c.content), c.lines) << testing::PrintToString(c.content);
}

TEST(JokeFile, LinesAcrossBlocksAndLongLines) {
    reset_door();
    // CR at the end of one block, its LF at the start of the next
    std::string a(BLOCK - 1, 'x');
    std::vector<std::string> got = lines_of(a + "\r\nnext\r\n");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::string(JOKE_LINE_KEEP, 'x'));
    EXPECT_EQ(got[1], "next");
    // a bare LF ending one block makes the CR opening the next one text
    got = lines_of(std::string(BLOCK - 1, 'y') + "\n\rstill\r\nnext");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], "next");
    // trailing blanks far past the kept part still trim a short line
    got = lines_of("  short" + std::string(3 * BLOCK, ' ') + "\r\n");
    EXPECT_EQ(got, std::vector<std::string>{"short"});
    // a blank run longer than what is kept, then text: the kept part is a plain prefix
    got = lines_of("ab" + std::string(100, ' ') + "c\r\n");
    EXPECT_EQ(got[0], "ab" + std::string(JOKE_LINE_KEEP - 2, ' '));
}

TEST(JokeFile, ClassesAndPageTexts) {
    struct Case {
        std::string raw;
        LineClass cls;
        std::string page;
    } cases[] = {
        {"", LineClass::BLANK, ""},
        {"     ", LineClass::BLANK, ""},
        {"% animals", LineClass::COMMENT, ""},
        {"   % word", LineClass::COMMENT, ""},
        {"-(ANIMAL JOKES)", LineClass::TOPIC_HEADER, "TOPIC: (ANIMAL JOKES)"},
        {"  -x JOKES) y  ", LineClass::TOPIC_HEADER, "TOPIC: x JOKES) y"},
        {"-(animal jokes)", LineClass::DASH_LINE, "-(animal jokes)"},
        {"-JOKES", LineClass::DASH_LINE, "-JOKES"},
        {"x JOKES)", LineClass::BODY, "x JOKES)"},
        {"=First line", LineClass::JOKE_START, "First line"},
        {"=  two blanks", LineClass::JOKE_START, "  two blanks"},
        {"=", LineClass::EMPTY_JOKE_START, ""},
        {"  =   ", LineClass::EMPTY_JOKE_START, ""},
        {"==", LineClass::JOKE_START, "="},
        {"\t=x", LineClass::BODY, "\t=x"},
        {"Second line", LineClass::BODY, "Second line"},
        {std::string(200, 'b'), LineClass::BODY, std::string(80, 'b')},
        {"=" + std::string(200, 'j'), LineClass::JOKE_START, std::string(80, 'j')},
        {"-" + std::string(200, 't') + "JOKES)", LineClass::TOPIC_HEADER, "TOPIC: " + std::string(73, 't')},
    };
    for (const Case& c : cases) {
        JokeLine line;
        make_joke_line(c.raw, line);
        std::string_view page;
        EXPECT_EQ(classify_joke_line(line, page), c.cls) << c.raw;
        EXPECT_EQ(page, c.page) << c.raw;
    }
}

TEST(JokeFile, TopicMarkerAnywhereInAHugeLine) {
    reset_door();
    JokeFile file;
    // the marker at the far end, and split across a block boundary
    const std::string far = "-" + std::string(3 * BLOCK, 'z') + "JOKES)\r\n";
    const std::string split = "-" + std::string(BLOCK - 4, 'q') + "JOKES)\r\n";
    const std::string none = "-" + std::string(2 * BLOCK, 'n') + "JOKES\r\n";
    for (const auto& [content, cls] :
         {std::pair{far, LineClass::TOPIC_HEADER}, std::pair{split, LineClass::TOPIC_HEADER},
          std::pair{none, LineClass::DASH_LINE}}) {
        fake::write_file("grinbox.dat", content);
        ASSERT_TRUE(joke_file_open(file, "grinbox.dat"));
        JokeLine line;
        ASSERT_TRUE(next_joke_line(file, line));
        EXPECT_LE(line.view().size(), JOKE_LINE_KEEP);
        std::string_view page;
        EXPECT_EQ(classify_joke_line(line, page), cls);
        EXPECT_FALSE(next_joke_line(file, line));
        close_joke_file(file);
    }
}

TEST(JokeFile, MissingFileCannotBeOpened) {
    reset_door();
    JokeFile file;
    EXPECT_FALSE(joke_file_open(file, "grinbox.dat"));
    JokeLine line;
    EXPECT_FALSE(next_joke_line(file, line));
}
