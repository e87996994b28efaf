#include "clientkit/platform/DescriptorWait.h"

#include <poll.h>

namespace clientkit {

int WaitForInput(WaitSlot* slots, int count, int timeoutMs) {
  pollfd set[8];
  if (count < 0) count = 0;
  if (count > 8) count = 8;
  for (int i = 0; i < count; ++i) set[i] = {slots[i].fd, POLLIN, 0};
  const int n = ::poll(set, static_cast<nfds_t>(count), timeoutMs);
  for (int i = 0; i < count; ++i) {
    slots[i].readable = n > 0 && (set[i].revents & POLLIN) != 0;
    slots[i].ended = n > 0 && (set[i].revents & (POLLHUP | POLLERR)) != 0;
  }
  return n;
}

int WaitDescriptors(pollfd* fds, size_t count, int timeoutMs) {
  return ::poll(fds, static_cast<nfds_t>(count), timeoutMs);
}

}  // namespace clientkit
