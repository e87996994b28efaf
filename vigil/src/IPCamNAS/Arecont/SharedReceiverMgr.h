// CSharedReceiverMgr lets the channels that record the sensors of one
// Arecont multi-sensor camera share one TFTP receiver. It keeps one record
// per camera connection (address, port, account) that owns the camera's
// MJPEG and H.264 receiver (only the one of the record's format runs),
// writes the per-sensor windows, resolutions and qualities into the
// camera's registers, and hands each picture to the channels of its sensor.
//
// The first channel fixes the format and frame rate, the first channel of a
// sensor its resolution and window, the first channel at a resolution its
// quality; later channels read the fixed values back from InitialReceiver.
//
// Identifiers: RegistryConnectParam gives the record's (low word of the
// shared identifier), RegistryDataCallBack the channel's (high word).
// Sensor indexes are 1..4; others are refused.
//
// Thread-safe. m_cs guards the records and their channel entries and is
// held while a picture is handed to the channels, so the lock order on that
// path is: m_cs, then the camera's data lock, then the live pool's or the
// recorder's lock. The register writes of a camera run under that camera's
// own lock, not m_cs, so pictures of other cameras never wait on TFTP.
// Receivers are stopped only after m_cs is released (their thread may be
// waiting for it).
#pragma once

#include <memory>
#include <vector>

#include "IPCamNAS/Arecont/ArecontH264Receiver.h"
#include "IPCamNAS/Arecont/ArecontMjpegReceiver.h"
#include "base/QvString_linux.h"
#include "base/wxutil_linux.h"
#include "core/DataCallback.h"

struct DATACALLBACK_PARAM {
  fnDataCallback fnVideoCallback = nullptr;
  DWORD dwCamIndex = 0;
  LPVOID pVideoContext = nullptr;  // also the entry's key
  BOOL bEnable = FALSE;
  WORD wDataCallBackID = 0;
  LPVOID pIPCamContext = nullptr;
  fnMotionCallback fnMotionDataCallback = nullptr;
  LONG MotionContext = 0;
};

struct RECEIVER_PARAM {
  QvString sIP;
  DWORD dwPort = 80;
  QvString sUsername, sPassword;
  int iFps = 0;
  QvString sFormat;
  int iFullQuality = -1, iHalfQuality = -1;
  BOOL bSensorInitialed[4] = {};
  int iResolution[4] = {-1, -1, -1, -1};
  int iEnableCount[4] = {};
  int iX0[4] = {-1, -1, -1, -1}, iY0[4] = {-1, -1, -1, -1}, iX1[4] = {-1, -1, -1, -1}, iY1[4] = {-1, -1, -1, -1};
  int iRefCount = 0;
  std::unique_ptr<CArecontMjpegReceiver> pMjpgReceiver;
  std::unique_ptr<CArecontH264Receiver> pH264Receiver;
  std::vector<DATACALLBACK_PARAM> vecDataCallback;
  WORD wReceiverID = 0;
  BOOL bInitialed = FALSE;
  // Serialises this camera's register writes and receiver starts.
  std::shared_ptr<CQvCritSec> csCamera = std::make_shared<CQvCritSec>();

  bool SameCamera(const RECEIVER_PARAM& o) const {
    return sIP == o.sIP && dwPort == o.dwPort && sUsername == o.sUsername && sPassword == o.sPassword;
  }
};

class CSharedReceiverMgr {
 public:
  CSharedReceiverMgr() = default;
  virtual ~CSharedReceiverMgr();
  CSharedReceiverMgr(const CSharedReceiverMgr&) = delete;
  CSharedReceiverMgr& operator=(const CSharedReceiverMgr&) = delete;

  // The record of that camera connection, made when new; its identifier.
  WORD RegistryConnectParam(LPCTSTR ip, DWORD port, LPCTSTR username, LPCTSTR password);
  // A disabled channel entry (the same context again gives its first
  // identifier); 0xFFFF for an unknown receiver or sensor.
  WORD RegistryDataCallBack(WORD wReceiverID, fnDataCallback videoCallback, DWORD camIndex, LPVOID videoContext,
                            LPVOID IPCamContext, fnMotionCallback motionCallback, LONG MotionContext);
  // Fixes or reads back format (at least 5 bytes), frame rate, the sensor's
  // resolution and window and the quality at that resolution. FALSE for an
  // unknown receiver or sensor.
  BOOL InitialReceiver(WORD wReceiverID, int iCamIdx, int& fps, int& quality, int& resolution, LPTSTR format, int& dx0,
                       int& dy0, int& dx1, int& dy1);
  // Writes the camera's registers, starts the format's receiver (when not
  // running) and enables the channel. FALSE for unknown identifiers.
  BOOL Connect(DWORD ID, int iCamIdx);
  // Removes the channel; the last one stops and deletes the receivers.
  BOOL Disconnect(DWORD ID, int iCamIdx);
  // A new format disables every channel of the record (they get nothing
  // until they connect again); the same format rewrites the registers and
  // restarts the receiver. The window arguments are not used.
  BOOL UpdateParam(DWORD ID, int iCamIdx, int fps, int quality, int resolution, LPTSTR format, int dx0, int dy0,
                   int dx1, int dy1);
  BOOL GetParam(DWORD ID, int iCamIdx, int& fps, int& quality, int& resolution, LPTSTR format);

  // The receivers' shared callback; lpParam is the manager.
  static void AVCallBackProc(BYTE* pDataSrc, int size, BOOL isAudio, int camIdx, WORD receiverID, LPVOID lpParam,
                             BOOL bHasMotion);

  // Records held (for tests).
  size_t RecordCount();

 private:
  // What a connect does to one camera, taken under m_cs: the register
  // values (page 3), the rate and the receiver of the record's format.
  struct RegisterPlan {
    std::vector<std::pair<DWORD, DWORD>> writes;  // register, value
    int fps = 0;
    QvString ip;
    DWORD port = 0;
    bool h264 = false;
    CArecontReceiver* receiver = nullptr;
    std::shared_ptr<CQvCritSec> camera;
  };

  RECEIVER_PARAM* Find(WORD id) REQUIRES(m_cs);
  static RegisterPlan PlanOf(const RECEIVER_PARAM& r);
  // Outside m_cs, under the camera's lock: the registers, the rate and the
  // receiver start.
  static void PrepareAndStart(const RegisterPlan& plan, int iCamIdx, bool restart);

  CQvCritSec m_cs;
  std::vector<std::unique_ptr<RECEIVER_PARAM>> m_vecReceiverContainer GUARDED_BY(m_cs);
  static WORD m_wNextReceiverID;
  static WORD m_wNextDataCallBackID;
};
