// A wait for any of a few descriptors to become readable, for a thread
// that waits on its socket and on a wake-up descriptor of its own at once.
//
// Thread-safe: no state.
#pragma once

// Waits up to timeoutMs (< 0: no limit) for the count descriptors (a
// negative one is left out). ready[i] tells whether fds[i] became readable.
// The count of descriptors with news (an error or hang-up counts, without
// ready set), 0 on time-out, -1 on failure (errno; EINTR for a signal).
// REQUIRES: count <= 8.
int QvWaitReadable(const int* fds, bool* ready, int count, int timeoutMs);
