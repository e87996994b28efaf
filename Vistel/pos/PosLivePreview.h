// CPosLivePreview: the live picture of one camera of a recorder for the POS
// dialogs: one QVSP 2.0 live session, video only, whose decoded pictures
// are turned into 32-bit blue, green, red pixels (rows top down) and kept,
// the newest replacing an untaken one, until the window's timer takes it.
//
// Threads: Open, Close and TakeFrame from the window's thread; the
// session's decoder thread puts pictures in under the slot's lock.
#pragma once

#include <mutex>
#include <vector>

#include "base/Mutex.h"
#include "base/Types.h"

namespace clientkit {
class CQVSPLiveClient;
}

namespace vistel {

class CRemoteServer;

class CPosLivePreview {
 public:
  CPosLivePreview() = default;
  ~CPosLivePreview() { Close(); }
  CPosLivePreview(const CPosLivePreview&) = delete;
  CPosLivePreview& operator=(const CPosLivePreview&) = delete;

  // Opens a session for the server's camera at cameraIndex (its live
  // path), unless one is open. 0 on success, else the session's connect
  // result, 606 when no decoder could be made or the stream header is too
  // long, 404 when the camera does not exist.
  int Open(CRemoteServer& server, int cameraIndex);
  void Close();
  bool IsOpen() const { return m_pClient != nullptr; }
  // The newest picture since the last take; false when there is none.
  bool TakeFrame(std::vector<BYTE>& pixels, int& width, int& height);
  // Pictures replaced before they were taken.
  int Dropped() const;

 private:
  static void OnVideo(int channel, BYTE* picture, int width, int height, void* user);
  static void OnAudio(int, BYTE*, int, int, int, int, void*) {}

  clientkit::CQVSPLiveClient* m_pClient = nullptr;
  mutable CMutex m_slotLock;
  std::vector<BYTE> m_slot GUARDED_BY(m_slotLock);
  int m_nWidth GUARDED_BY(m_slotLock) = 0;
  int m_nHeight GUARDED_BY(m_slotLock) = 0;
  bool m_bFull GUARDED_BY(m_slotLock) = false;
  int m_nDropped GUARDED_BY(m_slotLock) = 0;
};

}  // namespace vistel
