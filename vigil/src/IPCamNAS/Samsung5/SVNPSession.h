// CSVNPSession: one TCP connection of an SVNP device (the device or the
// media connection). A refused connect is not reported by Connect; it shows
// at the first send or read. Reads wait at most the kit's receive wait.
//
// Threads: the device's owner (the receiver's worker) connects, sends,
// reads and closes; Shutdown may come from another thread to end a read in
// progress at once, and keeps later connects from opening until Reopen.
// m_mutex guards the handle's changes against that Shutdown.
#pragma once

#include <mutex>

#include "base/SocketHelper_linux.h"
#include "base/Types.h"

class CSVNPSession {
 public:
  CSVNPSession() = default;
  ~CSVNPSession() { Disconnect(); }
  CSVNPSession(const CSVNPSession&) = delete;
  CSVNPSession& operator=(const CSVNPSession&) = delete;

  // Closes an open connection, then connects (the kit's connect bound); 0.
  int Connect(const char* host, int port, int protocol);
  // All of count bytes; 0, or -1 when no connection is open or the send failed.
  int Send(const BYTE* data, int count);
  // Exactly count bytes; 0, -1 when no connection is open or the read failed
  // (error, time-out, closed), -2 without a buffer.
  int Receive(BYTE* buffer, int count);
  // TRUE when data can be read within ms.
  bool Readable(DWORD ms);
  int Disconnect();
  // Wakes a read of another thread; connects fail until Reopen.
  void Shutdown();
  void Reopen();
  // The session always holds its socket object.
  bool IsConnected() const { return true; }

 private:
  std::mutex m_mutex;  // guards the handle's changes and m_shut
  bool m_shut = false;
  CSocketHelper m_socket{false};
};
