// CPixordMDReceiver reads a Pixord camera's motion stream
// ("/cgi-bin/admin/motioninfo", parts ended by "\r\n--motinfo\r\n", each
// with "group", "level" and "sensitivity") and reports the motion state of
// every part, changed or not: on when the part names a group and its level
// is at least 100 - sensitivity (both 0 or more).
//
// A camera that cannot be reached at the first connect is not tried again
// until the next Connect. After that the receiver reconnects by itself, never
// two connects closer than the timing table's reconnectSpacingMs (20 s).
// A part of more than 2048 bytes counts as a broken stream.
//
// The driver holds one but never connects it: no Pixord model declares
// motion detection.
//
// Threads: Connect and Disconnect on the owner's thread; the callback on the
// worker.
#pragma once

#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

class CPixordMDReceiver : public CCamStreamReceiver {
 public:
  CPixordMDReceiver();
  ~CPixordMDReceiver() override;

  // FALSE when running or for a host or credentials not terminated within
  // 128 bytes.
  BOOL Connect(int modelIndex, const char* hostIP, const char* base64Auth, long port, long channel, fnMotionCallback fn,
               long ID);

  // The motion state one part gives.
  static BOOL MotionOf(const char* part);

 private:
  void RunStream() override;
  void ReadSession() override;

  fnMotionCallback m_fn = nullptr;
  long m_ID = 0;
};

// The number after key, blanks, CR or LF, '=' and blanks, CR or LF, up to a
// blank, CR, LF, ';', '&' or the end; FALSE, value untouched, without one.
BOOL PixordMDGetOptionsAsInt(const char* text, const char* key, int& value);
