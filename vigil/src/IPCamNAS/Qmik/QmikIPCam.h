// CQmikIPCam drives a Qmik (Zavio, LevelOne) camera. On connect it asks
// the camera for its platform series and settings, then receives the main
// stream through the camera's RTSP server (whenever its RTSP service is on;
// MEGA cameras always) or, on VGA cameras without RTSP, from the HTTP
// viewer ports. Beside it run the motion receiver and, for models with
// inputs or outputs, the I/O poller. The sub-streams come from snapshots
// or, for VGA cameras streaming MPEG-4, from the camera's HTTP MJPEG
// stream. PTZ, presets and outputs are one-shot CGI requests (QmikPTZ.cpp).
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects and
// disconnects; packet typing runs on the receiver threads inside the frame
// callback; PTZ, preset and output operations on the caller's thread.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops every receiver before the members go.
#pragma once

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/Qmik/QmikIOHandler.h"
#include "IPCamNAS/Qmik/QmikIPCamInfo.h"
#include "IPCamNAS/Qmik/QmikMDReceiver.h"
#include "IPCamNAS/Qmik/QmikMpeg4Receiver.h"
#include "IPCamNAS/Qmik/QmikSubStreamReceiver.h"
#include "RTSPClient/RTSPSourceImp.h"

// The number after "opt" and '=' up to a blank, CR, LF, ';' or the end (at
// most 127 characters), read as unsigned; FALSE, ret untouched, without one.
BOOL QmikGetOptionsAsDWORD(LPCTSTR header, LPCTSTR opt, DWORD& ret);
// "name~type:number": each part ends at its mark, CR, LF or the end; the
// number is the run of digits after ':' (at most 9). FALSE for null or "None".
BOOL QmikParsePresetPos(const char* presetPos, char* name, int nameSize, char* type, int typeSize, int& no);

class CQmikIPCam : public CCamDriver, public CamDriverFactory<CQmikIPCam> {
 public:
  CQmikIPCam();
  ~CQmikIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_QMIK, LITE_BRAND_LEVELONE}, 2, "Qmik brand"};
  static constexpr const auto& kModels = kQmikModels;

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
  // Centres the picture point (x, y of 320 x 240), then stops after a wait
  // that grows to 800 ms towards the corners.
  void Move(int x, int y) override;
  void UpRight() override;
  void UpLeft() override;
  void DownRight() override;
  void DownLeft() override;
  void FocusNear() override;
  void FocusFar() override;
  void PanStop() override;
  void TiltStop() override;
  void ZoomStop() override {}
  void TiltPanStop() override;
  void SetPreset(BYTE number, const char* name) override;
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  // Reads the camera's preset names; FALSE when disconnected or when the
  // camera did not answer (the names then stay).
  BOOL SyncPresetPoint() override;

  DWORD EstimateVideoBufferSize() override { return 1048576; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType* type, DWORD firstFourBytes) override;
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;

  eQmikSeries Series() const { return m_eModelSeries; }
  const char* DefaultVideoFormat() const { return m_DefaultVideoFormat; }

 private:
  const LITE_MODEL_PARAM* Row() const { return kQmikModels.At(m_ModelIndex); }
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The series' settings pages: how and where the camera streams.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  bool StartRtsp(LITE_PROTOCOL protocol);
  void StopStreams() override;
  // Reads the settings of the series; FALSE when the camera did not answer.
  bool ReadMegaSettings(const LITE_CONNECT_PARAM& param, bool& rtsp, long& rtspPort);
  bool ReadVgaSettings(const LITE_CONNECT_PARAM& param, bool& rtsp, long& rtspPort, DWORD& viewer, DWORD& viewer2);
  void SetCompress(eCompressType type);
  // The camera suffix of PTZ requests ("&camera=n" on multi-camera rows).
  QvString CameraSuffix() const;
  void OnPtz(const char* param);
  void OnContinuousPTZ(const char* param);
  BOOL Send(const QvString& path);

  CQmikMpeg4Receiver m_Mpeg4Receiver;
  CQmikMDReceiver m_MDReceiver;
  CRTSPSourceImp m_rtspClient;
  CQmikIOHandler m_IOHandler;
  char m_DefaultVideoFormat[32];
  DWORD m_dwAudioPacketType = 0;
  int m_DINum = 0, m_DONum = 0;
  eQmikSeries m_eModelSeries = QMIK_SERIES_UNKNOWN;
  DWORD m_dwHttpViewerPort = 8090;
  DWORD m_dwHttpViewerPort2 = 8070;
  // What the settings pages said, for the receivers the connect starts.
  bool m_ConnectRtsp = true;
  long m_ConnectRtspPort = 0;
  DWORD m_ConnectViewer = 8090, m_ConnectViewer2 = 8070;
  CQmikSubStreamReceiver m_subStream1_MjpegReceiver;
  CQmikMpeg4Receiver m_subStream2_MjpegReceiver;
};
