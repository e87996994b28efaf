// CVivoIPCam is the camera driver of the Vivotek family. The camera monitor
// makes one per channel through the family's factory row (Create) and
// drives it through CIPCamBaseLite. This header holds the class, the camera
// parameter record VIVO_PARAM and the audio record VIVO_AUDIO_INFO.
//
// Threads: the channel's queue thread constructs, connects, disconnects and
// deletes the driver, and writes the members before any receiver starts.
// Receiver threads read them and run the embedded-information decoding and
// dispatch (one receiver kind per camera at a time, so the motion pair is
// only ever touched by one thread). The driver owns the receivers it makes
// and deletes each only after its stop returned, so no callback runs on a
// deleted driver.
#pragma once

#include <string>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/Vivotek/VivoEmbeddedInfo.h"
#include "IPCamNAS/Vivotek/VivoEncoderQuery.h"
#include "IPCamNAS/Vivotek/VivoMjpgReceiver.h"
#include "IPCamNAS/Vivotek/VivoModelTable.h"
#include "IPCamNAS/Vivotek/VivoSubStreamReceiver.h"

class CVivo6000Client;
class CVivo3000Client;
class CRTSPSourceImp;
class CVivoIOHandler;

struct VIVO_PARAM {
  DWORD m_dwPTZCaps;  // IPCamPTZCapability bits
  DWORD m_dwDINum;
  DWORD m_dwDONum;
  IPCamAudioCodec m_AudioCodec;
  DWORD m_RtspPort;
  char m_CodecType[16];  // "mpeg4", "mjpeg" or "h264"
  VivoResolution m_Resolution7000V2[kVivoResolutionSlots];
  int m_iResolutionCount;
  BOOL m_bResolutionChanged;
  TCHAR m_rtspAccessName_s0[32];
  TCHAR m_rtspAccessName_s1[32];
  TCHAR m_rtspAccessName_s2[32];
  TCHAR m_mjpgAccessName_s0[32];
  TCHAR m_mjpgAccessName_s1[32];
  TCHAR m_mjpgAccessName_s2[32];
  int m_camid;  // RS-485 id, -1 when none
  TCHAR m_7000AccessName[32];
};

struct VIVO_7000_V2_AUDIO_INFO {
  TCHAR m_AudioInCodecType_s0[16];  // "aac4", "gamr" or "g711"
  int m_AudioInAAC4Bitrate_s0;
  int m_AudioInGARMBitrate_s0;
  char m_AudioInG711Mode_s0[8];
};
struct VIVO_7000_AUDIO_INFO {
  TCHAR m_Audio_type[16];  // "AAC4" or "GAMR"
  int m_Audio_aacbitrate;
  int m_Audio_amrbitrate;
};
struct VIVO_6000_AUDIO_INFO {
  int m_bitrate;
  int m_transfermode;  // 0 to 4
};
union VIVO_AUDIO_INFO {
  VIVO_7000_V2_AUDIO_INFO audio_7000_v2;
  VIVO_7000_AUDIO_INFO audio_7000;
  VIVO_6000_AUDIO_INFO audio_6000;
};

class CVivoIPCam : public CCamDriver, public CamDriverFactory<CVivoIPCam> {
 public:
  CVivoIPCam();
  ~CVivoIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {
      {LITE_BRAND_VIVOTEK, LITE_BRAND_TOLMO, LITE_BRAND_LEVELONE}, 3, "brand index"};
  static constexpr const auto& kModels = kVivoModels;

  // The table row of a model name; -1 when unknown.
  static int GetModelIndex(const char* modelName) { return vivoGetModelIndex(modelName); }

