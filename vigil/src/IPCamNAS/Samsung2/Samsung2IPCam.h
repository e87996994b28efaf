// CSamsung2IPCam drives a Samsung camera of the older CGI. On connect it
// reads the camera's RTSP port, selects the camera's codec by the choice
// stored in "cameraparam.ini" (MPEG-4 with audio where the model has it
// when nothing is stored), takes the stream over RTSP (RTP over UDP) and
// starts the motion and input monitors. PTZ, presets and outputs are one
// Digest-authorised GET each; preset names live in
// "Samsung2PresetName.ini" (the camera keeps numbers only).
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
#include "IPCamNAS/Samsung2/Samsung2IPCamInfo.h"
#include "IPCamNAS/Samsung2/Samsung2Monitors.h"
#include "RTSPClient/RTSPSourceImp.h"

class CSamsung2IPCam : public CCamDriver, public CamDriverFactory<CSamsung2IPCam> {
 public:
  static constexpr int kPresets = 16;
  static const CamPresetFile kPresetFile;

  CSamsung2IPCam();
  ~CSamsung2IPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_SAMSUNG}, 1, "Samsung2 brand"};
  static constexpr const auto& kModels = kSamsung2Models;

  int GetDINum() override;
  int GetDONum() override;
  // Output pin (from 0); a state already set is not sent again.
  bool SetDOLevel(int pin, bool on) override;
  void PanRight() override { Ptz("/ptz.cgi?move=right&speed=50"); }
  void PanLeft() override { Ptz("/ptz.cgi?move=left&speed=50"); }
  void TiltDown() override { Ptz("/ptz.cgi?move=down&speed=50"); }
  void TiltUp() override { Ptz("/ptz.cgi?move=up&speed=50"); }
  void ZoomWide() override { Ptz("/ptz.cgi?zoom=out"); }
  void ZoomTele() override { Ptz("/ptz.cgi?zoom=in"); }
  void Home() override { Ptz("/ptz.cgi?move=absmove&pan=18000&tilt=9000&zoom=1"); }
  void Move(int x, int y) override;
  void UpRight() override { Ptz("/ptz.cgi?move=rightup&speed=50"); }
  void UpLeft() override { Ptz("/ptz.cgi?move=leftup&speed=50"); }
  void DownRight() override { Ptz("/ptz.cgi?move=rightdown&speed=50"); }
  void DownLeft() override { Ptz("/ptz.cgi?move=leftdown&speed=50"); }
  void FocusNear() override { Ptz("/ptz.cgi?focus=near"); }
  void FocusFar() override { Ptz("/ptz.cgi?focus=far"); }
  void PanStop() override { Ptz("/ptz.cgi?move=stop"); }
  void TiltStop() override { Ptz("/ptz.cgi?move=stop"); }
  void ZoomStop() override { Ptz("/ptz.cgi?zoom=stop"); }
  void FocusStop() override { Ptz("/ptz.cgi?focus=stop"); }
  void TiltPanStop() override { Ptz("/ptz.cgi?move=stop"); }
  void SetPreset(BYTE number, const char* name) override;
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  BOOL SyncPresetPoint() override;

  DWORD EstimateVideoBufferSize() override { return 1310720; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  // Typed from the frame data only.
  BOOL GetVideoPacketType(PacketType*, DWORD) override { return FALSE; }
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;

 private:
  const LITE_MODEL_PARAM* Row() const { return kSamsung2Models.At(m_ModelIndex); }
  void Ptz(const char* path);
  BOOL Send(const QvString& path);
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The RTSP port, the stored format and the codec order it asks for.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  // 554 when the camera does not say, or says nonsense.
  long ReadRtspPort();
  // The compression and stream name of a stored format; false for one the
  // camera has no stream of.
  bool ChooseStream(eCompressType format, const char*& codecOrder);
  void StopStreams() override;

  CSamsung2MDReceiver m_MDReceiver;
  CRTSPSourceImp m_rtspClient;
  CSamsung2IOHandler m_IOHandler;
  DWORD m_dwAudioCodec;
  // What the camera and the stored settings said, for the stream.
  long m_ConnectRtspPort = 554;
  const char* m_ConnectMedia = "";
  bool m_ConnectAudio = false;
};
