// Placeholder until the Linux backend lands: launch options.
#include "platform/dos.h"

bool platform_set_option(std::string_view, std::string_view) { return false; }
