// Waits on a few descriptors at once, for loops that read a pipe or socket
// of their own beside the toolkit's or a library's.
//
// Thread-safe: no state.
#pragma once

#include <cstddef>

struct pollfd;

namespace clientkit {

struct WaitSlot {
  int fd = -1;            // -1: left out
  bool readable = false;  // set by the wait: bytes (or the end) to read
  bool ended = false;     // set by the wait: hang-up or error
};

// Waits up to timeoutMs (< 0: no limit; 0 only looks) until a slot is
// readable or ended. The count of slots with news, 0 on time-out, -1 on
// failure (errno; EINTR for a signal). REQUIRES: count <= 8.
int WaitForInput(WaitSlot* slots, int count, int timeoutMs);

// The same for a set a library hands out as pollfd entries (ALSA's mixer
// descriptors): each entry's events as the library asked, revents filled.
int WaitDescriptors(pollfd* fds, size_t count, int timeoutMs);

}  // namespace clientkit
