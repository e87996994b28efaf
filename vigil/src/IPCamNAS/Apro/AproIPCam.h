// CAproIPCam drives an Apro (SANTEC) camera or video server. On connect it
// reads the camera's encoder settings (switching its codec mode where
// needed), then receives the main stream over RTSP (the megapixel series
// and the video server, as the protocol allows) or from the camera's HTTP
// stream CGIs, and starts the alarm and I/O poller. Sub-streams come from
// the main MJPEG stream itself or from separate MJPEG connections. PTZ,
// presets and outputs are "/vb.htm" commands (AproPTZ.cpp); preset names
// live in "AproPresetName.ini".
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects and
// disconnects; packet typing runs on the receiver threads inside the frame
// callback; PTZ, preset and output operations on the caller's thread.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops every receiver before the members go.
#pragma once

#include "IPCamNAS/Apro/AproHTTPReceiver.h"
#include "IPCamNAS/Apro/AproIOHandler.h"
#include "IPCamNAS/Apro/AproIPCamInfo.h"
#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "RTSPClient/RTSPSourceImp.h"

// "/vb.htm?paratest=<name>" of the record's camera as a number.
BOOL AproGetCameraParaAsInt2(LITE_CONNECT_PARAM* connParam, const char* paraName, int& iValue);

class CAproIPCam : public CCamDriver, public CamDriverFactory<CAproIPCam> {
 public:
  CAproIPCam();
  ~CAproIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_SANTEC}, 1, "Apro brand"};
  static constexpr const auto& kModels = kAproModels;

  int GetDINum() override;
  int GetDONum() override;
  bool SetDOLevel(int pin, bool on) override;
  void PanRight() override;
  void PanLeft() override;
  void TiltDown() override;
  void TiltUp() override;
  void ZoomWide() override;
  void ZoomTele() override;
  void Home() override {}
  // The picture point (x of 320, y of 240) picks one of eight directions;
  // the move stops 200 ms later. The middle sends nothing.
  void Move(int x, int y) override;
  void UpRight() override;
  void UpLeft() override;
  void DownRight() override;
  void DownLeft() override;
  void FocusNear() override;
  void FocusFar() override;
  void PanStop() override { TiltPanStop(); }
  void TiltStop() override { TiltPanStop(); }
  void ZoomStop() override { TiltPanStop(); }
  void FocusStop() override;
  void TiltPanStop() override;
  void SetPreset(BYTE presetNumber, const char* pPresetName) override;
  void ClearPreset(BYTE presetNumber) override;
  void GoToPreset(BYTE presetNumber) override;
  void GetPresetParam(int& nMaxPresetNum, BOOL& bHasIndex) override;
  const TCHAR* GetPresetName(int preset_no) override;
  BOOL SyncPresetPoint() override;
  BOOL SupportHome() override { return FALSE; }
  BOOL SupportMove() override;

  DWORD EstimateVideoBufferSize() override { return 1310720; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType* packetType, DWORD startCode) override;
  BOOL GetAudioPacketType(PacketType* packetType) override;
  BOOL GetVideoPacketType(PacketType* packetType, const BYTE* pData, int dataLen) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* connParam, SUB_STREAM_PARAM* pParam) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE t) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE t) override;

  // "/vb.htm?<cgi>" to the camera: TRUE when it answers "OK" and none of
  // "NG", "NS", "UW", "UA".
  BOOL SendCGI(const QvString& cgi);
  BOOL GetCameraParaAsInt(const char* paraName, int& iValue);

  // The RTSP address of the last connect ("" over HTTP), for the tests.
  const QvString& RtspUrl() const { return m_rtspUrl; }

 private:
  const APRO_MODEL_PARAM* Row() const { return kAproModels.At(m_ModelIndex); }
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The stored video settings against the camera's; the codec and the
  // stream's way (RTSP or HTTP) settled from them.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  void SettleCodec(const CAMERA_VIDEO_PARAM& video);
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  bool StartRtsp(const LITE_CONNECT_PARAM& param);
  void StopStreams() override;
  // The RTSP address for the format and resolution; false when a camera
  // query failed.
  bool BuildRtspUrl(const LITE_CONNECT_PARAM& param, int resolution, QvString* url);
  void Ptz(const char* word);
  BOOL PresetOrder(BYTE number, const char* prefix);

  CAproHTTPReceiver m_HttpReceiver;
  CAproIOHandler m_IOHandler;
  CRTSPSourceImp m_rtspClient;
  LITE_PROTOCOL m_Protocol = LITE_PROTOCOL_NONE;
  DWORD m_dwAudioCodec = 0;
  BOOL m_bAudioEnable = FALSE;
  BOOL m_SupportDualStreamResolution = FALSE;
  QvString m_rtspUrl;
  // Settled by the connect's camera read for its stream start.
  int m_StreamResolution = 0;
  bool m_bStreamRtsp = false;
  bool m_bRtspBigBuffer = false;
  CAproHTTPReceiver m_cif_MjpegReceiver;
  CAproHTTPReceiver m_qcif_MjpegReceiver;
};
