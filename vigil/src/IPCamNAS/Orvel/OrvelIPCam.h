// COrvelIPCam is the driver of one Orvel camera channel. On connection it
// reads the camera's ports (from "/getDeviceInfo.asp" when "/system.cgi"
// does not answer) and starts the model's receivers: the MJPEG receiver with
// its "IO_" motion and, for the HTTP-audio models, the WAV audio receiver;
// the MPEG-4 models get their motion detection switched on over the command
// port and then use the camera's framed TCP protocol, whose receiver starts
// the UDP audio itself. Both sub-streams are the MJPEG pictures passed on at
// a lower rate. No model has PTZ.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects,
// disconnects and runs the sub-stream calls; the packet-type operations run
// on receiver threads inside the frame callback and read only what
// OnConnect set before any receiver started.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
#pragma once

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/Orvel/OrvelAudioReceiver.h"
#include "IPCamNAS/Orvel/OrvelCommandPort.h"
#include "IPCamNAS/Orvel/OrvelHttpReceivers.h"
#include "IPCamNAS/Orvel/OrvelIPCamInfo.h"
#include "IPCamNAS/Orvel/OrvelMpeg4Receiver.h"

class COrvelIPCam : public CCamDriver, public CamDriverFactory<COrvelIPCam> {
 public:
  COrvelIPCam();
  ~COrvelIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_TOLMO}, 1, "Orvel brand"};
  static constexpr const auto& kModels = kOrvelModels;

  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int) override { return ""; }
  BOOL SyncPresetPoint() override { return TRUE; }

  DWORD EstimateVideoBufferSize() override { return 1048576; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType* type, DWORD firstFourBytes) override;
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;

  // One command block to the camera's command port; the camera's reply, or
  // the block preset with KESTRAN_IPV_STATUS_FAIL when the port is closed.
  ORVEL_COMMAND_BLOCK TCPCommand(int code, const QvString& value);

  // The camera's ports as the connection found them.
  int ControlPort() const { return m_iAVControlPort; }
  int StreamPort() const { return m_iAVStreamingPort; }
  int CommandPort() const { return m_iIPViewPort; }

 private:
  void StopStreams() override;
  const char* Model() const;
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The ports, the format and the sound by the model; MPEG-4 models get
  // the camera's motion detection switched on.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;

  COrvelMpeg4Receiver m_Mpeg4Receiver;
  COrvelMjpegReceiver m_MjpegReceiver;
  COrvelAudioReceiver m_AudioReceiver;
  COrvelAudioReceiver2 m_AudioReceiver2;
  // Set by the connect under the connection lock, before any receiver starts.
  char m_DefaultVideoFormat[8];
  DWORD m_dwAudioCodec;
  BOOL m_bAudioEnable;
  int m_iIPViewPort;
  int m_iAVControlPort;
  int m_iAVStreamingPort;
};
