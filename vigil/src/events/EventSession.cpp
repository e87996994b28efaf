/*
 * Sends queued events and device states to one central client as text messages and handles the one
 * command that client may send. Other threads fill two bounded queues, and the session's thread
 * takes one entry from each per turn, then polls the socket and waits briefly for a request. A
 * failed send or any received command moves the thread to a second loop, where the state is
 * ES_DEAD and it only answers requests until told to stop. The queues are touched only under
 * m_CritSec; the state is atomic and read without it.
 */
#include "events/EventSession.h"

#include <cstdio>
#include <cstring>

#include "base/Globals.h"
#include "base/QvAssert.h"
#include "events/EventActionManager.h"
#include "events/MailSettings.h"

namespace {

const int kMaxLine = 2048;

}  // namespace

CEventSession::CEventSession() {}

CEventSession::~CEventSession() {
  // Set before the stop request, so a thread still in its sending loop leaves it at the next
  // check; both loops of ThreadProc answer ES_CMD_STOP.
  m_evtThreadExit.Set();
  if (ThreadExists()) {
    CallWorker(ES_CMD_STOP);
    CQvThread::Close(10000, FALSE);
  }
}

SessionInfo CEventSession::GetInfo() {
  SessionInfo info;
  GetPeerAddress(info.IP);
  info.State = m_ESState.load();
  return info;
}

void CEventSession::QueueEvent(const CMEventDesc& desc) {
  CQvAutoLock lock(&m_CritSec);
  if (m_EventQueue.size() >= kMaxQueued) {
    QV_ASSERT_FAILF("central session: event queue full, oldest dropped");
    m_EventQueue.pop_front();
  }
  m_EventQueue.push_back(desc);
}

void CEventSession::QueueDeviceStatus(const CMDeviceStatus& status) {
  CQvAutoLock lock(&m_CritSec);
  if (m_DevStatusQueue.size() >= kMaxQueued) {
    QV_ASSERT_FAILF("central session: device state queue full, oldest dropped");
    m_DevStatusQueue.pop_front();
  }
  m_DevStatusQueue.push_back(status);
}

std::vector<CMEventDesc> CEventSession::QueuedEvents() {
  CQvAutoLock lock(&m_CritSec);
  return std::vector<CMEventDesc>(m_EventQueue.begin(), m_EventQueue.end());
}

std::vector<CMDeviceStatus> CEventSession::QueuedDeviceStates() {
  CQvAutoLock lock(&m_CritSec);
  return std::vector<CMDeviceStatus>(m_DevStatusQueue.begin(), m_DevStatusQueue.end());
}

int CEventSession::GetDeviceID(CENTRAL_EVENT_TYPE eType, int iChannelID, const QvString& szEventDesc) {
  const int t = static_cast<int>(eType);
  // Channel 3 gives 10003.
  if ((t >= 0 && t <= 5) || t == Central_Event_SignalLost) return 10000 + iChannelID;
  if (t == Central_Digital_Input) {
    int camera = 0, input = 0;
    unsigned box = 0;
    // The text alone decides here, not iChannelID: "Camera 2 - Input:3" gives 60000 + 32 * 1 + 3 =
    // 60035.
    if (sscanf(szEventDesc.c_str(), "Camera %d - Input:%d", &camera, &input) == 2)
      return 60000 + 32 * (camera - 1) + input;
    // The box number only has to parse; the lookup goes by iChannelID and the input. Without an
    // engine the id is -1.
    if (sscanf(szEventDesc.c_str(), "IOBox %u - Input:%d", &box, &input) == 2) {
      CEventActionManager* engine = g_pEventManager;
      return engine ? static_cast<int>(engine->Registry().GetIOPinID(iChannelID, input, 1)) : -1;
    }
    QV_ASSERT_FAILF("central input event \"%s\" names no device", szEventDesc.c_str());
    return 60000;
  }
  if (t == 100 || t == 101 || (t >= 300 && t <= 319)) return 100;
  return 0;
}

bool CEventSession::SendMessage(const QvString& text) {
  // A send failure arrives as a thrown int and becomes false here, so it ends the session's loop
  // instead of leaving the thread.
  try {
    SendStr(text);
    return true;
  } catch (int) {
    return false;
  }
}

