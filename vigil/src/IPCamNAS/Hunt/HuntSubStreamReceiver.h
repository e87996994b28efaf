// CHuntSubStreamReceiver feeds the two low-rate sub-streams (CIF and QCIF)
// of a Hunt channel with single JPEG pictures of the camera's second
// stream, fetched one per connection. Each sub-stream takes pictures at the
// rate its byte budget allows (37,500 bytes/s for CIF, 12,500 for QCIF,
// between 0.1 and 10 pictures/s); one picture serves both when both are due.
// Answers that are not JPEG pictures are skipped; failed fetches retried
// after a pause. It never idles: every turn is a new connection.
//
// Threads: Connect/Disconnect on the driver's thread; callbacks on the
// receiver's thread.
#pragma once

#include <atomic>

#include "IPCamNAS/Hunt/HuntStream.h"
#include "core/DataCallback.h"

class CHuntSubStreamReceiver : public CHuntStreamReceiver {
 public:
  CHuntSubStreamReceiver();
  ~CHuntSubStreamReceiver() override;

  BOOL Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel, BOOL videoServer,
               long bufferSize, fnDataCallback cifFn, fnDataCallback qcifFn, LPVOID context);

 protected:
  void RunStream() override;

 private:
  // One picture into the buffer; its length, -1 on failure.
  int Fetch(const QvString& request);

  std::atomic<fnDataCallback> m_SubStreamLowfn;
  std::atomic<fnDataCallback> m_SubStreamMinfn;
  std::atomic<LPVOID> m_SubStreamcontext;
};
