// CPanasonicProIPCam drives one channel of a PanasonicPro camera or video
// server (Panasonic WV, DG and WJ lines). On connect it reads the saved
// video settings (lined up with the camera's stream mode), the camera's four
// motion areas, its firmware generation and whether it streams the chosen
// format over RTSP, asks for a stream session id, and starts MPEG-4 or H.264
// over RTSP, MPEG-4 or H.264 as RTP to a port it announces, or MJPEG over
// HTTP; G.726 audio runs beside the last three. One more MJPEG
// receiver feeds both sub-streams.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects,
// disconnects and runs the sub-stream calls; packet typing runs on receiver
// threads and reads only what OnConnect set before any stream started. The
// receivers read the motion areas, which only the connect writes, before it
// starts them.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops every worker before the members go.
#pragma once

#include <initializer_list>
#include <vector>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/PanasonicPro/PanasonicProAudioReceiver.h"
#include "IPCamNAS/PanasonicPro/PanasonicProH264Receiver.h"
#include "IPCamNAS/PanasonicPro/PanasonicProIPCamInfo.h"
#include "IPCamNAS/PanasonicPro/PanasonicProMpeg4Receiver.h"
#include "IPCamNAS/PanasonicPro/PanasonicProReceivers.h"
#include "RTSPClient/RTSPSourceImp.h"

enum ePanasonicProPTZOperaion {
  PanasonicProPtzOp_PANTILT = 0,
  PanasonicProPtzOp_ZOOM,
  PanasonicProPtzOp_MOVE,
  PanasonicProPtzOp_FOCUS,
  PanasonicProPtzOp_AUTOFOCUS,
  PanasonicProPtzOp_AUTOPAN,
  PanasonicProPtzOp_GOTOPRESET,
  PanasonicProPtzOp_MOVESTOP,
  PanasonicProPtzOp_PANTILTSTOP,
  PanasonicProPtzOp_ZOOMSTOP,
  PanasonicProPtzOp_FOCUSSTOP,
  PanasonicProPtzOp_HOME
};

// One PTZ request; each handler reads the fields it needs.
struct PanasonicPro_PTZ_PARAM {
  ePanasonicProPTZOperaion op = PanasonicProPtzOp_PANTILT;
  char sDirection[64] = "";  // "ZoomTele", "ZoomWide", "FocusNear", "FocusFar"
  char sCamctrl[64] = "";    // "PAN=%d&TILT=%d" of the direct control
  char sAutopan[8] = "";
  int nTSpeed = 0;    // tilt step, up negative
  int nPSpeed = 0;    // pan step, left negative
  int nZoomStep = 0;  // +3 tele, -3 wide
  BYTE btPresetNum = 0;
  int x = 0;
  int y = 0;
};

struct PanasonicPro_PRESET_PARAM {
  BYTE btPresetNum = 0;
};

