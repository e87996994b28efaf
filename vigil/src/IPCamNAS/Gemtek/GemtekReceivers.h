// The Gemtek family's receivers.
//
// CGemtekIOHandler polls "/cgi-bin/gpio.cgi?action=get" every ioPollMs
// ("di1.status=1" and "do1.status=0" lines) and reports input 1 and output
// 1 with UPDATE_DI_DO after every answered poll, changed or not; after a
// failed one it waits ioBackoffMs.
//
// CGemtekMjpegReceiver reads the camera's second channel as multipart JPEG
// ("GET /channel2") and feeds every picture to one sink and every third
// (the 1st, 4th, 7th ...) to the other. The first failure ends it: the
// camera monitor restarts the sub-stream. A part without a length ends the
// stream; one over 8,191,999 bytes is read and dropped.
//
// Threads: settings, Create/Connect and Release/Disconnect on the driver's
// thread; the sinks and the I/O callback on the worker.
#pragma once

#include "IPCamNAS/CamKit/CamIOPoller.h"
#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

class CGemtekIOHandler : public CCamIOPoller {
 public:
  ~CGemtekIOHandler() override;

  // FALSE without a worker when there is no input (or one runs already).
  BOOL Create(int inputNum, int outputNum) { return StartPolling(inputNum, outputNum); }

  // The value after key, past blanks, CR, LF and double quotes, up to CR,
  // LF, a double quote, a blank, '<' or the end, into out (outSize bytes;
  // a longer value is refused). FALSE, out untouched, without the key.
  static BOOL GetParameterAsString3(const char* text, const char* key, char* out, int outSize);

 protected:
  DWORD Poll() override;
};

class CGemtekMjpegReceiver : public CCamStreamReceiver {
 public:
  CGemtekMjpegReceiver();
  ~CGemtekMjpegReceiver() override;

  // bufferSize must be positive. FALSE when running already, for texts not
  // terminated within 128 bytes or without memory.
  BOOL Connect(const char* hostIP, const char* base64Auth, long port, long bufferSize, fnDataCallback every,
               fnDataCallback everyThird, LPVOID context);

 private:
  void RunStream() override;

  fnDataCallback m_SubStreamfn = nullptr;
  fnDataCallback m_SubStreamMinfn = nullptr;
  LPVOID m_context = nullptr;
};
