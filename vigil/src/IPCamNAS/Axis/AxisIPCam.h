// CAxisIPCam drives one channel of an Axis (or Videosec) camera. On connect
// it reads the camera's settings with one parameter listing and takes the
// main stream over RTSP (MPEG-4 or H.264; AAC audio in the same session) or
// as MJPEG over HTTP, the G.711 audio, the motion data and the inputs and
// outputs where the camera has them. Two more MJPEG receivers feed the CIF
// and QCIF sub-streams. PTZ, presets and outputs are one GET each
// (AxisPTZ.cpp).
//
// The "P8221" is an audio device: its video, when enabled, comes from an
// external camera whose stream address and account it holds.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects,
// disconnects and runs the sub-stream calls; packet typing runs on receiver
// threads inside the frame callback and reads only what OnConnect set
// before any stream started; PTZ, preset and output commands run on the
// caller's thread under the monitor's channel lock.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops every worker before the members go.
#pragma once

#include <atomic>

#include "IPCamNAS/Axis/AxisEvents.h"
#include "IPCamNAS/Axis/AxisIPCamInfo.h"
#include "IPCamNAS/Axis/AxisReceivers.h"
#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/CamKit/CamHttp.h"
#include "RTSPClient/RTSPSourceImp.h"

enum eAxisPTZOperaion { AXIS_PTZ_Z = 0, AXIS_PTZ_PANTILT = 1, AXIS_PTZ_BY_JOYSTICK = 2 };

// One continuous move: speeds are signed (positive right, up, tele).
struct AXIS_PTZ_PARAM {
  eAxisPTZOperaion op;
  int direction;  // zoom speed
  int preset;
  int x;  // pan speed
  int y;  // tilt speed
  int z;
};

class CAxisIPCam : public CCamDriver, public CamDriverFactory<CAxisIPCam> {
 public:
  CAxisIPCam();
  ~CAxisIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_AXIS}, 1, "Axis brand"};
  static constexpr const auto& kModels = kAxisModels;

  int GetDINum() override;
  int GetDONum() override;
  // Output pin (from 0) of a connected or connecting camera; a state already
  // set is not sent again.
  bool SetDOLevel(int pin, bool on) override;
  void PanRight() override;
  void PanLeft() override;
  void TiltDown() override;
  void TiltUp() override;
  void ZoomWide() override;
  void ZoomTele() override;
  void Home() override;
  // A point of a 320 x 240 picture becomes the centre.
  void Move(int x, int y) override;
  // Zooms on a point of a 320 x 240 picture; a ratio outside (0, 320]
  // sends nothing.
  void AreaZoom(int x, int y, float zoomRatio) override;
  // Deflections -9..9 as speeds; only changed speeds are sent.
  void PTZbyJoystick(int x, int y, int z) override;
  void UpRight() override;
  void UpLeft() override;
  void DownRight() override;
  void DownLeft() override;
  void FocusNear() override;
  void FocusFar() override;
  void AutoFocus() override;
  void PanStop() override;
  void TiltStop() override;
  void ZoomStop() override;
  void TiltPanStop() override;
  // Presets live on the camera as named server presets; slots 0-15 mirror
  // their names (SyncPresetPoint).
  void SetPreset(BYTE number, const char* name) override;
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  BOOL SyncPresetPoint() override;

  DWORD EstimateVideoBufferSize() override { return 1048576; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType* type, DWORD firstFourBytes) override;
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;

  // The resolution name of the camera's list that a sub-stream asks for;
  // FALSE when the camera's settings cannot be read or none fits.
  BOOL GetImageSize(DUAL_STREAM_TYPE kind, char* out, int outSize);
  void OnContinuousPTZ(const AXIS_PTZ_PARAM* param);
  void OnPtz(const char* parameters);

 private:
  CamHttpTarget Camera() const { return CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}; }
  const LITE_MODEL_PARAM* Row() const;
  // "&camera=<channel>" on the multi-channel video servers, else "".
  QvString CameraSuffix() const;
  // The models whose server presets count from 0, like the slots.
  bool OldPresetNumbering() const;
  BOOL Send(const QvString& path);
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // One parameter listing: codec, PTZ, audio, RTSP port (and the external
  // camera of the audio device).
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  bool ReadListing(bool videosec, int cam, char* listing, int size);
  void TakePtz(const char* listing);
  void TakeAudio(const char* listing, int cam);
  void TakeExternalVideo(const char* listing, int cam);
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  bool StartRtsp();
  void StopStreams() override;

  CAxisMjpgReceiver m_MjpegReceiver;
  CAxisAudioReceiver m_AudioReceiver;
  CAxisMDReceiver m_MDReceiver;
  CRTSPSourceImp m_rtspClient;
  CAxisIOHandler m_IOHandler;
  // Set by OnConnect before any stream starts.
  char m_DefaultVideoFormat[32];
  DWORD m_dwAudioCodec;
  BOOL m_bAudioEnable;
  BOOL m_bUsingMjpegQVGA;
  BOOL m_bUsingMjpegQQVGA;
  DWORD m_dwAACSampleRate;
  LITE_PROTOCOL m_Protocol;
  int m_RtspPort = 0;
  bool m_bAudioDevice = false;
  char m_ExternalPath[128] = "";
  char m_ExternalUser[128] = "";
  char m_ExternalPassword[128] = "";
  CAxisMjpgReceiver m_qcif_MjpegReceiver;
  CAxisMjpgReceiver m_cif_MjpegReceiver;
};

// The number of a listing parameter; the I/O poller reads its pins with it.
BOOL AxisGetOptionsAsInt1(const char* text, const char* key, int& value);
// The AAC sample rate of a session description.
BOOL AxisGetSampleRateFromSDP(const char* sdp, DWORD& rate);
// A preset position "name~type:12" (see CamParsePresetPos).
BOOL AxisParsePresetPos(const char* presetPos, char* name, int nameSize, char* type, int typeSize, int& number);
