/*
 * Turns signals from other threads into a readable descriptor: Signal writes one byte, Drain
 * empties the pipe.
 */
#include "clientkit/platform/WakePipe.h"

#include <fcntl.h>
#include <unistd.h>

namespace clientkit {

CWakePipe::CWakePipe() {
  if (pipe2(m_fd, O_NONBLOCK | O_CLOEXEC) != 0) m_fd[0] = m_fd[1] = -1;
}

CWakePipe::~CWakePipe() {
  for (int fd : m_fd)
    if (fd >= 0) close(fd);
}

void CWakePipe::Signal() {
  if (m_fd[1] < 0) return;
  const char one = 1;
  // A full pipe already holds a wake-up.
  [[maybe_unused]] const ssize_t n = write(m_fd[1], &one, 1);
}

void CWakePipe::Drain() {
  if (m_fd[0] < 0) return;
  char buf[64];
  // The non-blocking read fails once the pipe is empty, which ends the loop.
  while (read(m_fd[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace clientkit
