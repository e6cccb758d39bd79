// Drawing and waiting operations of the joke reader.
#pragma once
#include <cstdint>
#include <string_view>

// -1 when /door: named a drop file and the port is not "0" (start-up sets
// it): the page prompt goes on row 24, else on row 23.
extern int16_t remote_mode;

struct PageBuffer;

void show_page(const PageBuffer& page);
void scatter_laughs(int number, int first_row, int last_row);
void print_centred(int row, int foreground, int background, std::string_view text);
void clear_and_home();
// True when the key was ESC.
bool wait_any_key();
void flush_keys();
void pause_seconds(double seconds);
// Keys through door_get_key until Enter (13) or ESC (27); gives that key.
int get_enter_or_esc();
void hide_mouse_cursor();
bool mouse_present();
int random_int(int n);
