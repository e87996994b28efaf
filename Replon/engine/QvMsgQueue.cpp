/*
 * Guards a list of commands with one lock, filled at the tail by Post and emptied at the head by
 * Take.
 */
#include "Replon/engine/QvMsgQueue.h"

namespace replon {

void CQvMsgQueue::Post(int type, intptr_t param1, intptr_t param2, bool supersede) {
  {
    clientkit::CCritSecLock lock(m_lock);
    if (supersede) {
      for (QV_THREAD_MESSAGE& m : m_list) {
        // Superseded records stay in the list, so Count still includes them and Take still returns
        // them.
        if (m.type == type) m.type = 0;
      }
    }
    m_list.push_back(QV_THREAD_MESSAGE{type, param1, param2});
  }
  if (m_wake) m_wake();
}

bool CQvMsgQueue::Take(QV_THREAD_MESSAGE& msg) {
  clientkit::CCritSecLock lock(m_lock);
  if (m_list.empty()) return false;
  msg = m_list.front();
  m_list.pop_front();
  return true;
}

int CQvMsgQueue::Count() {
  clientkit::CCritSecLock lock(m_lock);
  return static_cast<int>(m_list.size());
}

}  // namespace replon
