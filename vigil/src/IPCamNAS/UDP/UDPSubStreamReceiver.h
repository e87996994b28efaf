// CUDPSubStreamReceiver: the CIF and QCIF sub-streams of a UDP camera whose
// main stream is not MJPEG and whose second stream could not be set up. It
// fetches VGA snapshots ("/nvc-cgi/operator/snapshot.fcgi"), one connection
// each, only when one of the two sub-streams is due, and paces each by
// picture size (CCamRatePacer: 37,500 and 12,500 bytes a second). A
// snapshot without "Content-Length:" cannot be taken whole and is dropped;
// one larger than the buffer may grow to (8,191,999 bytes) is read past and
// dropped. Refused connects are tried again at once; a broken fetch waits
// failurePauseMs.
//
// Threads: Connect and Disconnect on the owner's thread; the callbacks on
// the worker.
#pragma once

#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

class CUDPSubStreamReceiver : public CCamStreamReceiver {
 public:
  CUDPSubStreamReceiver();
  ~CUDPSubStreamReceiver() override;

  // FALSE when running, for a host or credentials not terminated within
  // 128 bytes, or a buffer of bufferSize bytes that cannot be had.
  BOOL Connect(int modelIndex, const char* host, const char* base64Auth, long port, long channel, long bufferSize,
               fnDataCallback low, fnDataCallback min, void* context);

  // The snapshot request with the credentials.
  QvString SnapshotRequest() const;
  int BufferSize() const { return m_buffer.Size(); }

 protected:
  void RunStream() override;

 private:
  // One fetch of a due turn that began at now; false when it broke.
  bool Fetch(const QvString& request, DWORD now);

  fnDataCallback m_SubStreamLowfn = nullptr;
  fnDataCallback m_SubStreamMinfn = nullptr;
  void* m_SubStreamcontext = nullptr;
  CCamRatePacer m_low{37500};
  CCamRatePacer m_min{12500};
};
