// The DOS mouse driver (interrupt 33h).
#pragma once

// Function 0: reset; returns the number of buttons (0: no mouse).
int mouse_reset();
// Function 2: hide the mouse cursor.
void mouse_hide_cursor();
