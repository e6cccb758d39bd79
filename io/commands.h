// The sysop's Alt-key commands and the key waits that take them: the layer
// above input and chat. Each pass of a key wait runs the sysop keys; a chat
// runs here, its passes driven with the sysop keys between them.
#pragma once
#include <cstdint>
#include <string>

struct DoorIo;

// The next key from either side, the sysop's commands and the inactivity
// watch running while it waits.
std::string door_get_key(DoorIo& io);
// The sysop keys, then: does a key wait on either side?
int door_key_ready(DoorIo& io);
// Until door_key_ready.
void door_wait_key(DoorIo& io);
// The Alt keys (exit, hang-up, shell, time keys, chat) and the carrier check.
void door_sysop_keys(DoorIo& io);
// A chat with the caller, run from the sysop's Alt-C.
void door_chat(DoorIo& io);
// The sysop's keys while output is stuck (the line's stuck handler): only
// Alt-H, Alt-X and Alt-R act, every other key stays queued. The clock goes
// on meanwhile: the minutes field is drawn and the time limit ends the call.
// The tick count by which it wants to run again.
int32_t door_stuck_keys(DoorIo& io);
