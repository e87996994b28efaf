#include "base/WaitReadable_linux.h"

#include <poll.h>

int QvWaitReadable(const int* fds, bool* ready, int count, int timeoutMs) {
  pollfd set[8];
  if (count > 8) count = 8;
  for (int i = 0; i < count; ++i) set[i] = {fds[i], POLLIN, 0};
  const int n = poll(set, static_cast<nfds_t>(count < 0 ? 0 : count), timeoutMs);
  for (int i = 0; i < count; ++i) ready[i] = n > 0 && (set[i].revents & POLLIN) != 0;
  return n;
}
