// The mouse driver on Linux: no mouse.
#include "platform/mouse.h"

int mouse_reset() { return 0; }
void mouse_hide_cursor() {}
