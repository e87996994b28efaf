// Random numbers from the kernel's generator, for numbers a peer must not
// guess (session numbers handed to clients).
//
// Thread-safe.
#pragma once

#include "base/Types.h"

// A random 32-bit number that is never 0. Falls back to a mix of the clock
// and a counter (with an assertion line) only when the kernel refuses.
DWORD QvRandomNonZero32();
