// CSonyIPCam drives one channel of a Sony camera or video server over the
// camera's CGI pages and HTTP streams (no RTSP). On connect it asks the
// camera for its state, takes the main stream in the camera's current codec
// (MJPEG, MPEG-4 or H.264), the audio, the motion data and the inputs and
// outputs where the model has them, and types every frame. The model's row
// fixes its generation, the CGI dialect of every request (SonyGeneration).
// PTZ, presets and outputs are in SonyPTZ.cpp.
//
// Sub-streams: one source feeds CIF and QCIF together: snapshots, the
// camera's second stream, or the main MJPEG stream paced by picture size.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects,
// disconnects and runs the sub-stream calls; packet typing runs on receiver
// threads and reads only what OnConnect set before any stream started; PTZ,
// preset and output commands run on the caller's thread under the
// monitor's channel lock.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops every worker before the members go.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/Sony/SonyEvents.h"
#include "IPCamNAS/Sony/SonyIPCamInfo.h"
#include "IPCamNAS/Sony/SonyReceivers.h"

// The driver's own facts of a model row (same order as the model table).
struct SONY_ONLY_MODEL_PARAM {
  BOOL HasDoInq;  // the camera answers the alarm-output inquiry
  int JpQuality;
  BOOL SupportPatrol;
};
constexpr int sm_SonyOnlyModelCount = 63;
extern const SONY_ONLY_MODEL_PARAM sm_SonyOnlyModelParam[sm_SonyOnlyModelCount];

class CSonyIPCam : public CCamDriver, public CamDriverFactory<CSonyIPCam> {
 public:
  CSonyIPCam();
  ~CSonyIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_SONY}, 1, "Sony brand"};
  static constexpr const auto& kModels = kSonyModels;

  int GetDINum() override;
  int GetDONum() override;
  // Output pin (from 0) of a connected or connecting camera; a state already
  // set is not sent again.
  bool SetDOLevel(int pin, bool on) override;
  // The model's bits whatever the channel's state, as the family always answered.
  DWORD GetPTZCapabilty() override;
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
  // Deflections -9..9; only changes are sent.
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
  void FocusStop() override;
  void TiltPanStop() override;
  // Presets 0-15 live on the camera with their names; the slots mirror them
  // (SyncPresetPoint).
  void SetPreset(BYTE number, const char* name) override;
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  BOOL SyncPresetPoint() override;
  BOOL SupportHome() override;
  BOOL SupportMove() override;

  DWORD EstimateVideoBufferSize() override { return 1228800; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType* type, DWORD firstFourBytes) override;
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;

  void OnPanTilt(int direction);
  int Generation() const { return m_iGeneration; }

 private:
  CamHttpTarget Camera() const { return CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}; }
  const LITE_MODEL_PARAM* Row() const;
  bool Mpeg4Model() const;
  bool ModelIn(std::initializer_list<const char*> names) const;
  BOOL Send(const QvString& path);
  BOOL Read(const char* path, char* body, int bodySize);
  // A generation-0 joystick order: at least 500 ms after the previous one.
  void SendPaced(const QvString& path);
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The system inquiry, then the format and audio of a camera or a server.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  void ReadCameraInquiry(bool mpeg4Model);
  void ReadServerInquiry();
  // The video receiver of the format; true when the format has none.
  bool StartVideo(const LITE_CONNECT_PARAM& param);
  void StopStreams() override;
  // The width of the picture named by a resolution text; 0 when none fits.
  static int WidthOfPrefix(const char* resolution);
  // The picture's width and height for the click and zoom commands.
  void PictureSize(bool prefixOnly, int& width, int& height);
  void FocusStep(int delta);

  CSonyMDReceiver m_MDReceiver;
  CSonyMpeg4Receiver m_Mpeg4Receiver;
  CSonyMjpegReceiver m_MjpegReceiver;
  CSonyAudioReceiver m_AudioReceiver;
  CSonyIOHandler m_IOHandler;
  // Set by OnConnect before any stream starts.
  char m_DefaultVideoFormat[8];
  DWORD m_dwAudioCodec;
  BOOL m_bAudioEnable;
  DWORD m_dwTimeAfterSendCgi;
  BOOL m_bZoomStop;
  int m_iGeneration;
  CSonySubStreamReceiver m_subStream_MjpegReceiver;
  CSonyMjpegReceiver m_subStream_MjpegReceiver2;
};

// The preset list "1,name,2,name,...": field pair n (from 0) into no and
// name, each cut to its size; both empty past the end. FALSE only for null.
BOOL SonyParsePresetPos(const char* presetPos, char* name, int nameSize, char* no, int noSize, int n);
// The picture height of a width (160 -> 120, ... 1280 -> 960); 0 for others.
int SonyGetResolutionHeight(int width);
