// CHuntIPCam is the driver of one Hunt camera channel. On connection it
// reads the camera's state pages, learns the current video encoding and
// starts the matching video receiver on the camera's framed stream, the
// audio receiver and the output poller; a low-rate JPEG receiver feeds the
// monitor's sub-streams on request. Every stream is an HTTP request; PTZ,
// preset and output commands are one GET each (HuntPTZ.cpp).
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects,
// disconnects and runs the sub-stream calls under the base's connection
// lock; the packet-type operations run on receiver threads inside the frame
// callback and read only what OnConnect set before any receiver started;
// PTZ, preset and output commands run on the caller's thread under the
// monitor's channel lock.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops every receiver before the members go.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/Hunt/HuntAudioReceiver.h"
#include "IPCamNAS/Hunt/HuntHttp.h"
#include "IPCamNAS/Hunt/HuntIOHandler.h"
#include "IPCamNAS/Hunt/HuntModelTable.h"
#include "IPCamNAS/Hunt/HuntSubStreamReceiver.h"
#include "IPCamNAS/Hunt/HuntVideoReceiver.h"

class CHuntIPCam : public CCamDriver, public CamDriverFactory<CHuntIPCam> {
 public:
  CHuntIPCam();
  ~CHuntIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_TOLMO}, 1, "Hunt brand"};
  static constexpr const auto& kModels = kHuntModels;

  int GetDINum() override;
  int GetDONum() override;
  // Switches output pin (from 0) of a connected or connecting camera; a
  // state already set is not sent again.
  bool SetDOLevel(int pin, bool on) override;
  void PanRight() override;
  void PanLeft() override;
  void TiltDown() override;
  void TiltUp() override;
  void ZoomWide() override;
  void ZoomTele() override;
  void Home() override;
  // A point of a 320 x 240 picture, moved to in whole steps.
  void Move(int x, int y) override;
  void UpRight() override;
  void UpLeft() override;
  void DownRight() override;
  void DownLeft() override;
  void FocusNear() override;
  void FocusFar() override;
  // Presets 0-15 (the camera's 1-16); act only while connected.
  void SetPreset(BYTE number, const char* name) override;
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  // Rereads the preset names from the camera (names of a failed read stay).
  BOOL SyncPresetPoint() override;
  BOOL SupportHome() override { return FALSE; }
  BOOL SupportMove() override { return FALSE; }

  DWORD EstimateVideoBufferSize() override { return 1310720; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType* type, DWORD firstFourBytes) override;
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;

 private:
  HuntCamera Camera() const { return HuntCamera{m_HostIP, m_Port, m_Base64Auth}; }
  // The camera's channel index in requests: m_Channel - 1, 0 for channel 0.
  long ChannelIndex() const { return m_Channel > 0 ? m_Channel - 1 : 0; }
  const LITE_MODEL_PARAM* Row() const;
  // One step command with the channel index put into format.
  void Step(const char* format);
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The sound switch, the video mode and the video port.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  bool ReadAudioEnabled(const HuntCamera& cam, const char* settingsPage);
  // The status page's mode, else the settings page's; an unknown mode fails.
  bool ReadVideoMode(const HuntCamera& cam, const char* settingsPage);
  // The network page's video port; the web port when it names none.
  long ReadVideoPort(const HuntCamera& cam);
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  void StopStreams() override;

  CHuntMjpgReceiver m_MjpegReceiver;
  CHuntMpeg4Receiver m_Mpeg4Receiver;
  CHuntH264Receiver m_H264Receiver;
  CHuntAudioReceiver m_AudioReceiver;
  CHuntIOHandler m_IOHandler;
  // Set by the connect under the connection lock.
  char m_DefaultVideoFormat[32];
  long m_VideoPort = 0;
  DWORD m_dwAudioCodec;
  BOOL m_bAudioEnable;
  CHuntSubStreamReceiver m_SubStreamReceiver;
};

// Escapes text for a request line: with escapeAll every byte but an ASCII
// letter or digit becomes "%XX". The output (capacity bytes) is cut before
// a piece that would not fit. TRUE.
BOOL HuntConvertHTTPString(const char* source, char* destination, int capacity, BOOL escapeAll);
// Splits "name~kind:number" (each part also ending at CR, LF or the end).
// FALSE for a null text.
BOOL HuntParsePresetPos(const char* text, char* name, int nameSize, char* kind, int kindSize, int& number);