  // Stream header tag, packet size correction and typing of every frame.
  void SetZyloFileHeader() override;
  int GetPacketOffset() const override;
  int GetDINum() override;
  int GetDONum() override;
  // Its own connect, not the kit's steps: a reconnect rewrites only the
  // settings that changed, as the live server's PTZ threads read them
  // meanwhile, where the kit's takes them all anew.
  BOOL OnConnect(const LITE_CONNECT_PARAM* param) override;
  DWORD EstimateVideoBufferSize() override;
  DWORD EstimateAudioBufferSize() override;
  BOOL GetVideoPacketType(PacketType* type, DWORD firstFourBytes) override;
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  // PTZ, presets and outputs (VivoPtz.cpp): nothing is sent unless the
  // channel is connected. Preset numbers are 0 to 15; others are refused.
  bool SetDOLevel(int pin, bool on) override;
  void PanRight() override;
  void PanLeft() override;
  void TiltDown() override;
  void TiltUp() override;
  void ZoomWide() override;
  void ZoomTele() override;
  void Home() override;
  void Move(int x, int y) override;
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
  void SetPreset(BYTE number, const char* name) override;
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  BOOL SyncPresetPoint() override;
  BOOL SupportHome() override;
  BOOL SupportMove() override;
  BOOL AllowContinuePatrol() override;
  BOOL AllowPresetClearAll() override;
  BOOL UsingUTF8PresetName() override;
  DWORD AdditionalPresetNameRule() override;
  // One step command ("move=right", "zoom=tele", ...) in the series' form.
  void OnPtzFocus(const char* command);
  // The camera's pan, tilt and zoom speeds as joystick speeds; FALSE when
  // the series has none or the request failed.
  BOOL GetWebPTZSpeed();
  int NormalizeWebSpeedToJoyStickSpeed(int webSpeed) const;

