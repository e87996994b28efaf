// CArecontReceiver: what the Arecont MJPEG and H.264 receivers share on top
// of the kit's stream receiver: the stream fields the driver or the shared
// receiver manager sets before Connect, the shared mode in which every
// picture goes to the manager's callback with its sensor, the motion
// callback, and the TFTP road's steps (motion set-up, one picture read with
// its last packet, pacing).
//
// The TFTP road asks for one picture per read request to UDP port 69 of
// the camera; the picture's last packet (the last GetLastPacketSize bytes
// the client gathered) describes it, the bytes before it are the picture.
//
// Threads: the setters and Connect/Disconnect on the owner's thread while
// no worker runs, except SetSharedParam (the frame rate is read on every
// turn) and the I-frame resets of the H.264 receiver; callbacks run on the
// worker.
#pragma once

#include <atomic>
#include <vector>

#include "IPCamNAS/Arecont/ArecontTftpUtil.h"
#include "IPCamNAS/CamKit/CamStreamReceiver.h"
#include "core/DataCallback.h"

// camIdx: the sensor from 1; receiverID and lpParam as registered.
typedef void (*fnSharedDataCallBackProc)(BYTE* pDataSrc, int size, BOOL isAudio, int camIdx, WORD receiverID,
                                         LPVOID lpParam, BOOL bHasMotion);

class CTFTPHelper;

class CArecontReceiver : public CCamStreamReceiver {
 public:
  // The raw picture with its 1024-byte margin may not pass 16 MiB.
  static constexpr uint32_t kMaxPicture = 0x1000000;

  CArecontReceiver();
  ~CArecontReceiver() override;

  // m_dwModel from the digits of the name, in order ("AV10005": 10005).
  void SetDwordModel(const char* modelName);
  DWORD GetDwordModel() const { return m_dwModel; }
  void SetSharedMode(BOOL enable) { m_bEnableSharedMode = enable; }
  void RegisterSharedDataCallBack(fnSharedDataCallBackProc fn, WORD receiverID, LPVOID lpParam);
  void RegisterMotionCallBack(fnMotionCallback fn, LONG id);

  // Stream fields, set before Connect (the frame rate also while running).
  std::atomic<int> m_Framerate{5};
  int m_Quality = 15;
  int m_Resolution = 1;  // 0 full, otherwise half
  int m_dx0 = 0, m_dy0 = 0, m_dx1 = 1600, m_dy1 = 1200;
  LITE_PROTOCOL m_Protocol = LITE_PROTOCOL_UDP;

 protected:
  // The picture read of one TFTP turn.
  enum ReadResult { READ_PICTURE, READ_EMPTY, READ_FAILED, READ_TOO_BIG, READ_STOP };

  // Worker: the session number for a road's requests.
  void NewSession();
  // Worker: model probe (register 122, and 98 for the panoramic pair) as
  // the H.264 receiver makes it; the model number found.
  DWORD ProbeModel();
  // Worker: motion thresholds of each sensor from the camera, detection
  // switched on there.
  void SetUpMotion(ArecontTftpUtil& util);
  // Worker: one TFTP read of request; on READ_PICTURE the picture is in
  // m_raw and its last packet in m_last.
  ReadResult ReadPicture(CTFTPHelper& tftp, const QvString& request);
  // Worker: the picture rebuilt into the buffer; its length, or -1.
  int Rebuild(ArecontTftpUtil& util);
  // Worker: waits out the rest of the frame period from the turn's start;
  // TRUE when a stop came.
  bool Pace(DWORD startMs, DWORD frameMs);
  // Worker: idles until the stop request.
  void Idle();
  const char* ResolutionText() const { return m_Resolution != 0 ? "half" : "full"; }
  // The picture to the shared callback, else to m_fn and the motion callback.
  void Deliver(BYTE* data, int length, int sensor, BOOL motion);

  DWORD m_dwModel = 0xFFFFFFFF;
  long m_nCam = 1;
  std::atomic<BOOL> m_bEnableSharedMode{FALSE};
  std::atomic<fnSharedDataCallBackProc> m_SharedCallBackFunc{nullptr};
  std::atomic<LPVOID> m_SharedReceiverMgrContext{nullptr};
  std::atomic<WORD> m_wReceiverID{0};
  fnDataCallback m_fn = nullptr;
  LPVOID m_context = nullptr;
  std::atomic<fnMotionCallback> m_fnMotion{nullptr};
  std::atomic<LONG> m_MotionID{0};
  unsigned m_SSN = 1;
  // Worker: the raw picture and its last packet; the pacing carry.
  std::vector<char> m_raw;
  std::vector<char> m_last;
  DWORD m_carry = 0;
};
