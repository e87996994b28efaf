// COrvel2IPCam is the driver of one Orvel2 camera channel. On connection it
// learns the camera's audio and video settings over its CGI pages, decides
// by model and protocol whether video comes over RTSP (over UDP, TCP or
// tunnelled through the web port) or over the camera's own HTTP streams
// (ACVS video, MJPEG, ACAS audio), and starts the motion and input/output
// readers. A second MJPEG receiver feeds the monitor's sub-streams. PTZ,
// preset, focus and output commands are one GET each, in the dialect of
// the model (Orvel2PTZ.cpp).
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects,
// disconnects and runs the sub-stream calls under the base's connection
// lock; the packet-type operations run on receiver threads inside the frame
// callback and read only what OnConnect set before any receiver started;
// PTZ, preset and output commands run on the caller's thread.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops every receiver before the members go.
#pragma once

#include <atomic>
#include <string>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/Orvel2/Orvel2AcvsReceiver.h"
#include "IPCamNAS/Orvel2/Orvel2AudioReceiver.h"
#include "IPCamNAS/Orvel2/Orvel2EventReceiver.h"
#include "IPCamNAS/Orvel2/Orvel2IOHandler.h"
#include "IPCamNAS/Orvel2/Orvel2MjpgReceiver.h"
#include "IPCamNAS/Orvel2/Orvel2ModelTable.h"
#include "RTSPClient/RTSPSourceImp.h"

// RS-485 direction codes of "/config/rs485_do.cgi?direction=".
enum eOrvel2_RS485Command {
  ORVEL2_RS485_ZOOM_WIDE = 0,
  ORVEL2_RS485_TILT_UP = 1,
  ORVEL2_RS485_ZOOM_TELE = 2,
  ORVEL2_RS485_PAN_LEFT = 3,
  ORVEL2_RS485_HOME = 4,
  ORVEL2_RS485_PAN_RIGHT = 5,
  ORVEL2_RS485_FOCUS_FAR = 6,
  ORVEL2_RS485_TILT_DOWN = 7,
  ORVEL2_RS485_FOCUS_NEAR = 8,
  ORVEL2_RS485_EMPTY = 9,
  ORVEL2_RS485_CUSTOM_COMMAND1 = 10,
  ORVEL2_RS485_CUSTOM_COMMAND2 = 11,
  ORVEL2_RS485_CUSTOM_COMMAND3 = 12,
  ORVEL2_RS485_CUSTOM_COMMAND4 = 13
};

