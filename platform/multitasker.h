// Multitasker probes and the time-slice release.
#pragma once

// 0 plain DOS (always on Linux: the banner shows " (DOS)").
int detect_multitasker();

// Gives up the processor until the caller's line or the sysop's console has
// input, or the next clock tick is due. This is what keeps every wait of the
// door off the CPU.
void yield_time_slice();
