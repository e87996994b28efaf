// CCiscoIPCam drives a Cisco camera. On connect it logs in to the camera's
// XML interface (a session it keeps for the connection, and reuses after
// a logout that failed), reads the streaming settings (audio, channel
// names, RTSP port), takes channel 1 (H.264) or channel 2 (MJPEG) by the
// family's stored codec choice over RTSP, and starts the I/O monitor with
// the same session. PTZ moves, presets and the output are XML documents
// posted with the session; the camera holds eight presets whose names the
// driver mirrors.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects and
// disconnects; packet typing runs on the RTSP thread inside the frame
// callback and reads only what OnConnect set before the stream started;
// PTZ, preset and output commands run on the caller's thread (under the
// monitor's channel lock) and read the session id, an atomic word.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops every worker before the members go.
#pragma once

#include <atomic>
#include <string>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/Cisco/CiscoIOHandler.h"
#include "IPCamNAS/Cisco/CiscoIPCamInfo.h"
#include "RTSPClient/RTSPSourceImp.h"

class CCiscoIPCam : public CCamDriver, public CamDriverFactory<CCiscoIPCam> {
 public:
  static constexpr int kPresetSlots = 8;

  CCiscoIPCam();
  ~CCiscoIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_CISCO}, 1, "Cisco brand"};
  static constexpr const auto& kModels = kCiscoModels;

  int GetDINum() override;
  int GetDONum() override;
  // Output pin (from 0); a listed output's state already set is not sent
  // again.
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
  // The camera picks the lowest free preset id; the slot is not sent.
  void SetPreset(BYTE slot, const char* name) override;
  void ClearPreset(BYTE slot) override;
  void GoToPreset(BYTE slot) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int slot) override;
  BOOL SyncPresetPoint() override;

  DWORD EstimateVideoBufferSize() override { return 1920 * 1080; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType* type, DWORD firstFourBytes) override;
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;

  // A continuous move (0, 0 stops); zoom is not sent.
  void OnPTZ(int pan, int tilt, int zoom);
  // Reads the camera's preset names and ids into the eight slots.
  BOOL GetPresetFromCam();
  BOOL SendParaXML(const QvString& path, const QvString& query, const QvString& content);

 protected:
  DWORD PTZCaps() const override { return Row() != nullptr ? Row()->PTZCaps : 0; }

 private:
  void StopStreams() override;
  const LITE_MODEL_PARAM* Row() const { return kCiscoModels.At(m_ModelIndex); }
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  ConnectStep LogIn(const LITE_CONNECT_PARAM& param) override;
  // The streaming settings; a session the camera calls illegal refuses.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  void TakeStreamingSettings(const char* text);
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  bool HasPresets() const;

  CRTSPSourceImp m_rtspClient;
  CCiscoIOHandler m_IOHandler;
  DWORD m_dwAudioCodec;
  BOOL m_bAudioEnable;
  DWORD m_dwAACSampleRate;
  std::atomic<DWORD> m_SessionID;
  BOOL m_bValidSessionID;
  DWORD m_AudioCodec;
  // The connect's, for its stream.
  long m_RtspPort = 0;
  std::string m_ChannelNames[2];
  // The camera's presets; guarded by the monitor's channel lock, which
  // the callers hold: a lock of another object, so no annotation names it.
  char m_CamPresetName[kPresetSlots][32];
  int m_PresetID[kPresetSlots];
  CISCO_CUSTOM_PARAM m_CustomParam;
};
