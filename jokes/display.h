// Drawing and waiting operations of the joke reader.
#pragma once
#include <string_view>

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
