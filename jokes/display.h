// Drawing and waiting operations of the joke reader.
#pragma once
#include <string_view>

#include "io/door_key.h"
#include "platform/random.h"

struct DoorIo;
struct JokeReader;
struct PageBuffer;

void show_page(DoorIo& io, JokeReader& r, const PageBuffer& page);
void scatter_laughs(DoorIo& io, JokeReader& r, int number, int first_row, int last_row);
void print_centred(DoorIo& io, int row, int foreground, int background, std::string_view text);
void clear_and_home(DoorIo& io);
// True when the key was ESC.
bool wait_any_key(DoorIo& io);
void flush_keys(DoorIo& io);
void pause_seconds(DoorIo& io, double seconds);
// Keys through door_get_key until Enter or ESC; gives that key.
DoorKey get_enter_or_esc(DoorIo& io);
int random_int(RandomSource& random, int n);
