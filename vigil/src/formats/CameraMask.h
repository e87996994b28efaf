// The 64-bit camera sets (bit n = camera n) of the users' playback rights,
// the day logs and the backups.
#pragma once

#include <cstdint>

#include "base/Types.h"
