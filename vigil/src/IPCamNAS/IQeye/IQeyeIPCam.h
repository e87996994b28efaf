// CIQeyeIPCam drives an IQeye camera. On connect it reads the camera's
// encoder settings (newer series) or its stream switch ("IQA25S") and takes
// the stream over RTSP ("now.mp4", H.264, G.711 audio where enabled) or as
// server-push JPEG; it starts the I/O poller on models with inputs or an
// output. Motion comes with the JPEG part heads or, in H.264, inside SEI
// units that the frame path hands back for typing. The relay output is one
// GET per change. The family has no PTZ and no presets.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects and
// disconnects; packet typing and the SEI motion reading run on receiver
// threads inside the frame callback, under the camera's data lock, and read
// only what OnConnect set before any stream started; the output runs on
// the caller's thread.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops every worker before the members go.
#pragma once

#include <atomic>

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/IQeye/IQeyeIPCamInfo.h"
#include "IPCamNAS/IQeye/IQeyeReceivers.h"
#include "RTSPClient/RTSPSourceImp.h"

class CIQeyeIPCam : public CCamDriver, public CamDriverFactory<CIQeyeIPCam> {
 public:
  CIQeyeIPCam();
  ~CIQeyeIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_IQEYE}, 1, "IQeye brand"};
  static constexpr const auto& kModels = kIQeyeModels;

  int GetDINum() override;
  int GetDONum() override;
  // Every pin drives the one relay; a state already set is not sent again.
  bool SetDOLevel(int pin, bool on) override;
  BOOL SyncPresetPoint() override { return FALSE; }

  DWORD EstimateVideoBufferSize() override { return 1048576; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType* type, DWORD firstFourBytes) override;
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;

  void RegisterMDStatusCallBack(fnMotionCallback fn, long id);
  // Reads the motion trigger of an SEI unit (start code, SEI, payload 5),
  // at most one a second; reports changes.
  void GetMDinformation(const BYTE* frame, int length);

 private:
  const IQeye_MODEL_PARAM* Row() const { return kIQeyeModels.At(m_ModelIndex); }
  void StopStreams() override;
  // The frame path's members cleared, then the model.
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The codec (and for H.264 the RTSP port and sound) by the model's series.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  bool ReadNewSeries(const LITE_CONNECT_PARAM& param);
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  // The H.264 stream; false for a transport it has no address for.
  bool StartRtsp(LITE_PROTOCOL protocol);

  CIQeyeMjpgReceiver m_MjpegReceiver;
  CRTSPSourceImp m_rtspClient;
  CIQeyeIOHandler m_IOHandler;
  fnMotionCallback m_MotionFunc;
  char m_DefaultVideoFormat[32];
  DWORD m_dwAudioCodec;
  DWORD m_dwAACSampleRate;
  // Motion of the H.264 stream; touched only by the frame path (data lock)
  // and by the connect before the stream starts.
  DWORD m_dPreMotiontime;
  DWORD m_dMotiontime;
  BOOL m_bHasMotion;
  BOOL m_bPreHasMotion;
  // The connect's, read before the stream starts.
  long m_RtspPort = 554;
  bool m_bStreamAudio = false;
  bool m_bLowResolution = false;
  bool m_bLargeBitRate = false;
};

// Text helpers of the driver module; no operation of the family calls them.
// The AAC sample rate of a session description (see CamSdpAacSampleRate).
BOOL IQeyeGetSampleRateFromSDP(const char* sdp, DWORD& rate);
// "key = 12": blanks, CR and LF may stand before the '='; the number ends
// at a blank, CR, LF, ';' or the end of the text.
BOOL IQeyeGetOptionsAsInt(const char* text, const char* key, int& value);
