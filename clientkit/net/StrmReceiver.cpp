#include "clientkit/net/StrmReceiver.h"

namespace clientkit {

void CStrmReceiver::Start() {
  if (!m_bStarted) m_bStarted = Create() == TRUE;
}

void CStrmReceiver::Stop() {
  if (!m_bStarted) return;
  CallWorker(0);
  Close(10000, FALSE);
  m_bStarted = false;
}

}  // namespace clientkit
