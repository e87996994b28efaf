// CHitronIPCam drives the Hitron family's camera. On connect it reads the
// camera's parameter list (RTSP port, audio width and sample rate) and its
// encoder settings, then takes the stream over RTSP on that port, by TCP,
// UDP or tunnelled through the camera's web port. PTZ moves are CGI orders
// under "/admin/ptz.cgi?"; the camera numbers its 16 presets from 1 and the
// recorder keeps their names. No inputs are polled, no motion is received
// and there is no sub-stream.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects and
// disconnects; packet typing runs on the RTSP client's thread inside the
// frame callback, under the camera's data lock, and reads only what
// OnConnect set before the stream started; PTZ and presets run on their
// callers' threads.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops the stream before the members go.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/CamKit/CamPresetStore.h"
#include "IPCamNAS/Hitron/HitronIPCamInfo.h"
#include "RTSPClient/RTSPSourceImp.h"

class CHitronIPCam : public CCamDriver, public CamDriverFactory<CHitronIPCam> {
 public:
  static constexpr int kPresets = 16;
  static const CamPresetFile kPresetFile;

  CHitronIPCam();
  ~CHitronIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_ENEO}, 1, "Hitron brand"};
  static constexpr const auto& kModels = kHitronModels;

  int GetDINum() override;
  int GetDONum() override;
  bool SetDOLevel(int, bool) override { return false; }  // no outputs to switch
  void PanRight() override;
  void PanLeft() override;
  void TiltDown() override;
  void TiltUp() override;
  void ZoomWide() override;
  void ZoomTele() override;
  void Home() override {}
  void Move(int, int) override {}
  void UpRight() override;
  void UpLeft() override;
  void DownRight() override;
  void DownLeft() override;
  // A short focus step: the move, a pause, its stop.
  void FocusNear() override;
  void FocusFar() override;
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

  DWORD EstimateVideoBufferSize() override { return 1310720; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  // FALSE: frames are typed from their data.
  BOOL GetVideoPacketType(PacketType*, DWORD) override { return FALSE; }
  // PCM by the camera's sample width and rate (12, 24 or 48 kHz).
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;

  // One GET of path to the camera, status 200; the answer is not read.
  BOOL SendCGI(const QvString& path);

 protected:
  void StopStreams() override;
  const HITRON_MODEL_PARAM* Row() const { return kHitronModels.At(m_ModelIndex); }
  // The PTZ order "/admin/ptz.cgi?<command>" unless disconnected.
  void Ptz(const char* command);
  bool PresetsOffered() const { return (m_dwPTZCaps & qvPTZPreset) != 0; }
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The parameter list (RTSP port, sound) and the encoder settings.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  // No answer keeps the defaults; an answer without the port or the sound,
  // or with a port out of range, fails the connect.
  bool ReadParamList();
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;

  CRTSPSourceImp m_rtspClient;
  DWORD m_dwAudioCodec;
  // Read by the frame path; written by OnConnect before the stream starts.
  int m_iAudioSamplerate;
  int m_iAudioCompress;
  // The connect's, read before the stream starts.
  int m_RtspPort = 0;
  BOOL m_bStreamAudio = FALSE;
};
