// Sub-stream frames, motion and digital I/O reports of the drivers and I/O
// boxes. None of these takes the camera's data lock: sub-stream frames touch
// only the driver's sub-stream fields and the sub-stream pools, and the
// signal reports write single 32-bit words.
#include <cstring>

#include "base/Globals.h"
#include "core/CameraControl.h"
#include "core/DataCallback.h"
#include "core/FrameSinks.h"
#include "core/IPCamBaseLite.h"
#include "core/IPCamStatus.h"

void QCIFDataCallback(BYTE* frame, int length, BOOL isAudio, DWORD msTime, LPVOID camera) {
  DSDataCallback(kDUAL_STREAM_QCIF, frame, length, isAudio, msTime, camera);
}

void CIFDataCallback(BYTE* frame, int length, BOOL isAudio, DWORD msTime, LPVOID camera) {
  DSDataCallback(kDUAL_STREAM_CIF, frame, length, isAudio, msTime, camera);
}

void DSDataCallback(DUAL_STREAM_TYPE kind, BYTE* frame, int length, BOOL isAudio, DWORD msTime, LPVOID camera) {
  ILivePacketSink* live = LivePacketSink();
  if (isAudio || !camera || !live) return;
  if (kind != kDUAL_STREAM_QCIF && kind != kDUAL_STREAM_CIF) return;
  CIPCamBaseLite* cam = static_cast<CIPCamBaseLite*>(camera);
  const long id = cam->GetID();
  if (!IsCameraChannel(id)) return;
  cam->SetDualStreamingConnectStatus(kind, qvCamConnected);
  cam->SetCurrDSPacketTime(kind, msTime);
  ZyloPacketHeader h;
  h.tag = ZYLO_PACKET_TAG;
  h.packet_type = kPACKET_TYPE_I;
  h.time_stamp = cam->EvaluateDSPacketTimeDiff(kind);
  h.packet_size = static_cast<DWORD>(length);
  BYTE header[sizeof(h)];
  memcpy(header, &h, sizeof(h));
  live->PutLivePacket(kind == kDUAL_STREAM_CIF ? kLiveSourceCIF : kLiveSourceQCIF, id, header, sizeof(header), frame,
                      length, FALSE, g_RecordingStatus[id].load());
}

void MotionCallback(long cameraID, BOOL on) {
  if (ICameraControl* cams = CameraControl()) cams->SetMotionValue(cameraID, on);
}

void IOStatusCallback(DWORD inputs, DWORD outputs, LPVOID camera, UPDATE_IO_STATUS which) {
  if (!camera) return;
  CIPCamBaseLite* cam = static_cast<CIPCamBaseLite*>(camera);
  const long id = cam->GetID();
  if (!IsCameraChannel(id)) return;
  if (which == UPDATE_DI || which == UPDATE_DI_DO) {
    // A NormalClose pin's mask bit turns an opened contact into an alert.
    g_statInfo.g_dwDIAlert[id] = inputs ^ g_statInfo.g_dwInputMask[id];
  }
  if (which == UPDATE_DO || which == UPDATE_DI_DO) {
    g_statInfo.g_dwDOStatus[id] = outputs;
    cam->SetDOStatusBits(outputs);
  }
}

void IOBOXIOStatusCallback(DWORD inputs, DWORD outputs, DWORD ioBoxID, void* context) {
  if (!context) return;
  for (int i = 0; i < NUM_OF_IOBOX; ++i) {
    if (g_statInfo.g_IOBOXDeviceID[i] != ioBoxID) continue;
    const int slot = MAX_NUM_OF_IPCAM + i;
    g_statInfo.g_dwDIAlert[slot] = inputs ^ g_statInfo.g_dwInputMask[slot];
    g_statInfo.g_dwDOStatus[slot] = outputs;
    return;
  }
}
