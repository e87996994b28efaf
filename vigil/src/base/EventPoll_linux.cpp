#include "base/EventPoll_linux.h"

#include <poll.h>
#include <stdint.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

CEventPoll::CEventPoll()
    : m_epollFd(epoll_create1(EPOLL_CLOEXEC)), m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_watchedCount(0) {
  if (m_epollFd >= 0 && m_wakeFd >= 0) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = m_wakeFd;
    epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_wakeFd, &ev);
  }
  m_events.resize(8);
}

CEventPoll::~CEventPoll() {
  if (m_wakeFd >= 0) close(m_wakeFd);
  if (m_epollFd >= 0) close(m_epollFd);
}

void CEventPoll::Watch(int sock) {
  if (m_epollFd < 0 || sock < 0) return;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = sock;
  // Always asked of the kernel: a socket number may have been closed (and
  // so left the set) and opened again since it was last watched.
  if (epoll_ctl(m_epollFd, EPOLL_CTL_ADD, sock, &ev) == 0) ++m_watchedCount;
}

void CEventPoll::Unwatch(int sock) {
  if (m_epollFd < 0 || sock < 0) return;
  // Fails for a socket already closed, which has left the set by itself.
  if (epoll_ctl(m_epollFd, EPOLL_CTL_DEL, sock, nullptr) == 0 && m_watchedCount > 0) --m_watchedCount;
}

int CEventPoll::Wait(int timeoutMs) {
  m_ready.clear();
  if (m_epollFd < 0) {
    poll(nullptr, 0, timeoutMs < 0 ? -1 : timeoutMs);
    return -1;
  }
  if (m_events.size() < m_watchedCount + 1) m_events.resize(m_watchedCount + 1);
  int n = epoll_wait(m_epollFd, m_events.data(), static_cast<int>(m_events.size()), timeoutMs < 0 ? -1 : timeoutMs);
  if (n < 0) return -1;
  for (int i = 0; i < n; ++i) {
    int fd = m_events[static_cast<size_t>(i)].data.fd;
    if (fd == m_wakeFd) {
      uint64_t count;
      while (read(m_wakeFd, &count, sizeof(count)) == sizeof(count)) {
      }
      continue;
    }
    m_ready.push_back(fd);
  }
  // The order a poll over the sockets gave: handlers of one stream see its
  // sockets in the same order from step to step.
  std::sort(m_ready.begin(), m_ready.end());
  return static_cast<int>(m_ready.size());
}

void CEventPoll::Wake() {
  if (m_wakeFd < 0) return;
  uint64_t one = 1;
  ssize_t rc = write(m_wakeFd, &one, sizeof(one));
  (void)rc;  // a full counter already means "wake up"
}