class COrvel2IPCam : public CCamDriver, public CamDriverFactory<COrvel2IPCam> {
 public:
  COrvel2IPCam();
  ~COrvel2IPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_TOLMO}, 1, "Orvel2 brand"};
  static constexpr const auto& kModels = kOrvel2Models;

  int GetDINum() override;
  int GetDONum() override;
  // Switches output pin (from 0) of a camera that is not disconnected; a
  // state already set is not sent again.
  bool SetDOLevel(int pin, bool on) override;
  void PanRight() override;
  void PanLeft() override;
  void TiltDown() override;
  void TiltUp() override;
  void ZoomWide() override;
  void ZoomTele() override;
  void Home() override;
  // A point of a 320 x 240 picture, centred in whole steps.
  void Move(int x, int y) override;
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
  // Presets are named on the camera; a preset number is a slot (0-15).
  void SetPreset(BYTE number, const char* name) override;
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  // The slot's name decoded ("%xx" undone) into a buffer of its own; the
  // slot keeps the camera's text.
  const TCHAR* GetPresetName(int number) override;
  // Rereads the preset names; the request's result.
  BOOL SyncPresetPoint() override;
  BOOL SupportMove() override;
  BOOL AllowContinuePatrol() override;

  DWORD EstimateVideoBufferSize() override { return 0x140000; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType* type, DWORD firstFourBytes) override;
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;
  virtual void OnFocus(char*) {}

  // The PTZ capability probe of the connect.
  void FixPTZCapability();
  // A direction of the direction-group cameras.
  void OnPtz(const char* direction);

  // The model's inputs and outputs, set by the connect.
  int m_iDINum = 0;
  int m_iDONum = 0;

 private:
  CamHttpTarget Camera() const { return CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}; }
  const char* Model() const;
  BOOL Read(const char* path, char* body, int size, DWORD recvMs);
  BOOL Send(const char* path, DWORD recvMs);
  // The profile of the main stream: 2 for the four models that stream it there.
  int ProfileNumber() const;
  void LearnAudio();
  BOOL StartRtsp(const char* profilePage);
  BOOL StartHttp(const char* profilePage);
  void StartSignals();
  void StopSignals();
  // Stops every stream and signal reader of the main connection.
  void StopStreams() override;
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The sound, the PTZ bits, the codec and whether the stream goes by RTSP.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  // The main profile's page; an unknown codec fails.
  bool ReadVideoCodec();
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  // Zoom in (tele) or out: the step of the dialect, RS-485 code 2 or 0.
  void Zoom(bool tele);
  // Sends a stop of the direction group, no sooner than the hold after the start.
  void HeldStop(const char* order);
  // Sends each command; stops at the first failure, which it reports.
  bool SendAll(std::initializer_list<const char*> paths);
  void Direction(const char* word, const char* relative, std::initializer_list<const char*> rs485, const char* older);
  void PresetCommand(BYTE number, const char* act);
  // The focus step of either side: the manual step and the RS-485 code.
  void Focus(const char* step, int code);

  COrvel2MjpgReceiver m_MjpegReceiver;
  COrvel2Mpeg4Receiver m_Mpeg4Receiver;
  COrvel2AudioReceiver m_AudioReceiver;
  COrvel2MDReceiver m_MDReceiver;
  CRTSPSourceImp m_rtspClient;
  COrvel2IOHandler m_IOHandler;
  COrvel2IOHandler2 m_IOHandler2;
  COrvel2H264Receiver m_H264Receiver;
  // Set by the connect under the connection lock, before any receiver starts.
  char m_DefaultVideoFormat[32];
  std::string m_ProfilePage;
  bool m_bUseRtsp = false;
  DWORD m_dwAudioCodec;
  DWORD m_dwAudioSampleRate;
  DWORD m_dwAudioBitrate;
  int m_iAudioChannel;
  BOOL m_bAudioEnable;
  LITE_PROTOCOL Protocol;
  BOOL m_bSupportPT;
  BOOL m_bSupportZ;
  BOOL m_bSupportRS485;
  long m_RtspPort;
  // PTZ command times (GetMsCount).
  std::atomic<DWORD> m_dwPTZStartMS;
  std::atomic<DWORD> m_dwPTZStopMS;
  COrvel2MjpgReceiver m_cif_MjpegReceiver;
  // GetPresetName's decoded copy; valid until the next call.
  char m_DecodedPresetName[256];
};

// ---- Text readers of the driver's CGI answers ----------------------------------
// As Orvel2GetOptionsAsString2.
BOOL Orvel2GetOptionsAsString3(const char* text, const char* key, char* out, int outSize);
// After the key's '=' (the key ends with it) the characters up to a space,
// CR, LF or ';' as a signed decimal; TRUE when a number was read, value
// untouched otherwise.
BOOL Orvel2GetOptionsAsInt2(const char* text, const char* key, int& value);
// The same for a key without '=' (spaces, CR and LF may stand before it).
BOOL Orvel2GetOptionsAsInt(const char* text, const char* key, int& value);
// A preset position "name~type:12": name up to '~', type up to ':', then
// the decimal digits as number (0 without any; the largest int when they
// pass it). Each part also ends at CR, LF or the end of the text; a part
// missing leaves its output empty. The outputs are cut to their sizes.
// FALSE, outputs untouched, only for a null text. The driver has no use
// for it.
BOOL Orvel2ParsePresetPos(const char* text, char* name, int nameSize, char* type, int typeSize, int& number);
// The sample rate after "a=rtpmap:97 mpeg4-generic/" of an SDP text.
BOOL Orvel2GetSampleRateFromSDP(const char* sdp, DWORD& rate);
