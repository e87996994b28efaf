#include "base/EventPoll_linux.h"

#include <poll.h>
#include <stdint.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

CEventPoll::CEventPoll() : m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_fdsStale(true) {}

CEventPoll::~CEventPoll() {
  if (m_wakeFd >= 0) close(m_wakeFd);
}

void CEventPoll::Watch(int sock) {
  auto at = std::lower_bound(m_watched.begin(), m_watched.end(), sock);
  if (at != m_watched.end() && *at == sock) return;
  m_watched.insert(at, sock);
  m_fdsStale = true;
}

void CEventPoll::Unwatch(int sock) {
  auto at = std::lower_bound(m_watched.begin(), m_watched.end(), sock);
  if (at == m_watched.end() || *at != sock) return;
  m_watched.erase(at);
  m_fdsStale = true;
}

int CEventPoll::Wait(int timeoutMs) {
  m_ready.clear();
  if (m_fdsStale) {
    m_fds.resize(m_watched.size() + 1);
    for (size_t i = 0; i < m_watched.size(); ++i) {
      m_fds[i].fd = m_watched[i];
      m_fds[i].events = POLLIN;
    }
    m_fds.back().fd = m_wakeFd;  // poll ignores a negative descriptor
    m_fds.back().events = POLLIN;
    m_fdsStale = false;
  }
  for (pollfd& p : m_fds) p.revents = 0;
  int rc = poll(m_fds.data(), m_fds.size(), timeoutMs < 0 ? -1 : timeoutMs);
  if (rc < 0) return -1;
  if (m_wakeFd >= 0 && (m_fds.back().revents & POLLIN)) {
    uint64_t count;
    while (read(m_wakeFd, &count, sizeof(count)) == sizeof(count)) {
    }
  }
  for (size_t i = 0; i + 1 < m_fds.size(); ++i) {
    if (m_fds[i].revents & (POLLIN | POLLERR | POLLHUP | POLLNVAL)) m_ready.push_back(m_fds[i].fd);
  }
  return static_cast<int>(m_ready.size());
}

void CEventPoll::Wake() {
  if (m_wakeFd < 0) return;
  uint64_t one = 1;
  ssize_t rc = write(m_wakeFd, &one, sizeof(one));
  (void)rc;  // a full counter already means "wake up"
}