  // The CIF and QCIF sub-streams of the newer series (see VivoSubStreams.cpp).
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE t) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE t) override;

  int GetModelSeries() const { return m_ModelSeries; }
  long GetID() const { return CIPCamBaseLite::GetID(); }
  const VIVO_PARAM& GetCurrParam() const { return m_currParam; }

  // Decodes the status a video frame of the driver's own receivers carries,
  // by the driver's series (info cleared first). TRUE when the frame carried
  // valid information or the series carries none.
  BOOL ExtractEmbeddedInfo(const unsigned char* data, int size, VIVO_EMBEDDED_INFO* info);
  // Hands decoded status to the core: input and output bits to
  // IOStatusCallback, motion through the 500 ms hold to MotionCallback.
  void DispatchEmbeddedInfo(const VIVO_EMBEDDED_INFO& info);
  // The motion hold: a sighting is reported at once, the release only after
  // 500 ms without one. Returns the new state (not yet stored).
  BOOL MotionHold(BOOL detected);
  // Reports a changed motion state and stores it.
  void ReportMotion(BOOL state);

  // The frame gate of the driver's own receivers: decodes and dispatches a
  // video frame's embedded status, drops a frame whose status cannot be
  // read, and hands the rest to the core's DataCallback. camera is the
  // driver.
  static void FnWrap_DataCallback(unsigned char* buffer, int length, int isAudio, void* camera);

  // The RTP header-extension callback of the driver's RTSP streams.
  friend void VivoRTPExtCallback(unsigned char* buffer, int length, void* camera);

  // Connect-time reads (the channel's queue thread). GetParameter reads the
  // camera's system information and the series' parameters into param and
  // settles the compression; FALSE when the system information cannot be
  // read, the series is unknown or the codec text is.
  virtual BOOL GetParameter(VIVO_PARAM* param);
  void GetRtspAccessName7000(VIVO_PARAM* param);
  void GetRtspAccessName(VIVO_PARAM* param, BOOL bUseSecondStream);
  void GetMjpgAccessName(VIVO_PARAM* param);
  // Replaces a transport the model does not support (HTTP, TCP, UDP first).
  void ChooseRtspProtocol(LITE_PROTOCOL& protocol);
  // The current picture settings; only while connecting or connected.
  void GetVideoParam(int& brightness, int& contrast, int& saturation, int& hue, int& resolution, int& quality,
                     int& framerate);
  // The audio codec of the recorded stream, from the model row's value on
  // entry; may switch an AAC camera to AMR and raise a 6000-series rate.
  void GetAudioInfo(IPCamAudioCodec& dwAudioCodec);
  // The first stream's size; 0 x 0 when unknown or not connected.
  void Get7000V2Resolution(int& w, int& h);
  void GetVIVO8000VSParam();
  BOOL GetCodecType6000(eCompressType& compressType);
  void GetCodecType(VIVO_PARAM* param);
  BOOL GetResolutionList(VIVO_PARAM* param);
  void SetField2Frame();
  void GetRS485CamID(VIVO_PARAM* param);
  BOOL CheckIf7000V2ModelSupportJoystick();

 protected:
  // The model's PTZ word in IPCamPTZCapability bits.
  DWORD PTZCaps() const override;
  VIVO_SERIES m_ModelSeries;
  char m_FirmwareVersion[8];
  LITE_PROTOCOL m_Protocol;
  CVivo6000Client* m_p6000Client;
  CVivo3000Client* m_p3000Client;
  CRTSPSourceImp* m_pRTSPClient;
  CVivoMjpgReceiver* m_pMjpgReceiver;
  CVivoIOHandler* m_pIOHandler;
  BYTE m_pRTPExtBuffer[128];
  BOOL m_b7000V2SupportJoystick;
  int m_iLastPTZOperationX;
  int m_iLastPTZOperationY;
  int m_iLastPTZOperationZ;
  int m_i7000V2SupportJoystickMaxSpeed;
  int m_i7000V2SupportJoystickZoomSpeed;
  int m_i7000V2SupportJoystickPanSpeed;
  int m_i7000V2SupportJoystickTiltSpeed;
  int m_iStreamNum;
  VIVO_PARAM m_currParam;
  VIVO_AUDIO_INFO m_AudioInfo;
  // The motion pair: only the one active receiver thread touches it.
  BOOL m_bLastMotionStatus;
  DWORD m_dMotionStartTime;
  CVivoMjpgReceiver m_cif_MjpegReceiver;
  CVivoMjpgReceiver m_qcif_MjpegReceiver;
  CVivoSubStreamReceiver m_sub_MjpegReceiver;

 private:
  // Stops and deletes every receiver the driver made, in the fixed order
  // (6000, 3000, RTSP, MJPEG, I/O poller).
  void StopStreams() override;
  // The receiver of the model's series; FALSE when one of its kind is still
  // held or it did not start.
  BOOL StartReceiver();
  BOOL StartMjpeg(const char* accessName);
  BOOL StartRtsp7000();
  BOOL StartRtspNewer();
  void CommonRtspSettings(const std::string& url);
  // The transport of m_Protocol (after ChooseRtspProtocol) and its quirks.
  void RtspTransport(BOOL series7000);
  std::string Rtsp7000Url() const;
  std::string RtspNewerUrl() const;
  BOOL InterleaveAllowed() const;
  // One GET (or POST) with the channel's account into reply (cleared).
  BOOL Ask(const char* command, char* reply, int size, BOOL post = FALSE);
  // Reads count names of one request into 32-byte fields (kept when absent).
  void ReadNames(const char* cmd, const char* const* names, char (*const* fields)[32], int count);
  // The camera index of the CGI names (channel - 1), checked against the
  // model row (assertion line only).
  int CheckedCamIndex() const;
  VivoCameraAddress Address() const;
  BOOL Connected() const;
  int CamNum() const;
  // Newer series with joystick capability 1 and built-in PTZ.
  BOOL JoystickCamera() const;
  // A continuous command of a joystick camera, sent with the camera's
  // speeds; FALSE when command is not one or the camera is not one.
  BOOL SendContinuous(const char* command);
  void Diagonal(const char* both, const char* first, const char* second);
  BOOL SendGet(const std::string& url);
  BOOL SendOrder(const std::string& url, BOOL post);
  std::string PresetUrl(const char* oldForm, const char* oldFormCam, const char* newerForm,
                        const std::string& value) const;
  std::string DefaultPresetName(BYTE number) const;
  // Models at least 1600 pixels wide get a receiver per sub-stream.
  BOOL WideSubStream() const;
};

// The 7000 series' stream account written into its RTSP URLs (defaults
// "admin" and "qulpe"). Never logged.
void vivoSetSeries7000Account(const char* user, const char* password);

void VivoRTPExtCallback(unsigned char* buffer, int length, void* camera);
