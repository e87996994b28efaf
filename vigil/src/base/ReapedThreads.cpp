#include "base/ReapedThreads.h"

CReapedThreads::~CReapedThreads() { JoinAll(); }

void CReapedThreads::Start(std::function<void()> job) {
  ReapEnded();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  CMutexLock lock(m_lock);
  m_threads.push_back({std::thread([job = std::move(job), ended] {
                         job();
                         *ended = true;
                       }),
                       ended});
}

std::vector<CReapedThreads::Thread> CReapedThreads::Take(bool all) {
  std::vector<Thread> taken;
  CMutexLock lock(m_lock);
  for (auto it = m_threads.begin(); it != m_threads.end();) {
    if (all || it->ended->load()) {
      taken.push_back(std::move(*it));
      it = m_threads.erase(it);
    } else {
      ++it;
    }
  }
  return taken;
}

void CReapedThreads::ReapEnded() {
  for (Thread& t : Take(false)) t.thread.join();
}

void CReapedThreads::JoinAll() {
  // A job may have started another while the first ones were joined.
  for (std::vector<Thread> taken = Take(true); !taken.empty(); taken = Take(true))
    for (Thread& t : taken) t.thread.join();
}

size_t CReapedThreads::Count() {
  CMutexLock lock(m_lock);
  return m_threads.size();
}
