// Sysop chat: a shared line typed from both sides, with the caller's clock paused.
#pragma once

void door_chat();
