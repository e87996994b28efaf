// CCNBIPCam drives a CNB camera or video server. On connect it reads the
// camera's lists through "/cgi-bin/Param.cgi" (RTSP port, audio, platform,
// image controls, PTZ address, account group, compression), then receives
// the main stream over RTSP ("/live" on the camera's "rtspport"), or, for
// the T platforms, from the HTTP stream CGIs. The three dual-stream models
// feed both sub-streams: from the main MJPEG stream, paced by picture size,
// or from the camera's second RTSP stream ("mrtspport"), every frame to CIF
// and every third to QCIF. PTZ and presets are "/cnb-cgi/ptzCtl" orders
// (CNBPTZ.cpp); preset names live in "CNBPresetName.ini".
//
// The motion receiver is built with the driver but never connected: the
// family reports no motion to the recorder.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects and
// disconnects; frames and sub-stream pacing run on the RTSP client and
// receiver threads; PTZ, preset and output operations on the caller's
// thread.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
#pragma once

#include <atomic>

#include "IPCamNAS/CNB/CNBIPCamInfo.h"
#include "IPCamNAS/CNB/CNBReceivers.h"
#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/CamKit/CamPresetStore.h"
#include "RTSPClient/RTSPSourceImp.h"
#include "base/wxutil_linux.h"

// The main stream's pictures that also go to the sub-streams: each
// sub-stream takes a picture once more than its interval passed since its
// last, the interval following that picture's size (37,500 bytes per second
// for CIF, 12,500 for QCIF, between 0.1 and 10 pictures per second).
class CCNBSubStreamThrottle {
 public:
  void Start(DWORD now);
  // Which sub-streams take a picture of length bytes at now.
  void Feed(DWORD now, int length, bool* cif, bool* qcif);
  DWORD CifInterval() const { return m_cif.Interval(); }
  DWORD QcifInterval() const { return m_qcif.Interval(); }

 private:
  CCamRatePacer m_cif{37500.0};
  CCamRatePacer m_qcif{12500.0};
};

// The preset names of every channel: presets 0-15.
inline constexpr CamPresetFile kCNBPresetFile{"CNBPresetName.ini", 16, 16};

// What a PTZ order is, kept with it for the log; only cmd, x and y are
// sent.
enum eCNBPTZOperaion { CNB_PTZ_Z = 0, CNB_PTZ_PANTILT = 1, CNB_PTZ_BY_JOYSTICK = 2 };

// One continuous PTZ order: the camera's command code with the pan ("ps")
// and tilt ("ts") speeds, signed.
struct CNB_PTZ_PARAM {
  eCNBPTZOperaion op = CNB_PTZ_PANTILT;
  int cmd = 0;
  int direction = 0;  // zoom: +55 tele, -55 wide, 0 stop
  int preset = 0;
  int x = 0;
  int y = 0;
  int z = 0;
};

// A frame's type by its H.264 units: the first slice within the first 1024
// bytes decides (I for an IDR unit and the key slice headers, P for the
// others); kPACKET_TYPE_NONE without a slice.
PacketType CNBH264FrameType(const BYTE* pBuffer, int iBufferLen);

