// The stream-receiver interface of the live engine and its sessions: a
// worker thread that reads one stream, with the flags its owner polls.
//
// Threads: Start, Stop, SetServer and Connect on the owner's thread; the
// worker reads and sets the flags (atomics), which any thread may poll.
#pragma once

#include <atomic>

#include "base/QvString_linux.h"
#include "base/Types.h"
#include "clientkit/net/QvThread.h"

namespace clientkit {

class CStrmReceiver : public CQvThread {
 public:
  CStrmReceiver() = default;
  ~CStrmReceiver() override = default;

  // Starts the thread when none runs.
  virtual void Start();
  // Asks the thread to stop and waits for it (10000 ms, never forced).
  virtual void Stop();
  virtual void Disconnect() { Stop(); }
  // true from the first receive failure on.
  virtual bool IsBroken() const { return m_bError.load(); }
  virtual int GetReceiverType() const = 0;
  virtual void SetServer(const char* host, int unused) = 0;
  virtual void Connect(int port) = 0;
  virtual void Reserved() = 0;
  virtual void SetVersion2() { m_bVersion2 = true; }
  virtual bool IsVersionV2() const { return m_bVersion2; }
  // true once for each failure since the last call.
  virtual bool IsConnectionLost() { return m_bLost.exchange(false); }
  virtual bool IsDataArrived() const { return m_bDataArrived.load(); }
  virtual void SetConnectionLost() { m_bLost = true; }

  QvString m_szServer;
  DWORD m_dwSession = 0;  // the SETUP reply's "Session:"

 protected:
  // The error and lost marks of a failed reception.
  void MarkBroken() {
    m_bError = true;
    m_bLost = true;
  }

  std::atomic<bool> m_bError{false};
  std::atomic<bool> m_bVersion2{false};
  std::atomic<bool> m_bLost{false};
  std::atomic<bool> m_bDataArrived{false};

 private:
  bool m_bStarted = false;
};

}  // namespace clientkit
