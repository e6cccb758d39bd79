// The joke pointer and the counts, and their one-line file.
#include "jokes/counters.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/dos.h"

ReadCounters read_counters;

static const char* const COUNTER_FILE = "grinbox.ptr";
constexpr size_t COUNTER_FILE_MAX = 4096;

std::string single_text(float value) {
    std::string text = value < 0 ? "-" : " ";
    const double v = std::fabs(double(value));
    if (v == 0 || !std::isfinite(v)) return text + "0";
    // seven significant digits, as a single-precision value prints
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6e", v);
    std::string digits;
    digits += buf[0];
    digits.append(buf + 2, 6);
    const int exponent = std::atoi(buf + 9);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int places = int(digits.size()) - 1 - exponent;  // digits after the point
    if (exponent >= 0 && exponent < 7) {
        if (places <= 0) return text + digits + std::string(size_t(-places), '0');
        return text + digits.substr(0, size_t(exponent + 1)) + "." + digits.substr(size_t(exponent + 1));
    }
    if (exponent < 0 && places <= 7) return text + "." + std::string(size_t(-exponent - 1), '0') + digits;
    text += digits.substr(0, 1);
    if (digits.size() > 1) text += "." + digits.substr(1);
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return text + tail;
}

std::string counter_line(int16_t pointer, float total) {
    std::string line = single_text(float(pointer)) + " ";
    if (line.size() < 14) line.resize(14, ' ');
    return line + single_text(total) + " \r\n";
}

// A field runs to a blank, a comma or a line end; it must be a whole number text.
static bool number_field(std::string_view& text, double& value) {
    size_t end = text.find_first_of(" ,\r\n");
    if (end == std::string_view::npos) end = text.size();
    const std::string field(text.substr(0, end));
    text.remove_prefix(end);
    if (field.empty() || field.find_first_of("0123456789") == std::string::npos) return false;
    char* stop = nullptr;
    value = std::strtod(field.c_str(), &stop);
    return stop == field.c_str() + field.size() && std::isfinite(value) && field.find_first_of("xXnN") == std::string::npos;
}

static void skip_blanks(std::string_view& text) {
    size_t i = text.find_first_not_of(' ');
    text.remove_prefix(i == std::string_view::npos ? text.size() : i);
}

bool parse_counter_line(std::string_view text, int16_t& pointer, float& total) {
    double p = 0, t = 0;
    skip_blanks(text);
    if (!number_field(text, p)) return false;
    skip_blanks(text);
    if (!text.empty() && text[0] == ',') {
        text.remove_prefix(1);
    } else if (!text.empty() && (text[0] == '\r' || text[0] == '\n')) {
        text.remove_prefix(text.size() > 1 && text[0] == '\r' && text[1] == '\n' ? 2 : 1);
    }
    skip_blanks(text);
    if (!number_field(text, t)) return false;
    const double whole = std::nearbyint(p);
    // a pointer past 16 bits has no meaning for this file: start at the top
    pointer = whole < 0 || whole > 32767 ? int16_t(0) : int16_t(whole);
    total = float(t);
    if (!std::isfinite(total) || total < 0) total = 0;
    return true;
}

void load_counters() {
    std::string content;
    int16_t pointer = 0;
    float total = 0;
    if (!file_read_all(COUNTER_FILE, content, COUNTER_FILE_MAX) || !parse_counter_line(content, pointer, total)) {
        pointer = 0;
        total = 0;
    }
    read_counters.joke_pointer = pointer;
    read_counters.jokes_total = total;
}

void count_joke_start() {
    // the pointer stops at its 16-bit limit rather than wrapping
    if (read_counters.joke_pointer < INT16_MAX) ++read_counters.joke_pointer;
    if (read_counters.counting_on) {
        read_counters.jokes_read += 1;
        read_counters.jokes_total += 1;
    }
}

float add_jokes(float total, float count) {
    for (float i = 0; i < count; i += 1) {
        const float next = total + 1;
        if (next == total) break;  // no further step can change it
        total = next;
    }
    return total;
}

bool save_counters() {
    // Other nodes may have saved since this call loaded the file: under the
    // lock, this call's jokes go onto the total the file holds now.
    FileLock lock;
    const bool locked = file_lock_exclusive(COUNTER_FILE, lock);
    std::string content;
    int16_t ignored = 0;
    float total = 0;
    if (!file_read_all(COUNTER_FILE, content, COUNTER_FILE_MAX) || !parse_counter_line(content, ignored, total))
        total = 0;
    total = add_jokes(total, read_counters.jokes_read - read_counters.jokes_saved);
    const bool saved = file_replace_atomic(COUNTER_FILE, counter_line(read_counters.joke_pointer, total));
    if (locked) file_unlock(lock);
    if (saved) {
        read_counters.jokes_total = total;
        read_counters.jokes_saved = read_counters.jokes_read;  // a second save adds nothing twice
    }
    return saved;
}
