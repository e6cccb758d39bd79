// The call record as the sysop reads of it: the README's and the manual
// page's fields and ended= values against the door's own lists of them.
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/sysop_log.h"
#include "tests/docs.h"

namespace {

std::set<std::string> words_matching(const std::string& text, const std::regex& word, int group) {
    std::set<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it)
        found.insert((*it)[group]);
    return found;
}

// The README's table row of a record field: the values it names in `...`.
std::set<std::string> readme_values(const std::string& field) {
    const std::string text = readme();
    const size_t row = text.find("\n| `" + field + "` |");
    EXPECT_NE(row, std::string::npos) << field;
    if (row == std::string::npos) return {};
    const size_t cells = text.find('|', row + 2);  // past the field's own name
    return words_matching(text.substr(cells, text.find('\n', cells) - cells), std::regex("`([^`]+)`"), 1);
}

// The manual page's list of the ended values: the words of its .BR and .RB
// lines from "is what began the end" to "whose record", roff's quoted
// punctuation left out.
std::set<std::string> manual_endings() {
    const std::string page = manual_page();
    const size_t from = page.find("\nis what began the end of the call:\n"), to = page.find("whose record", from);
    EXPECT_NE(from, std::string::npos);
    EXPECT_NE(to, std::string::npos);
    if (from == std::string::npos || to == std::string::npos) return {};
    std::set<std::string> found;
    const std::regex list_line(R"(\n\.(?:BR|RB) ([^\n]*))"), quoted("\"[^\"]*\""), word("[a-z0-9][a-z0-9+-]*");
    const std::string section = page.substr(from, to - from);
    for (const std::string& line : words_matching(section, list_line, 1))
        found.merge(words_matching(std::regex_replace(line, quoted, " "), word, 0));
    return found;
}

std::vector<std::string> names_of(const std::vector<RecordField>& fields) {
    std::vector<std::string> names;
    for (const RecordField& f : fields) names.push_back(f.name);
    return names;
}

// The names of the fields of a document's example record (the first line
// with "call version=" in it), read back by the log's reader.
std::vector<std::string> example_fields(const std::string& text) {
    const size_t at = text.find("call version=");
    if (at == std::string::npos) return {};
    std::vector<RecordField> fields;
    EXPECT_TRUE(read_call_record(text.substr(at, text.find('\n', at) - at), fields));
    return names_of(fields);
}

bool a_signals_name(const std::string& name) {
    for (int sig = 1; sig <= SIGRTMAX; ++sig)
        if (signal_ending_name(sig) == name) return true;
    return false;
}

}  // namespace

TEST(CallRecord, TheDocumentsListEveryEndingAndNoOther) {
    const std::set<std::string> readme_list = readme_values("ended"), manual_list = manual_endings();
    for (const auto& [list, where] : {std::pair{readme_list, "the README"}, {manual_list, "the manual page"}}) {
        for (const CallEndName& e : CALL_END_NAMES)
            EXPECT_TRUE(list.count(std::string(e.name))) << where << " does not list " << e.name;
        // beyond the table, only signals, by the names the door gives them
        for (const std::string& name : list) {
            const bool in_table = std::any_of(std::begin(CALL_END_NAMES), std::end(CALL_END_NAMES),
                                              [&](const CallEndName& e) { return e.name == name; });
            EXPECT_TRUE(in_table || a_signals_name(name)) << where << " lists " << name << ", no ending of the door's";
        }
        EXPECT_TRUE(list.count("sigterm") && list.count("sighup") && list.count("sigsegv")) << where;
    }
    EXPECT_EQ(readme_list, manual_list);
}

TEST(CallRecord, ASignalIsNamedByItsOwnName) {
    EXPECT_EQ(signal_ending_name(SIGTERM), "sigterm");
    EXPECT_EQ(signal_ending_name(SIGHUP), "sighup");
    EXPECT_EQ(signal_ending_name(SIGRTMIN + 3), "sigrtmin+3");
    CallRecord record;
    call_ended_by_signal(record, SIGHUP);
    call_ended_by(record, CallEnd::HANGUP);  // the first named stands
    EXPECT_EQ(record.ended, "sighup");
}

TEST(CallRecord, TheDocumentsShowEveryFieldInItsPlace) {
    const std::vector<std::string> fields = names_of(call_record_fields(CallRecord{}, 0, 0, true));
    ASSERT_GE(fields.size(), 15u);
    const std::string text = readme(), page = manual_page();
    EXPECT_EQ(example_fields(text), fields) << "the README's example record";
    EXPECT_EQ(example_fields(page), fields) << "the manual page's example record";
    // the README's table, a row for a field or two, in the record's order
    const size_t table = text.find("\n| Field | Holds |\n"), end = text.find("\n\n", table);
    ASSERT_NE(table, std::string::npos);
    std::vector<std::string> rows;
    const std::regex row(R"(\n\| ([^|]*)\|)"), name("`([^`]+)`");
    const std::string rows_text = text.substr(table, end - table);
    for (auto it = std::sregex_iterator(rows_text.begin(), rows_text.end(), row); it != std::sregex_iterator(); ++it) {
        const std::string cell = (*it)[1];
        for (auto n = std::sregex_iterator(cell.begin(), cell.end(), name); n != std::sregex_iterator(); ++n)
            rows.push_back((*n)[1]);
    }
    EXPECT_EQ(rows, fields) << "the README's table of the record's fields";
    // the manual page names each field in its list of them
    const size_t from = page.find("\nA call record is\n"), to = page.find("\n.EX\n", from);
    ASSERT_NE(from, std::string::npos);
    const std::string list = page.substr(from, to - from);
    for (const std::string& f : fields)
        EXPECT_TRUE(std::regex_search(list, std::regex("\\n\\.[BIR]+ ([^\\n]* )?" + f + "( |\\n)")))
            << "the manual page's list of fields lacks " << f;
}
