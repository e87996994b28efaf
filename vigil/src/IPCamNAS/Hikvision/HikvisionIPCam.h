// CHikvisionIPCam drives a Hikvision camera of the XML-over-HTTP interface.
// On connect it reads the camera's RTSP port and firmware generation and its
// encoder settings (which choose the stream: MPEG-4 or H.264), takes the
// main stream over RTSP and starts the alert-stream motion receiver and the
// I/O poller. PTZ moves are PUT as a start and, ptzPulseMs later, a stop;
// presets are enabled in the camera's PTZ document and set by number, and
// their names live in "HikvisionPresetName.ini" (the camera keeps numbers
// only); outputs take a small trigger document.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects and
// disconnects; packet typing runs on the RTSP thread inside the frame
// callback and reads only what OnConnect set before the stream started;
// PTZ, preset and output commands run on the caller's thread (under the
// monitor's channel lock).
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops every worker before the members go.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/CamKit/CamPresetStore.h"
#include "IPCamNAS/Hikvision/HikvisionIPCamInfo.h"
#include "IPCamNAS/Hikvision/HikvisionMonitors.h"
#include "RTSPClient/RTSPSourceImp.h"

class CHikvisionIPCam : public CCamDriver, public CamDriverFactory<CHikvisionIPCam> {
 public:
  static constexpr int kPresets = 16;
  static const CamPresetFile kPresetFile;

  CHikvisionIPCam();
  ~CHikvisionIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_HIKVISION}, 1, "Hikvision brand"};
  static constexpr const auto& kModels = kHikvisionModels;

  int GetDINum() override;
  int GetDONum() override;
  // Output pin (from 0); a state already set is not sent again.
  bool SetDOLevel(int pin, bool on) override;
  void PanRight() override { OnPtz(101); }
  void PanLeft() override { OnPtz(100); }
  void TiltDown() override { OnPtz(103); }
  void TiltUp() override { OnPtz(102); }
  void ZoomWide() override { OnPtz(110); }
  void ZoomTele() override { OnPtz(109); }
  void Home() override {}
  // A point of the 320 x 240 view: a move towards its cell of a 3 x 3 grid
  // (nothing for the centre).
  void Move(int x, int y) override;
  void UpRight() override { OnPtz(105); }
  void UpLeft() override { OnPtz(104); }
  void DownRight() override { OnPtz(107); }
  void DownLeft() override { OnPtz(106); }
  void FocusNear() override;
  void FocusFar() override;
  void AutoFocus() override {}
  void PanStop() override {}
  void TiltStop() override {}
  void ZoomStop() override {}
  void TiltPanStop() override {}
  void SetPreset(BYTE number, const char* name) override;
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  BOOL SyncPresetPoint() override;
  BOOL SupportHome() override { return FALSE; }

  DWORD EstimateVideoBufferSize() override { return 1048576; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType* type, DWORD startCode) override;
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;

  // One PTZ command by its code (100-115); only while connected.
  void OnPtz(int code);

 private:
  const LITE_MODEL_PARAM* Row() const { return kHikvisionModels.At(m_ModelIndex); }
  HikvisionCamera Camera() const { return HikvisionCamera{m_HostIP, m_Port, m_UserName, m_Password}; }
  bool PresetsOffered() const { return (m_dwPTZCaps & (qvPTZEnable | qvPTZPreset)) != 0; }
  // The camera's PTZ document with preset number + 1 marked, PUT back.
  bool MarkPreset(int number, BOOL enable);
  BOOL Put(const QvString& path, const char* document = nullptr);
  // Checks the record, then asks the camera's RTSP port and firmware with
  // the record's account: the channel reads disconnected until they answer.
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  QvString ReadRtspPort(const HikvisionCamera& cam);
  // Up to five asks for the device page; new firmware is only ever set.
  void ProbeFirmware(const HikvisionCamera& cam, long id);
  ConnectStep LogIn(const LITE_CONNECT_PARAM& param) override;
  // The encoder page: the stream's codec.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  bool StartStream(LITE_PROTOCOL protocol);
  void StopStreams() override;

 protected:
  CRTSPSourceImp m_rtspClient;
  CHikvisionIOHandler m_IOHandler;
  CHikvisionMDReceiver m_MDRecever;
  char m_DefaultVideoFormat[32];
  DWORD m_dwAudioPacketType;
  BOOL m_bIsNewFirmware;
  BOOL m_bIsVideoServer;
  QvString m_RtspPort = "554";  // the connect's, from the capabilities page
};
