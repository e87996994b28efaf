// CDahuaIPCam drives the Dahua family's cameras. On connect it reads the
// video standard and the encoder configuration from
// "/cgi-bin/configManager.cgi", takes the stream in use ("Main", or "Extra"
// for an "HF3211" saved at D1) over RTSP ("cam/realmonitor", port 554) with
// its audio, and starts the event handler for inputs, outputs and motion.
// The other camera stream, set to MJPEG at 5 frames a second, feeds both
// sub-streams through one more RTSP client: the CIF tile every picture and
// the QCIF tile the first of every three, or, on the models that need it,
// each tile paced by picture size. PTZ moves and presets go to
// "/cgi-bin/ptz.cgi", outputs to "AlarmOut[n].Mode".
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects,
// disconnects and runs the sub-stream operations; packet typing runs on the
// RTSP client's thread inside the frame callback, under the camera's data
// lock, and reads only what OnConnect set before the stream started; the
// sub-stream feeder runs on the second client's thread; PTZ, presets and
// outputs on their callers' threads.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops the event handler and both streams before the
// members go.
#pragma once

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/CamKit/CamPacer.h"
#include "IPCamNAS/CamKit/CamPresetStore.h"
#include "IPCamNAS/CamKit/CamTiles.h"
#include "IPCamNAS/Dahua/DahuaEventHandler.h"
#include "IPCamNAS/Dahua/DahuaIPCamInfo.h"
#include "RTSPClient/RTSPSourceImp.h"

class CDahuaIPCam : public CCamDriver, public CamDriverFactory<CDahuaIPCam> {
 public:
  static constexpr int kPresets = 32;
  static constexpr long kRtspPort = 554;
  static const CamPresetFile kPresetFile;

  CDahuaIPCam();
  ~CDahuaIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_DAHUA}, 1, "Dahua brand"};
  static constexpr const auto& kModels = kDahuaModels;

  int GetDINum() override;
  int GetDONum() override;
  // "AlarmOut[pin].Mode" 1 (on) or 2 (off) when the pin's known state
  // differs; the state is taken as switched whatever the camera says.
  bool SetDOLevel(int pin, bool level) override;
  void PanRight() override { OnPTZF("start", "Right", 8, 0, 0); }
  void PanLeft() override { OnPTZF("start", "Left", 8, 0, 0); }
  void TiltDown() override { OnPTZF("start", "Down", 8, 0, 0); }
  void TiltUp() override { OnPTZF("start", "Up", 8, 0, 0); }
  void ZoomWide() override { OnPTZF("start", "ZoomWide", 0, 2, 0); }
  void ZoomTele() override { OnPTZF("start", "ZoomTele", 0, 2, 0); }
  void Home() override {}
  void Move(int, int) override {}
  void UpRight() override { OnPTZF("start", "RightUp", 4, 4, 0); }
  void UpLeft() override { OnPTZF("start", "LeftUp", 4, 4, 0); }
  void DownRight() override { OnPTZF("start", "RightDown", 4, 4, 0); }
  void DownLeft() override { OnPTZF("start", "LeftDown", 4, 4, 0); }
  // A focus step: the move, 100 ms, its stop.
  void FocusNear() override { FocusStep("FocusNear"); }
  void FocusFar() override { FocusStep("FocusFar"); }
  void AutoFocus() override {}
  void PanStop() override { TiltPanStop(); }
  void TiltStop() override { TiltPanStop(); }
  void ZoomStop() override { OnPTZF("stop", "ZoomWide", 0, 0, 0); }
  void FocusStop() override { OnPTZF("stop", "FocusFar", 0, 0, 0); }
  void TiltPanStop() override { OnPTZF("stop", "Right", 0, 0, 0); }
  // The camera numbers presets from 1.
  void SetPreset(BYTE number, const char* name) override;
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  BOOL SyncPresetPoint() override;
  BOOL SupportHome() override { return FALSE; }
  BOOL SupportMove() override { return FALSE; }

  DWORD EstimateVideoBufferSize() override { return 1048576; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  // FALSE: frames are typed from their data.
  BOOL GetVideoPacketType(PacketType*, DWORD) override { return FALSE; }
  // The type the camera's audio compression gave at connect.
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;

  // The other camera stream's pictures to the tiles.
  static void DahuaDualStreamDataCallback(BYTE* data, int length, BOOL isAudio, DWORD time, LPVOID context);

 protected:
  DWORD PTZCaps() const override { return Row() != nullptr ? Row()->PTZCaps : 0; }
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The video standard and the encode settings of the chosen stream.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  void ChooseStream(const LITE_CONNECT_PARAM& param);
  void TakeEncode(const char* reply);
  // The stream, then the stream names it used and the event long poll.
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  void StopStreams() override;
  const LITE_MODEL_PARAM* Row() const { return kDahuaModels.At(m_ModelIndex); }
  long CameraChannel() const { return m_Channel - 1; }
  CamHttpTarget Camera() const { return CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}; }
  // "/cgi-bin/ptz.cgi?action=...&code=...&arg1..3" while connected.
  void OnPTZF(const char* action, const char* code, int arg1, int arg2, int arg3);
  void FocusStep(const char* code);
  // The camera's stream for the sub-streams: MJPEG, enabled, 5 frames.
  BOOL SetDualStreamParam(const char* stream);
  // "rtsp://user:password@host:port/cam/realmonitor?channel=N&subtype=T",
  // the account percent-encoded where it would break the address.
  QvString StreamUrl(int subType) const;
  // The client's transport for the connection's protocol.
  static void Transport(CRTSPSourceImp& client, LITE_PROTOCOL protocol);
  void EndTile(DUAL_STREAM_TYPE kind) { m_tiles.End(this, kind); }
  void ToTile(DUAL_STREAM_TYPE kind, BYTE* data, int length, BOOL isAudio, DWORD time) {
    m_tiles.Deliver(this, kind, data, length, isAudio, time);
  }

  CRTSPSourceImp m_rtspClient;
  CRTSPSourceImp m_rtspClient2;
  BOOL m_bEnableAudio;
  CDahuaEventHandler m_EventHandler;
  DWORD m_dwAudioPacketType;  // read by the frame path; set before the stream starts
  char m_sMultiStreamName[8];
  int m_iSubType;
  char m_sRateControl[8];
  LITE_PROTOCOL m_Protocol;
  long m_RTSPPort;
  // The connect's choice, taken into the four above once its stream runs.
  const char* m_pConnectStream = "Main";
  char m_sConnectStandard[8] = "";
  int m_iConnectSubType = 0;
  // The sub-stream feeder's state: the second client's thread only, reset
  // before that client starts.
  BOOL m_bIsNeedToCountBitrate;
  CCamEveryNth m_qcifEveryThird{3};
  CCamRatePacer m_lowPacer{37500.0};
  CCamRatePacer m_minPacer{12500.0};
  DWORD m_dwLastFrameTime;
  CCamTiles m_tiles;
};
