// CEventSession: one logged-in central management client. It owns the
// socket of the client's USERLOGIN connection and a thread that pushes the
// queued events (EVENT) and device states (DEVICESTATUS), one of each per
// ~10 ms turn, and answers the client's logout; any command, a failed or
// late send ends the session (ES_DEAD), and the server reaps it.
//
// Threads: the producers (event and reporter threads, under the server's
// session lock) queue; only the session's thread sends. m_CritSec guards the
// queues and is never held while sending. Each queue keeps at most
// kMaxQueued entries, dropping the oldest with an assertion line.
#pragma once

#include <atomic>
#include <deque>
#include <vector>

#include "base/SocketHelper_linux.h"
#include "base/wxutil_linux.h"
#include "events/CentralEvents.h"

enum ES_State { ES_INIT = 0, ES_RUNNING = 1, ES_DEAD = 2 };
enum EventSessionCmd { ES_CMD_STOP = 0 };

struct SessionInfo {
  QvString IP;
  ES_State State = ES_INIT;
};

struct EventSessionTimings {
  DWORD cycleMs = 10;
  DWORD sendDeadlineMs = 5000;  // one message as a whole
  DWORD requestMs = 10000;      // a client command's line and headers as a whole
};

class CEventSession : public CSocketHelper, public CQvThread {
 public:
  static constexpr size_t kMaxQueued = 1000;

  CEventSession();
  // Ends the loop, stops the thread (10 s at most), drops what is queued;
  // the socket is closed.
  ~CEventSession() override;

  void SetNo(DWORD no) { m_dwNo = no; }
  DWORD GetNo() const { return m_dwNo; }
  void SetTimings(const EventSessionTimings& t) { m_timings = t; }

  BOOL IsWorking() const { return m_ESState.load() != ES_DEAD; }
  SessionInfo GetInfo();
  void QueueEvent(const CMEventDesc& desc);
  void QueueDeviceStatus(const CMDeviceStatus& status);
  // Tests: copies of the queued events and device states, oldest first.
  std::vector<CMEventDesc> QueuedEvents();
  std::vector<CMDeviceStatus> QueuedDeviceStates();

  // The DeviceID of a pushed event: cameras 10000 + channel, inputs their
  // pin id, system events 100, else 0.
  static int GetDeviceID(CENTRAL_EVENT_TYPE eType, int iChannelID, const QvString& szEventDesc);

 protected:
  DWORD ThreadProc() override;

 private:
  BOOL CheckEventQueue();
  BOOL CheckDeviceStatusQueue();
  BOOL ReceiveCmdPacket();
  void ReturnError(int errorCode);
  void UserLogout();
  bool SendMessage(const QvString& text);  // false when the send failed

  DWORD m_dwNo = 0;
  EventSessionTimings m_timings;
  CQvCritSec m_CritSec;
  std::deque<CMEventDesc> m_EventQueue GUARDED_BY(m_CritSec);
  std::deque<CMDeviceStatus> m_DevStatusQueue GUARDED_BY(m_CritSec);
  CQvEvent m_evtThreadExit{TRUE};
  std::atomic<ES_State> m_ESState{ES_INIT};
};
