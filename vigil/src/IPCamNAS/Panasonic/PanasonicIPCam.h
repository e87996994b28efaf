// CPanasonicIPCam drives one channel of a Panasonic camera over the
// camera's "/Get?Func=" and "/Set?Func=" commands. On connect it reads the
// camera's function code (its PTZ abilities and audio) and preset names,
// lets the settings module bring the saved video settings and the camera
// into line, switches the camera's audio, and starts the stream of the
// settings' format: MPEG-4 over RTSP (kept alive by an OPTIONS request every
// 30 s), H.264 by RTP after asking the camera for a stream session id, or
// MJPEG over HTTP; G.726 audio beside MJPEG and H.264; then the motion and
// I/O poller. Two more MJPEG receivers serve the CIF and QCIF sub-streams.
// PTZ, presets and the output are in PanasonicPTZ.cpp.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects,
// disconnects and runs the sub-stream calls; packet typing runs on receiver
// threads and reads only what OnConnect set before any stream started; PTZ,
// preset and output commands run on the caller's thread under the monitor's
// channel lock.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops every worker before the members go.
#pragma once

#include <atomic>
#include <memory>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/CamKit/CamSupportThread.h"
#include "IPCamNAS/Panasonic/PanasonicH264Receiver.h"
#include "IPCamNAS/Panasonic/PanasonicHttpReceivers.h"
#include "IPCamNAS/Panasonic/PanasonicIOMDHandler.h"
#include "IPCamNAS/Panasonic/PanasonicIPCamInfo.h"
#include "RTSPClient/RTSPSourceImp.h"

class CPanasonicIPCam : public CCamDriver, public CamDriverFactory<CPanasonicIPCam> {
 public:
  CPanasonicIPCam();
  ~CPanasonicIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_PANASONIC}, 1, "Panasonic brand"};
  static constexpr const auto& kModels = kPanasonicModels;

  static int GetModelIndex(const char* modelName);
  // The RTSP keep-alive; lpParam is the driver.
  static void SupportThreadCallbackProc(void* lpParam);

  int GetDINum() override;
  int GetDONum() override;
  // The one output (pin 0); a state already set is not sent again.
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
  void UpRight() override;
  void UpLeft() override;
  void DownRight() override;
  void DownLeft() override;
  void FocusNear() override;
  void FocusFar() override;
  void AutoFocus() override;
  void PanStop() override {}
  void TiltStop() override {}
  void ZoomStop() override {}
  void FocusStop() override {}
  void TiltPanStop() override {}
  // Presets 0-31 (by number); the camera keeps only their names.
  void SetPreset(BYTE number, const char* name) override;
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  BOOL SyncPresetPoint() override { return TRUE; }
  BOOL SupportHome() override { return TRUE; }
  BOOL SupportMove() override { return TRUE; }
  BOOL AllowPresetClearAll() override;

  DWORD EstimateVideoBufferSize() override { return 0x100000; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType* type, DWORD firstFourBytes) override;
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;

  // Asks "/cgi-bin/getuid" for the H.264 session id; also takes the audio
  // rate and the stream number from the answer. FALSE only when the
  // exchange failed; another status than 200 keeps the old id.
  BOOL GetUID(const char* HostIP, DWORD port, const char* vcodec, DWORD& UID);

  // Split a list of the camera's (names between blanks and commas) into
  // the resolution (32 names of up to 19 characters) or quality (8 names of
  // up to 9 characters) list; longer names are left out. The connect does
  // not use them. TRUE.
  BOOL ParseResolution(const char* buf);
  BOOL ParseQuality(const char* buf);
  int ResolutionCount() const { return m_ResolutionNum; }
  const char* ResolutionName(int i) const { return i >= 0 && i < m_ResolutionNum ? m_ResolutionList[i] : ""; }
  int QualityCount() const { return m_QualityNum; }
  const char* QualityName(int i) const { return i >= 0 && i < m_QualityNum ? m_QualityList[i] : ""; }

  // For tests.
  DWORD AudioCodec() const { return m_dwAudioCodec; }
  BOOL AudioEnabled() const { return m_bAudioEnable; }
  DWORD SessionId() const { return UID; }
  const CPanasonicH264Receiver& H264Receiver() const { return m_H264Receiver; }

 private:
  CamHttpTarget Camera() const { return CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}; }
  const PANA_LITE_MODEL_PARAM* Row() const { return kPanasonicModels.At(m_ModelIndex); }
  bool ModelIn(std::initializer_list<PanasonicModleTypeEnum> types) const {
    return PanasonicModelIn(m_ModelIndex, types);
  }
  bool Connected() const { return GetChStatus() == qvCamConnected; }
  BOOL Send(const QvString& path);
  BOOL Read(const char* path, char* body, int bodySize);
  void ReadPresetNames();
  BOOL StartRtsp(const CAMERA_VIDEO_PARAM& video);
  BOOL StartH264(const CAMERA_VIDEO_PARAM& video);
  BOOL StartMjpeg(const CAMERA_VIDEO_PARAM& video, const LITE_CONNECT_PARAM& param);
  void StartAudio();
  void StopStreams() override;
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The model's functions (PTZ, sound), the preset names and the encoder
  // settings; the camera's sound switched to match them.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  bool ReadModelFunctions();
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  CPanasonicMjpgReceiver* SubReceiver(DUAL_STREAM_TYPE kind);

  CPanasonicMjpgReceiver m_MjpegReceiver;
  CPanasonicH264Receiver m_H264Receiver;
  CPanasonicAudioReceiver m_AudioReceiver;
  CRTSPSourceImp m_rtspClient;
  CPanasonicIOMDHandler m_IOMDHandler;
  CPanasonicSupportThread m_SupportThread;
  // Set by the connect before any stream starts.
  std::unique_ptr<CAMERA_VIDEO_PARAM> m_ConnectVideo;  // ReadCamera to StartReceivers
  DWORD m_dwAudioCodec;
  BOOL m_bAudioEnable;
  BOOL m_bMpeg4Support;
  BOOL m_bH264Support;
  LITE_PROTOCOL m_Protocol;
  char m_ResolutionList[32][20];
  int m_ResolutionNum;
  char m_QualityList[8][10];
  int m_QualityNum;
  char m_sResolution[32];
  char m_sQuality[32];
  DWORD UID;
  CPanasonicMjpgReceiver m_qcif_MjpegReceiver;
  CPanasonicMjpgReceiver m_cif_MjpegReceiver;
};

// The camera's older list answers, line by line (not used by the connect).
// The line at ptr up to CR LF, the end or line_size - 1 characters into
// line (terminated). TRUE.
BOOL GetScanLine(const char* ptr, char* line, int line_size);
// For a first line of s (64 bytes at most) "param(value)": value into value
// and the start of the next line; null (value untouched) otherwise, also
// when the value does not fit value_size bytes.
const char* GetValue(const char* param, const char* s, char* value, int value_size);