class CPanasonicProIPCam : public CCamDriver, public CamDriverFactory<CPanasonicProIPCam> {
 public:
  CPanasonicProIPCam();
  ~CPanasonicProIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_PANASONIC}, 1, "PanasonicPro brand"};
  static constexpr const auto& kModels = kPanasonicProModels;

  static int GetModelIndex(const char* modelName);

  int GetDINum() override;
  int GetDONum() override;

  // PTZ, presets and the output (PanasonicProPTZ.cpp): one request each,
  // its answer not used, in the dialect of the model's series and type.
  bool SetDOLevel(int pin, bool on) override;
  void PanRight() override;
  void PanLeft() override;
  void TiltDown() override;
  void TiltUp() override;
  void UpRight() override;
  void UpLeft() override;
  void DownRight() override;
  void DownLeft() override;
  void ZoomWide() override;
  void ZoomTele() override;
  void Home() override;
  void Move(int x, int y) override;
  void FocusNear() override;
  void FocusFar() override;
  void AutoFocus() override;
  void FocusStop() override;
  // The name is kept in upper case letters and digits ('%' too on the
  // models that take UTF-8 names percent-encoded).
  void SetPreset(BYTE number, const char* name) override;
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  // Reads the names the camera holds; FALSE only when disconnected.
  BOOL SyncPresetPoint() override;
  BOOL SupportHome() override;
  BOOL SupportMove() override;
  BOOL UsingUTF8PresetName() override;
  DWORD AdditionalPresetNameRule() override;

  DWORD EstimateVideoBufferSize() override { return 0x1E0000; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  // The start-code variant never decides; the data variant does.
  BOOL GetVideoPacketType(PacketType* type, DWORD startCode) override;
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  // One receiver feeds both sub-streams: stopping CIF ends QCIF's pictures.
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;

  // TRUE when "/cgi-bin/getdata?req=RTSPMODE&RTSPPORT" names RTSPMODE.
  void CheckFirmware(int& bNewFirmware);
  // Whether the chosen format streams over RTSP, and on which port.
  void GetRTSPInfo(int& bSupportRtsp, DWORD& dwRtspPort);
  // Asks for the stream session id (also the audio rate on the newer
  // series). FALSE only when the exchange failed; another status than 200
  // keeps the old id.
  BOOL GetUID(const char* HostIP, DWORD port, const char* vcodec, DWORD& uid);
  // The four motion areas from "/cgi-bin/setdata" (all off without it).
  void GetVMDAreaInfo();

  // For tests.
  const PanasonicProVMDArea& Area(int n) const { return m_VMDArea[n]; }
  DWORD AudioCodec() const { return m_dwAudioCodec; }
  DWORD SessionId() const { return UID; }
  const char* DefaultVideoFormat() const { return m_DefaultVideoFormat; }
  BOOL SupportsRtsp() const { return m_bSupportRtsp; }
  bool RtspRunning() const { return m_pRTSPClient != nullptr; }
  const CPanasonicProMjpgReceiver& MjpgReceiver() const { return m_MjpgReceiver; }
  const CPanasonicProAudioReceiver& AudioReceiver() const { return m_AudioReceiver; }
  const CPanasonicProMpeg4Receiver& Mpeg4Receiver() const { return m_Mpeg4Receiver; }
  const CPanasonicProH264Receiver& H264Receiver() const { return m_H264Receiver; }

 private:
  DWORD PTZCaps() const override { return Row() != nullptr ? Row()->PTZCaps : 0; }
  const PANAPRO_LITE_MODEL_PARAM* Row() const { return kPanasonicProModels.At(m_ModelIndex); }
  CamHttpTarget Camera() const { return CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}; }
  bool TypeIn(std::initializer_list<PanasonicProModleTypeEnum> types) const;
  // A page of the camera as text; false without one.
  bool ReadPage(const char* path, std::vector<char>& page) const;
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The stream pages, the motion areas, the codec and the session id.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  // The stream name and the codec word the session id is asked for.
  const char* ChooseCodec();
  void LineUpStreamMode(const LITE_CONNECT_PARAM& param, CAMERA_VIDEO_PARAM& video);
  BOOL StartRtsp(DWORD rtspPort, const CAMERA_VIDEO_PARAM& video);
  void StartRtp();
  void StartAudio(int compressType);
  void StopStreams() override;

  bool Connected() const { return GetChStatus() == qvCamConnected; }
  bool NotDisconnected() const { return GetChStatus() != qvCamDisconnect; }
  bool Series(PanasonicPro_SERIES series) const { return Row() != nullptr && Row()->series == series; }
  bool NewSeries() const { return Series(PanasonicPro_Series_WV_New) || Series(PanasonicPro_Series_WV_NewEx); }
  // "&ch=<camera index>" for a video server, else "".
  QvString ChannelSuffix() const;
  BOOL SendPtz(const QvString& path);
  void Step(int pan, int tilt);
  void Diagonal(int panSign, int tiltSign, int x, int y);
  void OnPanTilt(PanasonicPro_PTZ_PARAM* p);
  void OnZoom(PanasonicPro_PTZ_PARAM* p);
  void OnMove(PanasonicPro_PTZ_PARAM* p);
  void OnFocus(PanasonicPro_PTZ_PARAM* p);
  void OnAutoFocus(PanasonicPro_PTZ_PARAM* p);
  void OnGoToPreset(PanasonicPro_PTZ_PARAM* p);
  void OnClearPreset(PanasonicPro_PRESET_PARAM* p);
  void OnHome();
  void PostPresetNS324(int number);
  void SyncNM100();
  void SyncNamedPresets();

  CPanasonicProMjpgReceiver m_MjpgReceiver;
  CPanasonicProMpeg4Receiver m_Mpeg4Receiver;
  CPanasonicProH264Receiver m_H264Receiver;
  CPanasonicProAudioReceiver m_AudioReceiver;
  int m_iPanSpeed;
  int m_iTiltSpeed;
  // Set by OnConnect before any stream starts.
  DWORD m_dwAudioCodec;
  char m_DefaultVideoFormat[8];
  DWORD m_dwCameraIndex;
  PanasonicProVMDArea m_VMDArea[4];
  DWORD UID;
  CRTSPSourceImp* m_pRTSPClient;
  BOOL m_bSupportRtsp;
  LITE_PROTOCOL m_Protocol;
  BOOL m_bEnableAudio;
  // What the camera's pages said, for the receivers the connect starts.
  CAMERA_VIDEO_PARAM m_ConnectVideo;
  DWORD m_RtspPort = 0;
  CPanasonicProMjpgReceiver m_subStream_MjpegReceiver;
};

// Readers of the cameras' answers (the first occurrence of the key, case
// sensitive; FALSE when it is missing). After the key blanks, CR and LF may
// stand, then '=', ':' or ',' (AsDWORD) or '=' or ':' (AsLong), then the
// number up to a blank, CR, LF or ';'.
BOOL PanasonicProGetOptionsAsDWORD(const char* header, const char* opt, DWORD& value);
BOOL PanasonicProGetOptionsAsLong(const char* header, const char* opt, DWORD& value);
