// CMobotixIPCam drives one Mobotix camera: on connect it asks the camera
// whether it streams MxPEG or plain MJPEG and starts the main-stream
// receiver (pictures, MxPEG audio when the channel's stored setting turns it
// on, and the inputs carried in the pictures) and the motion receiver. Two
// preview receivers feed the QCIF and CIF sub-streams. PTZ and presets are
// VISCA bytes in "/command" requests, outputs "/control/rcontrol" requests
// (MobotixPTZ.cpp); the model table gives no PTZ capability.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects,
// disconnects and runs the sub-stream calls; packet typing runs inside the
// frame callback and reads only what OnConnect set before the receivers
// started; PTZ, preset and output commands run on the caller's thread.
//
// Ownership: created by the factory row, owned and deleted by the monitor;
// the receivers stop in their destructors.
#pragma once

#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"
#include "IPCamNAS/CamKit/CamHttp.h"
#include "IPCamNAS/Mobotix/MobotixIPCamInfo.h"
#include "IPCamNAS/Mobotix/MobotixMDReceiver.h"
#include "IPCamNAS/Mobotix/MobotixMjpegReceiver.h"
#include "IPCamNAS/Mobotix/MobotixSubStreamReceiver.h"

// The type of an MxPEG frame: I when the "M1IMG" tag stands before the
// first quantisation table or start of scan, else P.
PacketType MobotixMxpegFrameType(const BYTE* data, int length);

class CMobotixIPCam : public CCamDriver, public CamDriverFactory<CMobotixIPCam> {
 public:
  CMobotixIPCam();
  ~CMobotixIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_MOBOTIX}, 1, "Mobotix brand"};
  static constexpr const auto& kModels = kMobotixModels;

  static int GetModelIndex(const char* modelName);

  int GetDINum() override;
  int GetDONum() override;
  bool SetDOLevel(int pin, bool on) override;
  void PanRight() override;
  void PanLeft() override;
  void TiltDown() override;
  void TiltUp() override;
  void ZoomWide() override;
  void ZoomTele() override;
  void Home() override;
  // Zooms into the area around a point of a 320 x 240 picture.
  void Move(int x, int y) override;
  void UpRight() override;
  void UpLeft() override;
  void DownRight() override;
  void DownLeft() override;
  void PanStop() override;
  void TiltStop() override;
  void ZoomStop() override;
  void FocusStop() override;
  void TiltPanStop() override;
  void SetPreset(BYTE preset, const char* name) override;
  void ClearPreset(BYTE preset) override;
  void GoToPreset(BYTE preset) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int preset) override;
  BOOL SyncPresetPoint() override;

  DWORD EstimateVideoBufferSize() override { return 1048576; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType* type, DWORD startCode) override;
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* data, int length) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;

 private:
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The stream's format from the camera; its sound from the channel's
  // stored settings.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  void StopStreams() override;
  const LITE_MODEL_PARAM* Row() const;
  CamHttpTarget Camera() const { return CamHttpTarget{m_HostIP, m_Port, m_Base64Auth}; }
  BOOL Send(const QvString& path);
  void OnPanTilt(int direction);

  CMobotixMjpegReceiver m_MjpegReceiver;
  CMobotixMDReceiver m_MDReceiver;
  char m_DefaultVideoFormat[8];
  DWORD m_dwAudioCodec;
  BOOL m_bAudioEnable;
  BOOL m_bStreamAudio = FALSE;  // the connect's, from the stored settings
  CMobotixSubStreamReceiver m_qcif_MjpegReceiver;
  CMobotixSubStreamReceiver m_cif_MjpegReceiver;
};
