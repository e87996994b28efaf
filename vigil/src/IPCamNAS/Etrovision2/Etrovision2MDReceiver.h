// CEtrovision2MDReceiver reads an Etrovision2 device's notification stream
// ("/config/notify_stream.cgi", text written at the device's own pace) and
// reports motion: a read holding "md1=off" or "keep_alive" reports off,
// else one holding "md1=on" reports on. Reads are judged over whole lines:
// an unfinished last line waits for the next read (and counts when the
// device closes the stream).
//
// The receiver reconnects by itself, never two connects closer than the
// timing table's reconnectSpacingMs (20 s), until Disconnect. The status
// line of the answer is not judged: a device that refuses the account sends
// no motion text.
//
// Threads: Connect and Disconnect on the owner's thread; the callback on the
// worker.
#pragma once

#include "IPCamNAS/CamKit/CamLines.h"
#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

class CEtrovision2MDReceiver : public CCamStreamReceiver {
 public:
  CEtrovision2MDReceiver();
  ~CEtrovision2MDReceiver() override;

  // FALSE when running or for a host or credentials not terminated within
  // 128 bytes; else starts the worker. fn may be null.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, fnMotionCallback fn,
               long ID);

  // The report one piece of text asks for: -1 none, else FALSE or TRUE.
  static int MotionOf(const char* text);

 private:
  void RunStream() override;
  void ReadSession() override;
  void Judge(const std::string& text);

  fnMotionCallback m_fn = nullptr;
  long m_ID = 0;
  CCamLineJoiner m_lines{1024};  // the worker's
};
