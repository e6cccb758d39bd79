// A key as the door passes it on, whichever side typed it: an ordinary key is
// its byte (Enter 13, ESC 27, Backspace 8, a NUL 0), an extended key (arrows,
// F-keys, Alt combinations) 0 and its PC scan code. A look that may find no
// key gives std::optional<DoorKey>.
#pragma once
#include <cstdint>

#include "platform/keyboard.h"

struct DoorKey {
    uint8_t ascii = 0;
    uint8_t scan = 0;  // an extended key's; 0 for an ordinary key

    bool extended() const { return scan != 0; }
    bool operator==(const DoorKey&) const = default;
};

constexpr DoorKey ENTER_KEY{13};
constexpr DoorKey ESC_KEY{27};
constexpr DoorKey BACKSPACE_KEY{8};

// The BIOS gives an ordinary key with its scan code too: only its byte counts.
constexpr DoorKey door_key(BiosKey k) { return k.ascii != 0 ? DoorKey{k.ascii, 0} : DoorKey{0, k.scan}; }
