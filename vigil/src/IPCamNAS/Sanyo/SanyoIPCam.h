// CSanyoIPCam drives a Sanyo camera. On connect it starts a new session
// (the "NOBSESS" cookie), reads the encoder settings and streams the
// camera's own codec: H.264 over RTSP (its transport set on the camera
// first, audio in the same session), MJPEG over HTTP server push with the
// audio on a connection of its own (not on HD_2). Models with inputs get
// the I/O and motion poller. One more MJPEG stream feeds both sub-streams
// (HD_1 to HD_4); an HD_2 camera that streams MJPEG feeds them from its
// main stream. PTZ, joystick and presets are "/cgi-bin/opecmd.cgi" orders
// (SanyoPTZ.cpp); preset names live in "SanyoPresetName.ini".
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects and
// disconnects; packet typing on the receiver threads; PTZ, preset and
// output operations on the caller's thread, which read the session (host,
// port, cookie) under a lock of the driver's own while a connect may
// rewrite it.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/Sanyo/SanyoHTTPReceiver.h"
#include "IPCamNAS/Sanyo/SanyoIOHandler.h"
#include "IPCamNAS/Sanyo/SanyoIPCamInfo.h"
#include "RTSPClient/RTSPSourceImp.h"
#include "base/wxutil_linux.h"

// The family's capability row.
extern const IPCamInfoItem kSanyoInfoRow;

class CSanyoIPCam : public CCamDriver, public CamDriverFactory<CSanyoIPCam> {
 public:
  CSanyoIPCam();
  ~CSanyoIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_SANYO}, 1, "Sanyo brand"};
  static constexpr const auto& kModels = kSanyoModels;

  int GetDINum() override;
  int GetDONum() override;
  bool SetDOLevel(int pin, bool on) override;
  void PanRight() override { OnPtz(101); }
  void PanLeft() override { OnPtz(100); }
  void TiltDown() override { OnPtz(103); }
  void TiltUp() override { OnPtz(102); }
  void ZoomWide() override { OnPtz(111); }
  void ZoomTele() override { OnPtz(110); }
  void Home() override {}
  void Move(int x, int y) override;
  void PTZbyJoystick(int x, int y, int z) override;
  void UpRight() override { OnPtz(105); }
  void UpLeft() override { OnPtz(104); }
  void DownRight() override { OnPtz(107); }
  void DownLeft() override { OnPtz(106); }
  void FocusNear() override { OnPtz(120); }
  void FocusFar() override { OnPtz(121); }
  void AutoFocus() override { OnPtz(122); }
  void PanStop() override { OnPtz(109); }
  void TiltStop() override { OnPtz(109); }
  void ZoomStop() override { OnPtz(112); }
  void TiltPanStop() override { OnPtz(109); }
  void SetPreset(BYTE presetNumber, const char* pPresetName) override;
  void ClearPreset(BYTE presetNumber) override;
  void GoToPreset(BYTE presetNumber) override;
  void GetPresetParam(int& nMaxPresetNum, BOOL& bHasIndex) override;
  const TCHAR* GetPresetName(int preset_no) override;
  BOOL SyncPresetPoint() override;
  BOOL SupportHome() override { return FALSE; }
  BOOL SupportMove() override;

  DWORD EstimateVideoBufferSize() override { return 2097152; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType* packetType, DWORD startCode) override;
  BOOL GetAudioPacketType(PacketType* packetType) override;
  BOOL GetVideoPacketType(PacketType* packetType, const BYTE* pData, int dataLen) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* connParam, SUB_STREAM_PARAM* pParam) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE t) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE t) override;

  // For the tests: the RTSP address of the last H.264 connect.
  QvString RtspUrl() const;

 private:
  void StopStreams() override;
  const SANYO_MODEL_PARAM* Row() const { return kSanyoModels.At(m_ModelIndex); }
  // The session's host, port, credentials and cookie, copied whole.
  void Session(QvString* host, int* port, QvString* cookie, QvString* auth = nullptr) const;
  // GET path to the camera with the session; TRUE on "200 OK".
  BOOL Send(const QvString& path) const;
  void OnPtz(int PTZ_control);
  int PresetLimit() const;
  BOOL LoadPresetNameFromIni(int iID, char sPresetName[][64]);
  BOOL SavePresetNameInIni(int iID, int iPresetNumber, const char* sPresetName);
  // The model and the camera's cookie.
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The session the cookie opened, for PTZ, I/O and the sub-stream.
  ConnectStep LogIn(const LITE_CONNECT_PARAM& param) override;
  // The video settings; for H.264 the RTSP protocol set and its port read.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  bool StartRtsp(LITE_PROTOCOL protocol, bool needAudio);
  // The MJPEG stream and, where the series has one, its audio.
  bool StartMjpeg(bool needAudio);
  BOOL ConnectSubStreamReceiver(const SANYO_MODEL_PARAM& row);

  CRTSPSourceImp m_rtspClient;
  CSanyoHTTPReceiver m_HttpReceiver;
  CSanyoAudioReceiver m_AudioReceiver;
  CSanyoIOHandler m_IOHandler;
  char m_DefaultVideoFormat[32] = "h264";
  std::atomic<DWORD> m_dwAudioPacketType{0};
  int m_rtspPort = 554;
  // What the connect learnt, for its later steps (the connect's thread only).
  QvString m_ConnectCookie;
  CAMERA_VIDEO_PARAM m_ConnectVideo;
  bool m_ConnectRtsp = false;
  // The session.
  mutable CQvCritSec m_csSession;
  int m_HTTP_Port GUARDED_BY(m_csSession) = 0;
  char m_HTTP_Host[128] GUARDED_BY(m_csSession) = "";
  char m_HTTP_Auth[128] GUARDED_BY(m_csSession) = "";
  QvString m_cookie GUARDED_BY(m_csSession);
  QvString m_rtspUrl GUARDED_BY(m_csSession);
  int m_iLastPTZOperationX = 0;
  int m_iLastPTZOperationY = 0;
  int m_iLastPTZOperationZ = 0;
  CSanyoHTTPReceiver m_SubStreamReceiver;
};
