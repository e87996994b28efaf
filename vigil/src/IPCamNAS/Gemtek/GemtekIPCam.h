// CGemtekIPCam drives the Gemtek family's cameras. On connect it reads the
// channel's codec and audio and the camera's RTSP port from the CGI pages,
// then takes the main stream over RTSP (TCP, UDP, or tunnelled through the
// web port on the models that offer it). The camera puts short motion
// packets into the stream; they become motion states and never reach the
// frame path. Models with an input get the gpio poller. The sub-stream is
// the camera's second channel switched to small MJPEG pictures, received
// over RTSP or, when the camera says so, as multipart JPEG over HTTP; one
// such stream feeds both sub-stream kinds. PTZ is accepted and ignored.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects,
// disconnects and starts and stops the sub-stream; the main-stream callback
// runs on the RTSP client's thread and alone touches the motion members;
// the sub-stream callback runs on the second client's thread and alone
// touches its frame count.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops every receiver before the members go.
#pragma once

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/Gemtek/GemtekIPCamInfo.h"
#include "IPCamNAS/Gemtek/GemtekReceivers.h"
#include "RTSPClient/RTSPSourceImp.h"

class CGemtekIPCam : public CCamDriver, public CamDriverFactory<CGemtekIPCam> {
 public:
  CGemtekIPCam();
  ~CGemtekIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_BRICKCOM, LITE_BRAND_NETWORKCAMERA}, 2, "Gemtek brand"};
  static constexpr const auto& kModels = kGemtekModels;

  int GetDINum() override;
  int GetDONum() override;
  // Bookkeeping only: the camera has no output order.
  bool SetDOLevel(int pin, bool on) override;
  void PanRight() override { OnPTZ(50, 0, 0); }
  void PanLeft() override { OnPTZ(-50, 0, 0); }
  void TiltDown() override { OnPTZ(0, -50, 0); }
  void TiltUp() override { OnPTZ(0, 50, 0); }
  void ZoomWide() override {}
  void ZoomTele() override {}
  void Home() override {}
  void Move(int x, int y) override { OnPTZ(x, y, 0); }
  void UpRight() override { OnPTZ(50, 50, 0); }
  void UpLeft() override { OnPTZ(-50, 50, 0); }
  void DownRight() override { OnPTZ(50, -50, 0); }
  void DownLeft() override { OnPTZ(-50, -50, 0); }
  void PanStop() override { OnPTZ(0, 0, 0); }
  void TiltStop() override { OnPTZ(0, 0, 0); }
  void ZoomStop() override {}
  void TiltPanStop() override { OnPTZ(0, 0, 0); }
  void SetPreset(BYTE, const char*) override {}
  void ClearPreset(BYTE) override {}
  void GoToPreset(BYTE) override {}
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  BOOL SyncPresetPoint() override;

  DWORD EstimateVideoBufferSize() override { return 2073600; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType* type, DWORD) override;
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;

  // The main stream's frames and motion packets (context: the driver).
  static void GemTekRTSPCallback(BYTE* data, int length, BOOL isAudio, DWORD msTime, LPVOID context);
  // The RTSP sub-stream's frames: the camera's trailer cut, then both sinks.
  static void DualStreamDataCallback(BYTE* data, int length, BOOL isAudio, DWORD msTime, LPVOID context);

  // The PTZ hook: a deflection the camera has no order for.
  void OnPTZ(int, int, int) {}

 protected:
  DWORD PTZCaps() const override { return Row() != nullptr ? Row()->PTZCaps : 0; }
  void StopStreams() override;
  bool ValidModel() const { return m_ModelIndex >= 0 && m_ModelIndex < sm_GemtekModelCount; }
  const LITE_MODEL_PARAM* Row() const { return kGemtekModels.At(m_ModelIndex); }
  BOOL FailSubStream();
  // The camera's RTSP port from its rtsp page; 554 when it does not say.
  int RtspPort(int replySize);
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The channel page (codecs) and the RTSP port.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  void TakeChannelCodecs(const char* reply);
  // Tunnelled through the web port on the models that offer it.
  QvString MainStreamUrl(const LITE_CONNECT_PARAM& param) const;

  CRTSPSourceImp m_rtspClient;
  CRTSPSourceImp m_rtspClient2;
  CGemtekIOHandler m_IOHandler;
  int m_iSendMinFrame;
  DWORD m_dwAudioCodec;  // written by the connect before the stream starts
  int m_RtspPort = 554;  // the connect's, read from the camera
  DWORD m_dMotionStartTime;
  BOOL m_bLastMotionStatus;
  CGemtekMjpegReceiver m_qcif_MjpegReceiver;
  CGemtekMjpegReceiver m_cif_MjpegReceiver;
};
