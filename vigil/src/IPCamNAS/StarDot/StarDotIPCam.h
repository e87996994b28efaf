// CStarDotIPCam drives a StarDot camera or ExpressXL video server over its
// HTTP interface. On connect it reads the image settings and the resolution
// list (rewriting the channel's cache and saved settings), then starts the
// MJPEG or H.264 receiver and, for the "SDH" models, the input poller. The
// thumbnail receiver serves both sub-streams on request. No PTZ, presets or
// outputs.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects and
// disconnects; packet typing runs on the receiver threads inside the frame
// callback.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
#pragma once

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/StarDot/StarDotIOHandler.h"
#include "IPCamNAS/StarDot/StarDotIPCamInfo.h"
#include "IPCamNAS/StarDot/StarDotReceivers.h"
#include "IPCamNAS/StarDot/StarDotSubStreamReceiver.h"

class CStarDotIPCam : public CCamDriver, public CamDriverFactory<CStarDotIPCam> {
 public:
  CStarDotIPCam();
  ~CStarDotIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_STARDOT}, 1, "StarDot brand"};
  static constexpr const auto& kModels = kStarDotModels;

  int GetDINum() override;
  int GetDONum() override;
  bool SetDOLevel(int, bool) override { return false; }  // no outputs to switch
  DWORD GetPTZCapabilty() override { return 0; }
  void PanRight() override {}
  void PanLeft() override {}
  void TiltDown() override {}
  void TiltUp() override {}
  void ZoomWide() override {}
  void ZoomTele() override {}
  void Home() override {}
  void Move(int, int) override {}
  void UpRight() override {}
  void UpLeft() override {}
  void DownRight() override {}
  void DownLeft() override {}
  void PanStop() override { TiltPanStop(); }
  void TiltStop() override { TiltPanStop(); }
  void ZoomStop() override {}
  void FocusStop() override {}
  void TiltPanStop() override {}
  void SetPreset(BYTE, const char*) override {}
  void ClearPreset(BYTE) override {}
  void GoToPreset(BYTE) override {}
  void GetPresetParam(int&, BOOL&) override {}
  const TCHAR* GetPresetName(int preset_no) override;
  BOOL SyncPresetPoint() override { return TRUE; }

  DWORD EstimateVideoBufferSize() override { return 1048576; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType*, DWORD) override { return FALSE; }
  BOOL GetAudioPacketType(PacketType* packetType) override;
  BOOL GetVideoPacketType(PacketType* packetType, const BYTE* pData, int dataLen) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* connParam, SUB_STREAM_PARAM* pParam) override {
    return StarDotGetSubStreamParam(connParam, pParam);
  }
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE t) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE t) override;

  const char* DefaultVideoFormat() const { return m_DefaultVideoFormat; }

 private:
  void StopStreams() override;
  const LITE_MODEL_PARAM* Row() const { return kStarDotModels.At(m_ModelIndex); }
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The stored format and rate, the image and resolution pages; what they
  // say is stored back.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  // The stored format and rate; a video server streams MJPEG at its own.
  void LoadStored(const LITE_CONNECT_PARAM& param, eCompressType& format, long& rate, CAMERA_VIDEO_PARAM& video);
  // The camera's resolution list and the admin page's choice in it.
  bool ReadResolution(const LITE_CONNECT_PARAM& param, const char* admin, CAMERA_VIDEO_PARAM& video);

  CStarDotMjpegReceiver m_MjpegReceiver;
  CStarDotH264Receiver m_H264Receiver;
  CStarDotIOHandler m_IOHandler;
  char m_DefaultVideoFormat[8];
  // What the connect read, for its receivers (the connect's thread only).
  eCompressType m_ConnectFormat = COMPRESS_MJPEG;
  long m_ConnectRate = -1;
  CStarDotSubStreamReceiver m_SubStreamReceiver;
};
