#include "base/WaitCancel_linux.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace {

thread_local const CQvWaitCancel* t_cancel = nullptr;

}  // namespace

CQvWaitCancel::CQvWaitCancel() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CQvWaitCancel::~CQvWaitCancel() {
  if (m_fd >= 0) close(m_fd);
}

void CQvWaitCancel::Set(bool raised) {
  CMutexLock lock(m_mutex);
  if (raised == m_raised || m_fd < 0) return;
  m_raised = raised;
  uint64_t value = 1;
  // The counter is only ever 0 or 1 here: readable exactly while raised.
  ssize_t n = raised ? write(m_fd, &value, sizeof(value)) : read(m_fd, &value, sizeof(value));
  (void)n;
}

void QvSetThreadWaitCancel(const CQvWaitCancel* cancel) { t_cancel = cancel; }

int QvThreadWaitCancelFd() { return t_cancel != nullptr ? t_cancel->Fd() : -1; }
