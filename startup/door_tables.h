// The door kit's texts, caller facts and options, as start-up fills them.
#pragma once
#include <cstdint>
#include <string>

#include "io/kit.h"
#include "startup/caller.h"

constexpr int status_foreground = 11;
constexpr int status_background = 1;

// Fills the kit's texts, caller facts and options from the caller record
// (whose name is capitalised first) and writes the banner labels.
void fill_door_tables(DoorKit& kit, CallerRecord& caller);
std::string proper_case(std::string text);
// The labels for the status banner: empty when the banner keeps its blanks.
std::string emulation_label(const std::string& graphics);
