// Time for the clients. Every tick count and every long wait of the client
// code (the 5 s, 20 s, 59 s and 76 s rules) reads the clock seam of
// base/QvClock.h, so a test installs a CQvManualClock and moves time
// instead of sleeping. Real waits run in short slices and re-read the clock
// after each.
//
// Thread-safe: any thread may read the clock and wait on it.
#pragma once

#include "base/QvClock.h"
#include "base/Types.h"
#include "base/wxutil_linux.h"

namespace clientkit {

// Milliseconds of the clock seam, wrapping at 32 bits (GetTickCount and
// timeGetTime of the Windows clients).
DWORD GetTickCount();
inline DWORD timeGetTime() { return GetTickCount(); }

// Waits until event is signalled (TRUE, its signal taken as a wait takes it)
// or ms have passed on the clock seam (FALSE). INFINITE waits for the event.
BOOL WaitOnClock(CQvEvent& event, DWORD ms);
// Returns when ms have passed on the clock seam.
void SleepOnClock(DWORD ms);

}  // namespace clientkit
