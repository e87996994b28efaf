// CLumeneraIPCam drives a Lumenera camera: on connect it checks that the
// camera answers "/cgi-bin/get?name" and starts the MJPEG receiver, whose
// pictures go to the recorder's frame callback. The family has no PTZ,
// presets, audio, inputs or outputs; those operations keep the base's
// neutral answers.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects and
// disconnects; packet typing runs on the receiver thread inside the frame
// callback and reads only what OnConnect set before the stream started.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops the receiver before the members go.
#pragma once

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/Lumenera/LumeneraIPCamInfo.h"
#include "IPCamNAS/Lumenera/LumeneraMjpegReceiver.h"

class CLumeneraIPCam : public CCamDriver, public CamDriverFactory<CLumeneraIPCam> {
 public:
  CLumeneraIPCam();
  ~CLumeneraIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_LUMENERA}, 1, "Lumenera brand"};
  static constexpr const auto& kModels = kLumeneraModels;

  int GetDINum() override { return 0; }
  int GetDONum() override { return 0; }
  // No model has an output: nothing is ever sent.
  bool SetDOLevel(int pin, bool on) override;
  DWORD GetPTZCapabilty() override { return 0; }
  BOOL SyncPresetPoint() override { return FALSE; }

  DWORD EstimateVideoBufferSize() override { return 1048576; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType* type, DWORD firstFourBytes) override;
  BOOL GetAudioPacketType(PacketType* type) override;

 private:
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The camera must answer its name page before the stream starts.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  void StopStreams() override;

  CLumeneraMjpgReceiver m_MjpegReceiver;
  char m_DefaultVideoFormat[32];
  DWORD m_dwAudioCodec;
  DWORD m_dwAACSampleRate;
};

// Text helpers of the driver's source; nothing in the system calls them.
// The AAC sample rate of a session description (see CamSdpAacSampleRate).
BOOL LumeneraGetSampleRateFromSDP(const char* sdp, DWORD& rate);
// "key = -12": blanks, CR and LF may stand before the '='; the number ends
// at a blank, CR, LF, ';' or the end of the text (at most 127 characters).
BOOL LumeneraGetOptionsAsInt(const char* text, const char* key, int& value);
