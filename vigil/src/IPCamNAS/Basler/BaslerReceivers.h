// The Basler family's receivers.
//
// CBaslerIOHandler asks the parameter interface for input pin 0 and output
// pin 0 in one request every ioPollMs and reports both with UPDATE_DI_DO
// after every answered poll, changed or not; after a failed one it waits
// ioBackoffMs.
//
// CBaslerMjpegReceiver reads "GET /cgi-bin/mjpeg?" as multipart JPEG and
// hands each picture to the frame callback. A refused connection or a
// broken stream is tried again 50 ms later; five failures in a row without
// a picture between them end the receiving until Disconnect. A part without
// a length breaks the stream; one over 8,191,999 bytes is read and dropped.
// The motion callback is kept for the driver's sake: the motion text comes
// inside the pictures, which the frame path reads.
//
// Threads: settings, Create/Connect and Release/Disconnect on the driver's
// thread; the callbacks on the worker.
#pragma once

#include "IPCamNAS/CamKit/CamIOPoller.h"
#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

class CBaslerIOHandler : public CCamIOPoller {
 public:
  ~CBaslerIOHandler() override;

  // FALSE without a worker when there is no input (or one runs already).
  BOOL Create(int inputNum, int outputNum) { return StartPolling(inputNum, outputNum); }

  // The value after opt, past blanks, CR, LF and double quotes, up to CR,
  // LF, a double quote, a blank, '<' or the end, into ret (retSize bytes;
  // a longer value is cut). ret is emptied first; FALSE without opt.
  static BOOL GetParameterAsString4(const char* header, const char* opt, char* ret, int retSize);

 protected:
  DWORD Poll() override;
};

class CBaslerMjpegReceiver : public CCamStreamReceiver {
 public:
  CBaslerMjpegReceiver();
  ~CBaslerMjpegReceiver() override;

  // FALSE when running already, for texts not terminated within 128 bytes,
  // a bufferSize that is not positive, or without memory. A channel of 0 or
  // less starts a worker that never connects.
  BOOL Connect(const char* hostIP, const char* base64Auth, long port, long channel, long bufferSize, fnDataCallback fn,
               LPVOID context, fnMotionCallback fnMotion, long ID, BOOL bEnableAudio);

 private:
  void RunStream() override;
  void ReadPictures(int& failures);

  fnDataCallback m_fn = nullptr;
  LPVOID m_context = nullptr;
  fnMotionCallback m_fnMotion = nullptr;
  long m_ID = 0;
  BOOL m_bEnableAudio = FALSE;
};
