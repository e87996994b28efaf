#include "base/EventSet_linux.h"

#include <sys/epoll.h>
#include <unistd.h>

static_assert(kQvEventReadable == EPOLLIN && kQvEventWritable == EPOLLOUT && kQvEventEdge == EPOLLET,
              "the event bits are the kernel's");

CQvEventSet::~CQvEventSet() {
  if (m_fd >= 0) close(m_fd);
}

bool CQvEventSet::Open() {
  if (m_fd < 0) m_fd = epoll_create1(EPOLL_CLOEXEC);
  return m_fd >= 0;
}

bool CQvEventSet::Add(int fd, uint32_t events, void* data) {
  epoll_event e{};
  e.events = events;
  e.data.ptr = data;
  return epoll_ctl(m_fd, EPOLL_CTL_ADD, fd, &e) == 0;
}

bool CQvEventSet::Modify(int fd, uint32_t events, void* data) {
  epoll_event e{};
  e.events = events;
  e.data.ptr = data;
  return epoll_ctl(m_fd, EPOLL_CTL_MOD, fd, &e) == 0;
}

bool CQvEventSet::Remove(int fd) { return epoll_ctl(m_fd, EPOLL_CTL_DEL, fd, nullptr) == 0; }

int CQvEventSet::Wait(void** ready, int max, int timeoutMs) {
  if (max <= 0) return 0;
  epoll_event events[64];
  const int n = epoll_wait(m_fd, events, max < 64 ? max : 64, timeoutMs);
  for (int i = 0; i < n; ++i) ready[i] = events[i].data.ptr;
  return n;
}
