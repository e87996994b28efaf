#include "IPCamNAS/CamKit/CamTiles.h"

#include "core/DataCallback.h"

void CCamTiles::End(CIPCamBaseLite* cam, DUAL_STREAM_TYPE kind) {
  std::lock_guard<std::mutex> lock(m_lock);
  cam->SetDualStreamingConnectStatus(kind, qvCamDisconnect);
}

void CCamTiles::Deliver(CIPCamBaseLite* cam, DUAL_STREAM_TYPE kind, BYTE* data, int length, BOOL isAudio, DWORD time) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (cam->GetDualStreamingConnectStatus(kind) == qvCamDisconnect) return;
  if (kind == kDUAL_STREAM_CIF) {
    CIFDataCallback(data, length, isAudio, time, cam);
  } else {
    QCIFDataCallback(data, length, isAudio, time, cam);
  }
}
