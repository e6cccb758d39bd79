// The sysop's Alt-key commands and the key waits that take them: the layer
// above input and chat. Each pass of a key wait runs the sysop keys; a chat
// runs here, its passes driven with the sysop keys between them.
#pragma once
#include <cstdint>
#include <optional>

#include "io/door_key.h"

struct DoorIo;

// The next key from either side, the sysop's commands and the inactivity
// watch running while it waits.
DoorKey door_get_key(DoorIo& io);
// A key wait that the layer above may end early, to do what it has due
// while the door would otherwise sit idle: with no key in hand at due_ms
// (monotonic_ms; -1 never) it gives none. Taken up again with the same
// KeyWait, the inactivity count goes on where it was.
struct KeyWait {
    int64_t due_ms = -1;
    bool counting = false;  // the inactivity count of this wait has begun
    bool warned = false;
};
std::optional<DoorKey> door_get_key_until(DoorIo& io, KeyWait& wait);
// Where a key waits: the local keyboard's are looked at first.
enum class KeySide { NONE, LOCAL, CALLER };
// The sysop keys, then: on which side does a key wait? Nothing is taken.
KeySide door_key_ready(DoorIo& io);
// Until door_key_ready finds a key, which it takes and gives (none when it
// went meanwhile, or the wait's deadline came: the wait is then over all the
// same).
std::optional<DoorKey> door_wait_key(DoorIo& io, KeyWait& wait);
// The Alt keys (exit, hang-up, shell, time keys, chat) and the carrier check.
void door_sysop_keys(DoorIo& io);
// A chat with the caller, run from the sysop's Alt-C.
void door_chat(DoorIo& io);
// The sysop's keys while output is stuck (the line's stuck handler): only
// those the keys' table lets act then (Alt-H, Alt-X and Alt-R), every other
// key stays queued. The clock goes
// on meanwhile: the minutes field is drawn and the time limit ends the call.
// The tick count by which it wants to run again.
int32_t door_stuck_keys(DoorIo& io);
