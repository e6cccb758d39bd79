#include "io/kit.h"

DoorKit door_kit;
DoorLink door_link;
