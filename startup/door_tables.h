// The door kit's message table and numbered options, as start-up fills them.
#pragma once
#include <cstdint>
#include <string>

#include "io/kit.h"
#include "startup/caller.h"

constexpr int status_foreground = 11;
constexpr int status_background = 1;

extern DoorMessages door_messages;
extern DoorSettings door_settings;

// Fills door_messages and door_settings from the caller record (whose name
// is capitalised first) and writes the banner labels.
void fill_door_tables(CallerRecord& caller);
std::string proper_case(std::string text);
// The labels for the status banner: empty when the banner keeps its blanks.
std::string emulation_label(const std::string& graphics);
std::string multitasker_label(int code);
