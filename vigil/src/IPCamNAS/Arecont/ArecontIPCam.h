// CArecontIPCam drives one channel of an Arecont camera: one sensor of a
// multi-sensor camera, or a one-sensor camera. On connect it reads the
// sensor window over HTTP and the channel's saved encoder settings, then
// starts a private MJPEG or H.264 receiver, or, for a panoramic camera over
// TFTP, joins the process-wide shared receiver manager, which serves all
// sensor channels of that camera from one receiver. Over HTTP a motion
// poller reports motion (over TFTP the pictures carry it); models with an
// input or output get an I/O poller, which runs until the driver goes. One
// MJPEG receiver at "320x240" serves both sub-streams. No PTZ, presets or
// audio.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects and
// disconnects; packet typing runs on the receiver threads inside the frame
// callback.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops every receiver before the members go.
#pragma once

#include "IPCamNAS/Arecont/ArecontH264Receiver.h"
#include "IPCamNAS/Arecont/ArecontIOHandler.h"
#include "IPCamNAS/Arecont/ArecontIPCamInfo.h"
#include "IPCamNAS/Arecont/ArecontMDReceiver.h"
#include "IPCamNAS/Arecont/ArecontMjpegReceiver.h"
#include "IPCamNAS/Arecont/SharedReceiverMgr.h"
#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"

class CArecontIPCam : public CCamDriver, public CamDriverFactory<CArecontIPCam> {
 public:
  CArecontIPCam();
  ~CArecontIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_ARECONT}, 1, "Arecont brand"};
  static constexpr const auto& kModels = kArecontModels;

  int GetDINum() override;
  int GetDONum() override;
  // "/set?auxout=on" or "off"; the pin is not used, the answer not judged.
  bool SetDOLevel(int pin, bool on) override;
  DWORD GetPTZCapabilty() override { return 0; }
  BOOL SyncPresetPoint() override { return TRUE; }

  DWORD EstimateVideoBufferSize() override { return 1048576; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType* type, DWORD firstFourBytes) override;
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;

  // The one manager of the process.
  static CSharedReceiverMgr& SharedReceiverMgr();
  BOOL IsUnderSharedMode() const { return m_bUnderSharedMode; }

 private:
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The sensor's window and the stored settings (H.264 sets a register).
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  void ReadWindow(const LITE_CONNECT_PARAM& param);
  // The shared or the channel's own receiver, motion, inputs and outputs.
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  void StartShared(const LITE_CONNECT_PARAM& param);
  bool StartOwnReceiver(const LITE_CONNECT_PARAM& param);
  void TakeCompressType(eCompressType type);
  void StopStreams() override;
  const LITE_MODEL_PARAM* Row() const;
  void StopMainStreams();

  CArecontMjpegReceiver m_MjpegReceiver;
  CArecontH264Receiver m_H264Receiver;
  CArecontMDReceiver m_MDReceiver;
  CArecontIOHandler m_IOHandler;
  DWORD m_SharedReceiverID = 0;
  WORD m_wReceiverID = 0;
  WORD m_wDataCallBackID = 0;
  BOOL m_bUnderSharedMode = FALSE;
  int m_iLeft = -1;
  int m_iTop = -1;
  int m_iRight = -1;
  int m_iBottom = -1;
  // The settings the connect read, for its receivers.
  CAMERA_VIDEO_PARAM m_ConnectVideo;
  CArecontMjpegReceiver m_cif_MjpegReceiver;
};