class CCNBIPCam : public CCamDriver, public CamDriverFactory<CCNBIPCam> {
 public:
  CCNBIPCam();
  ~CCNBIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_CNB}, 1, "CNB brand"};
  static constexpr const auto& kModels = kCNBModels;

  int GetDINum() override;
  int GetDONum() override;
  bool SetDOLevel(int pin, bool on) override;
  void PanRight() override;
  void PanLeft() override;
  void TiltDown() override;
  void TiltUp() override;
  void ZoomWide() override;
  void ZoomTele() override;
  void Home() override;
  void Move(int, int) override {}
  void UpRight() override;
  void UpLeft() override;
  void DownRight() override;
  void DownLeft() override;
  void PanStop() override;
  void TiltStop() override;
  void ZoomStop() override;
  void TiltPanStop() override;
  void SetPreset(BYTE presetNumber, const char* pPresetName) override;
  void ClearPreset(BYTE presetNumber) override;
  void GoToPreset(BYTE presetNumber) override;
  void GetPresetParam(int& nMaxPresetNum, BOOL& bHasIndex) override;
  const TCHAR* GetPresetName(int preset_no) override;
  BOOL SyncPresetPoint() override;
  BOOL SupportHome() override { return FALSE; }
  BOOL SupportMove() override { return FALSE; }
  // Sends the order cmd (with the camera's PTZ address) while connected. No
  // operation of the driver uses it.
  void OnPtz(int param);

  DWORD EstimateVideoBufferSize() override { return 1048576; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType*, DWORD) override { return FALSE; }
  BOOL GetAudioPacketType(PacketType* packetType) override;
  BOOL GetVideoPacketType(PacketType* packetType, const BYTE* pData, int dataLen) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* connParam, SUB_STREAM_PARAM* pParam) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE type) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE type) override;

  // Main stream of the dual-stream models: the sub-streams' share first
  // (throttled mode), then the recorder.
  static void OriRTSPCallback(BYTE* pBuffer, int bufferLen, BOOL isAudio, DWORD dwTime, LPVOID lpParam);
  // The sub-stream feeder of both modes.
  static void DualStreamDataCallback(BYTE* pBuffer, int bufferLen, BOOL isAudio, DWORD dwTime, LPVOID lpParam);

  // For the tests: the RTSP addresses of the last connects ("" when none),
  // the PTZ address and what the camera's lists set.
  QvString RtspUrl() const;
  QvString SecondRtspUrl() const;
  // The main stream's socket buffer as the last connect set it.
  int RtspSocketBuffer() { return m_rtspClient.getSocketBuffer(); }
  int CameraID() const { return m_CameraID; }
  DWORD AudioCodec() const { return m_dwAudioCodec; }
  BOOL OperatorAuth() const { return m_bOperatorAuth; }
  BOOL IsTModel() const { return m_bTmodel; }

 private:
  void StopStreams() override;
  const LITE_MODEL_PARAM* Row() const { return kCNBModels.At(m_ModelIndex); }
  CamHttpTarget Target() const { return CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}; }
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The parameter lists: RTSP port, audio, system, controls, PTZ id, the
  // account's group, the codec.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  bool ReadList(const char* path, char* list, DWORD waitMs);
  void ReadPortAndAudio(char* list);
  eCompressType StoredFormat(const LITE_CONNECT_PARAM& param);
  bool ReadSystem(char* list);
  // RTSP, or the T models' own HTTP receivers.
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  bool StartRtsp(LITE_PROTOCOL protocol);
  BOOL FailSubStream();
  BOOL IsOperatorAuthority();
  void OnContinuousPTZ(const CNB_PTZ_PARAM* pParam);
  void ContinuousMove(eCNBPTZOperaion op, int cmd, int x, int y, int direction = 0);
  void Stop(eCNBPTZOperaion op, int expected1, int expected2, int expected3 = -1, int expected4 = -1);
  void PresetOrder(const char* format, int number);

  CCNBMjpgReceiver m_MjpegReceiver;
  CCNBMpeg4Receiver m_Mpeg4Receiver;
  CCNBMDReceiver m_MDReceiver;
  CRTSPSourceImp m_rtspClient;
  CRTSPSourceImp m_rtspClient2;
  std::atomic<DWORD> m_dwAudioCodec{0};
  BOOL m_bAudioEnable = FALSE;
  BOOL m_bH264Support = FALSE;
  BOOL m_bTalkSupport = FALSE;
  char m_RtspPortText[32] = "554";  // the connect's, for its stream
  BOOL m_bOperatorAuth = TRUE;
  BOOL m_bTmodel = FALSE;
  BOOL m_bBrightnessSupport = TRUE;
  BOOL m_bSaturationSupport = TRUE;
  BOOL m_bContrastSupport = FALSE;
  int m_CameraID = 1;
  int m_LastCmd = 44;

  // Sub-stream source: the mode flag, the pacing of throttled mode and the
  // QCIF count of second-stream mode.
  std::atomic<BOOL> m_bIsUseOriRTSPSubStreamEnable{FALSE};
  CQvCritSec m_csSubStream;
  CCNBSubStreamThrottle m_throttle GUARDED_BY(m_csSubStream);
  CCamEveryNth m_minFrames GUARDED_BY(m_csSubStream){3};

  mutable CQvCritSec m_csUrl;
  QvString m_rtspUrl;
  QvString m_rtspUrl2;
};

// The AAC sample rate of a session description (see CamSdpAacSampleRate).
BOOL CNBGetSampleRateFromSDP(const char* sdp, DWORD& ret);
// A preset position "name~type:12": as CamParsePresetPosByLine, so a CR or
// LF may stand for either separator ("Door\rpos:12"), and at most 9 digits
// are read. No operation of the driver calls it.
BOOL CNBParsePresetPos(const char* presetPos, char* name, int nameSize, char* type, int typeSize, int& no);
