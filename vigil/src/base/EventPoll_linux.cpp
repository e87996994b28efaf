#include "base/EventPoll_linux.h"

#include <poll.h>
#include <stdint.h>
#include <sys/eventfd.h>
#include <unistd.h>

CEventPoll::CEventPoll() : m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CEventPoll::~CEventPoll() {
  if (m_wakeFd >= 0) close(m_wakeFd);
}

int CEventPoll::Wait(const std::vector<int>& socks, std::vector<char>& ready, int timeoutMs) {
  std::vector<pollfd> fds(socks.size() + 1);
  for (size_t i = 0; i < socks.size(); ++i) {
    fds[i].fd = socks[i];
    fds[i].events = POLLIN;
    fds[i].revents = 0;
  }
  fds[socks.size()].fd = m_wakeFd;  // poll ignores a negative descriptor
  fds[socks.size()].events = POLLIN;
  fds[socks.size()].revents = 0;
  ready.assign(socks.size(), 0);
  int rc = poll(fds.data(), fds.size(), timeoutMs < 0 ? -1 : timeoutMs);
  if (rc < 0) return -1;
  if (m_wakeFd >= 0 && (fds[socks.size()].revents & POLLIN)) {
    uint64_t count;
    while (read(m_wakeFd, &count, sizeof(count)) == sizeof(count)) {
    }
  }
  int n = 0;
  for (size_t i = 0; i < socks.size(); ++i) {
    if (fds[i].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) {
      ready[i] = 1;
      ++n;
    }
  }
  return n;
}

void CEventPoll::Wake() {
  if (m_wakeFd < 0) return;
  uint64_t one = 1;
  ssize_t rc = write(m_wakeFd, &one, sizeof(one));
  (void)rc;  // a full counter already means "wake up"
}
