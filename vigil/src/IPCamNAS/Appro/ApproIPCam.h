// CApproIPCam drives an Appro-family camera or video server (Eneo and
// Appro brands). On connect it reads the stream settings from the command
// page, settles the stream type (MJPEG, MPEG-4 or H.264) and starts the HTTP
// stream receiver, which also reports the input and motion. PTZ goes out as
// Pelco-D frames (14 hexadecimal digits after "rs485write=") that the
// camera passes to its RS-485 port; presets 1-10 are Pelco-D presets whose
// names the driver keeps in memory only. Sub-streams come from the main
// stream in MJPEG mode, else from the picture-pull receiver.
//
// Every command-page request carries the account in its query ("login=",
// percent-encoded) and is one short exchange on the caller's thread.
//
// Threads (see CIPCamBaseLite): the monitor's channel thread connects,
// disconnects and switches sub-streams; packet typing runs on the receiver
// thread inside the frame callback and reads only what OnConnect set before
// the stream started.
//
// Ownership: created by the factory row, owned and deleted by the monitor.
// The destructor stops both receivers before the members go.
#pragma once

#include <atomic>

#include "IPCamNAS/Appro/ApproHTTPReceiver.h"
#include "IPCamNAS/Appro/ApproIPCamInfo.h"
#include "IPCamNAS/Appro/ApproSubStreamReceiver.h"
#include "IPCamNAS/CamKit/CamDriver.h"
#include "IPCamNAS/CamKit/CamDriverFactory.h"

class CApproIPCam : public CCamDriver, public CamDriverFactory<CApproIPCam> {
 public:
  static constexpr int kPresets = 10;

  CApproIPCam();
  ~CApproIPCam() override;

  // Read by CamDriverFactory for the factory row.
  static constexpr CamFamilyBrands kBrands = {{LITE_BRAND_ENEO, LITE_BRAND_APPRO}, 2, "Appro brand"};
  static constexpr const auto& kModels = kApproModels;

  static int GetModelIndex(const char* modelName);

  // The Pelco-D frame (address 1) as its 14 upper-case hexadecimal digits.
  static QvString PelcoFrame(BYTE command1, BYTE command2, BYTE data1, BYTE data2);

  int GetDINum() override;
  int GetDONum() override;
  bool SetDOLevel(int, bool) override { return false; }  // no outputs to switch
  void PanRight() override { Pelco(0x00, 0x02, 0x0C, 0x00); }
  void PanLeft() override { Pelco(0x00, 0x04, 0x0C, 0x00); }
  void TiltDown() override { Pelco(0x00, 0x10, 0x00, 0x0C); }
  void TiltUp() override { Pelco(0x00, 0x08, 0x00, 0x0C); }
  void ZoomWide() override { Pelco(0x00, 0x40, 0x00, 0x00); }
  void ZoomTele() override { Pelco(0x00, 0x20, 0x00, 0x00); }
  void Home() override {}
  void Move(int x, int y) override;
  void UpRight() override { Pelco(0x00, 0x0A, 0x0C, 0x0C); }
  void UpLeft() override { Pelco(0x00, 0x0C, 0x0C, 0x0C); }
  void DownRight() override { Pelco(0x00, 0x12, 0x0C, 0x0C); }
  void DownLeft() override { Pelco(0x00, 0x14, 0x0C, 0x0C); }
  void FocusNear() override { Pelco(0x01, 0x00, 0x00, 0x00); }
  void FocusFar() override { Pelco(0x00, 0x80, 0x00, 0x00); }
  void PanStop() override { TiltPanStop(); }
  void TiltStop() override { TiltPanStop(); }
  void ZoomStop() override { TiltPanStop(); }
  void FocusStop() override { TiltPanStop(); }
  void TiltPanStop() override { Pelco(0x00, 0x00, 0x00, 0x00); }
  void SetPreset(BYTE number, const char* name) override;
  void ClearPreset(BYTE number) override;
  void GoToPreset(BYTE number) override;
  void GetPresetParam(int& maxPresetNum, BOOL& hasIndex) override;
  const TCHAR* GetPresetName(int number) override;
  BOOL SyncPresetPoint() override { return TRUE; }
  BOOL SupportHome() override { return FALSE; }
  BOOL SupportMove() override { return FALSE; }

  DWORD EstimateVideoBufferSize() override { return 0x140000; }
  DWORD EstimateAudioBufferSize() override { return 0; }
  BOOL GetVideoPacketType(PacketType*, DWORD) override { return FALSE; }
  BOOL GetAudioPacketType(PacketType* type) override;
  BOOL GetVideoPacketType(PacketType* type, const BYTE* frame, int length) override;
  BOOL GetSubStreamParam(LITE_CONNECT_PARAM* param, SUB_STREAM_PARAM* sub) override;
  BOOL OnDualStreamingConnect(DUAL_STREAM_TYPE kind) override;
  BOOL OnDualStreamingDisconnect(DUAL_STREAM_TYPE kind) override;

  // "/vb.htm?login=<account>&<command>"; TRUE for an accepted answer.
  BOOL SendCGI(const char* command);
  // A "paratest" read with the account; value put back on failure.
  BOOL GetCameraParaAsInt(const char* name, int& value);

 private:
  void StopStreams() override;
  const LITE_MODEL_PARAM* Row() const { return kApproModels.At(m_ModelIndex); }
  bool Active() const { return GetChStatus() != qvCamDisconnect; }
  bool PresetsOffered() const { return (m_dwPTZCaps & (qvPTZEnable | qvPTZPreset)) != 0; }
  void Pelco(BYTE command1, BYTE command2, BYTE data1, BYTE data2);
  BOOL SendPelco(const QvString& frame);
  bool FindModel(const LITE_CONNECT_PARAM& param) override;
  // The codec settled from the camera's "paratest" answers.
  ConnectStep ReadCamera(const LITE_CONNECT_PARAM& param) override;
  ConnectStep StartReceivers(const LITE_CONNECT_PARAM& param) override;
  // Steps of the connect that read the camera; false fails it.
  bool SettleFormat(const LITE_CONNECT_PARAM& param, int* format);
  ConnectStep FailWithoutLogout();

  CApproHTTPReceiver m_HttpReceiver;
  DWORD m_dwAudioCodec;
  BOOL m_bAudioEnable;
  CApproSubStreamReceiver m_ApproSubStreamReceiver;
};