// TRUE means the loop may go on, which includes an empty queue; FALSE means the send failed. The
// entry is copied out and removed before sending, so producers never wait on the network, and an
// entry whose send fails is not queued again.
BOOL CEventSession::CheckEventQueue() {
  CMEventDesc desc;
  {
    CQvAutoLock lock(&m_CritSec);
    if (m_EventQueue.empty()) return TRUE;
    desc = m_EventQueue.front();
    m_EventQueue.pop_front();
  }
  const CDateTime& t = desc.dtEventTime;
  QvString text;
  text.Format(
      "EVENT QVEN/1.0\r\nType:%d\r\nDeviceID:%d\r\nChannel:%d\r\nEventDesc:%s\r\nYear:%d\r\nMonth:%d\r\nDay:%d\r\n"
      "Hour:%d\r\nMinute:%d\r\nSecond:%d\r\nEnable:%d\r\n\r\n",
      static_cast<int>(desc.eType), GetDeviceID(desc.eType, desc.iChannel, desc.szEventDesc), desc.iChannel,
      desc.szEventDesc.c_str(), t.GetYear(), t.GetMonth(), t.GetDay(), t.GetHour(), t.GetMinute(), t.GetSecond(),
      static_cast<int>(desc.bEnable));
  return SendMessage(text) ? TRUE : FALSE;
}

BOOL CEventSession::CheckDeviceStatusQueue() {
  CMDeviceStatus status;
  {
    CQvAutoLock lock(&m_CritSec);
    if (m_DevStatusQueue.empty()) return TRUE;
    status = m_DevStatusQueue.front();
    m_DevStatusQueue.pop_front();
  }
  QvString text;
  text.Format("DEVICESTATUS QVEN/1.0\r\nDeviceID:%d\r\nStatus:%d\r\n\r\n", status.iDeviceID, status.iStatus);
  return SendMessage(text) ? TRUE : FALSE;
}

void CEventSession::ReturnError(int errorCode) {
  QvString text;
  // The result can be ignored: the caller ends the session after any command.
  SendMessage(text.Format("QVEN/1.0 %d\r\n\r\n", errorCode));
}

void CEventSession::UserLogout() { SendMessage("QVEN/1.0 200 OK\r\n\r\n"); }

BOOL CEventSession::ReceiveCmdPacket() {
  // A zero wait keeps a silent client from delaying the queues; this is the only path that returns
  // TRUE.
  if (!ReadSelect(0)) return TRUE;
  QvString line, headers;
  SetReadDeadline(m_timings.requestMs);
  try {
    ReadUntil(line, "\r\n", kMaxLine);
    ReadUntil(headers, "\r\n\r\n", kMaxLine);
  } catch (int) {
    ClearReadDeadline();
    return FALSE;
  }
  ClearReadDeadline();
  // Three words: the method (15), an unused one (259), the version (9);
  // a longer word is refused like any other wrong command.
  const std::vector<QvString> words = SplitPieces(line, " \r\n");
  const bool fits = words.size() == 3 && words[0].size() <= 15 && words[1].size() <= 259 && words[2].size() <= 9;
  // Method and version must match exactly, case included; the second word is ignored.
  if (fits && words[2] == "QVEN/1.0" && words[0] == "USERLOGOUT") UserLogout();
  else ReturnError(500);
  return FALSE;
}

DWORD CEventSession::ThreadProc() {
  m_ESState = ES_RUNNING;
  SetSendTimeout(m_timings.sendDeadlineMs);
  for (;;) {
    if (!CheckEventQueue()) break;
    if (!CheckDeviceStatusQueue()) break;
    if (!ReceiveCmdPacket()) break;
    if (m_evtThreadExit.Check()) break;
    DWORD request = 0;
    // This wait also paces the loop: at 10 ms a turn, a full queue of 1000 events needs at least
    // about 10 seconds to drain.
    if (WaitRequest(m_timings.cycleMs, &request)) {
      Reply(0);
      if (request == ES_CMD_STOP) {
        m_ESState = ES_DEAD;
        return 0;
      }
    }
  }
  // Set before the second loop, so IsWorking turns false while the thread still lives to answer
  // the destructor's stop request.
  m_ESState = ES_DEAD;
  for (;;) {
    DWORD request = 0;
    if (WaitRequest(10, &request)) {
      Reply(0);
      if (request == ES_CMD_STOP) return 0;
    }
  }
}
