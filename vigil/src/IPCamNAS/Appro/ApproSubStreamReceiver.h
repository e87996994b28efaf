// CApproSubStreamReceiver: the CIF and QCIF sub-streams of an Appro camera
// whose main stream is MPEG-4 or H.264. It pulls single pictures from
// "/dms.jpg", one connection each, only when one of the two sub-streams is
// due, and paces each sub-stream by picture size (CCamRatePacer: 37,500 and
// 12,500 bytes a second). Refused connects are tried again at once; a
// broken fetch waits failurePauseMs. It never gives up by itself.
//
// Threads: Connect and Disconnect on the owner's thread; the callbacks on
// the worker.
#pragma once

#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

class CApproSubStreamReceiver : public CCamStreamReceiver {
 public:
  CApproSubStreamReceiver();
  ~CApproSubStreamReceiver() override;

  // FALSE when running, for a host not terminated within 128 bytes or a
  // picture buffer of bufferSize bytes that cannot be had.
  BOOL Connect(int modelIndex, const char* host, long port, long channel, long bufferSize, fnDataCallback low,
               fnDataCallback min, void* context);

  static QvString PictureRequest(long channel);

 protected:
  void RunStream() override;

 private:
  // One fetch; false when it broke.
  bool Fetch(const QvString& request);

  fnDataCallback m_SubStreamLowfn = nullptr;
  fnDataCallback m_SubStreamMinfn = nullptr;
  void* m_SubStreamcontext = nullptr;
  DWORD m_dwLastFrameTime = 0;
  CCamRatePacer m_low{37500};
  CCamRatePacer m_min{12500};
};
