#include "support/NetNamespace.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>

namespace vigiltest {

CNetnsScope::CNetnsScope(const std::string& name) {
  m_home = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  const int fd = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  m_ok = m_home >= 0 && fd >= 0 && setns(fd, CLONE_NEWNET) == 0;
  if (fd >= 0) close(fd);
}

CNetnsScope::~CNetnsScope() {
  if (m_home >= 0) {
    if (setns(m_home, CLONE_NEWNET) != 0) abort();  // the test process must never stay in a made-up network
    close(m_home);
  }
}

}  // namespace vigiltest
