// CHoneywellIPCam drives a Honeywell camera. On connect it makes the form
// login of the model's line (the MDIP models keep the session cookie for
// the requests of that connect), reads whether the camera sends audio,
// takes the MPEG-4 stream over RTSP ("/mpeg4" for MDIP models, "/PRES" for
// the others) and starts the alarm reader. The two megapixel models also
// serve a sub-stream: an MJPEG presentation of 640x368 configured on the
// camera and received by a second client, every frame feeding the CIF
// sub-stream and every third the QCIF one. The one output ("HCD554IP") is
// switched through an XML request. PTZ ("ACUIX") goes as Pelco-D frames in
// hexadecimal text posted to the camera; its address and speed are read
// from the camera on connect, and an address outside 0-255 is refused (no
// PTZ frame is sent until a good one is read). Four presets, their names
// kept by the recorder.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects and
// disconnects, main and sub-stream alike; frames arrive on the two RTSP
// clients' threads, alarms on the reader's; PTZ, presets and the output
// run on their callers' threads.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops every thread before the members go.
#pragma once

#include <atomic>
#include <memory>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/CamKit/CamPresetStore.h"
#include "IPCamNAS/Honeywell/HoneywellIOHandler.h"
#include "IPCamNAS/Honeywell/HoneywellIPCamInfo.h"
#include "RTSPClient/RTSPSourceImp.h"

class CHoneywellIPCam : public CCamDriver, public CamDriverFactory<CHoneywellIPCam> {
 public:
  static constexpr int kPresets = 4;
  static const CamPresetFile kPresetFile;

  CHoneywellIPCam();
  ~CHoneywellIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_HONEYWELL}, 1, "Honeywell brand"};
  static constexpr const auto& kModels = kHoneywellModels;

  // The sub-stream client's frames: all to CIF, every third to QCIF.
  static void DualStreamDataCallback(BYTE* frame, int length, BOOL isAudio, DWORD msTime, LPVOID context);
  // The sum of the five hexadecimal texts (each read as at most three
  // digits) modulo 256.
  static int PelcoD_checksum(const char* address, const char* command1, const char* command2, const char* data1,
                             const char* data2);

  int GetDINum() override;
  int GetDONum() override;
  bool SetDOLevel(int pin, bool on) override;
  void PanRight() override;
  void PanLeft() override;
  void TiltDown() override;
  void TiltUp() override;
  void ZoomWide() override;
  void ZoomTele() override;
  void UpRight() override;
  void UpLeft() override;
  void DownRight() override;
  void DownLeft() override;
  // A focus step: the move, 500 ms, the stop.
  void FocusNear() override;
  void FocusFar() override;
  void AutoFocus() override;
  void PanStop() override;
  void TiltStop() override;
  void ZoomStop() override;
  void FocusStop() override;
  void TiltPanStop() override;
  // Named only once the camera took the preset.
  void SetPreset(BYTE number, const char* name) override;
  // Forgets the name; the camera keeps its position.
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
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;

  // Posts one Pelco-D frame; TRUE when the camera answered 200. Nothing is
  // sent while the camera's address is refused.
  BOOL SendPTZCommand(const char* command);
  // Reads the camera's Pelco-D address and speed; TRUE when the camera
  // answered the settings request.
  BOOL GetPTZStatus();

 protected:
  void StopStreams() override;
  const LITE_MODEL_PARAM* Row() const { return kHoneywellModels.At(m_ModelIndex); }
  // The frame of the four Pelco-D bytes (the speed where "ss" is given).
  void Command(const char* command1, const char* command2, const char* data1, const char* data2);
  void FocusStep(const char* command1, const char* command2);
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The form login; its session stays open for ReadCamera.
  ConnectStep LogIn(const LITE_CONNECT_PARAM& param) override;
  // Whether the camera sends sound up, over the login's session.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;

  CRTSPSourceImp m_rtspClient;
  CRTSPSourceImp m_rtspClient_dual;
  CHoneywellIOHandler m_IOHandler;
  DWORD m_dwAudioCodec = 0;
  long m_RTSPPort = 554;
  // The connect's: its login session and whether the stream takes sound.
  std::unique_ptr<CHoneywellSession> m_ConnectSession;
  bool m_bStreamAudio = false;
  unsigned m_iSendMinFrame = 0;  // the sub-stream client's thread only
  // Written on connect (the channel thread), read by PTZ callers.
  char m_CameraAddress[3] = "01";
  int m_CameraSpeed = 20;
  bool m_addressRefused = false;
};
